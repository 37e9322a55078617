// A system library loaded when it is first needed rather than linked: a program that never needs
// it does not pay for loading it, and what it pulls in, at every start.
#pragma once
#include <string>

namespace qm {

class SharedLibrary {
 public:
  // Opens the library of that name (for example "libcurl.so.4"); it stays loaded for the rest of
  // the process, as the functions taken from it may be called at any time.
  explicit SharedLibrary(const char* soname);

  // Points `fn` at the library's function `name`; a missing one leaves it null and the library
  // incomplete.
  template <class Fn>
  SharedLibrary& bind(Fn*& fn, const char* name) {
    fn = reinterpret_cast<Fn*>(symbol(name));
    complete_ = complete_ && fn;
    return *this;
  }

  // Whether the library opened and every function bound so far was found.
  bool complete() const { return handle_ && complete_; }

 private:
  void* symbol(const char* name) const;
  void* handle_ = nullptr;
  bool complete_ = true;
};

}  // namespace qm
