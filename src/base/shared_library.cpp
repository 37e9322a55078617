/*
 * Wraps dlopen and dlsym; when the library did not open, each lookup answers null.
 */
#include "base/shared_library.h"

#include <dlfcn.h>

namespace qm {

SharedLibrary::SharedLibrary(const char* soname) : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void* SharedLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace qm
