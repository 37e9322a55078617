/*
 * Turns texts into quoted JSON and manages the large buffers that long answers are written into.
 * `Pieces` opens a further block when the last one lacks room, so written bytes stay where they
 * are until `copy_to` joins the blocks; `GrowingText` enlarges one string instead. Both hand a
 * newly obtained buffer to `prefer_huge_pages`.
 */
#include "wire/json_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <string>

#include "wire/wire.h"

namespace qm::wire {

// Starts again from the first byte, overwriting whatever `put_quoted` had already copied past `p`
// before it met a byte needing an escape.
char* put_quoted_escaped(char* p, const char* s, size_t n) {
  std::string t;
  append_string(std::string_view(s, n), t);
  std::memcpy(p, t.data(), t.size());
  return p + t.size();
}

void prefer_huge_pages(char* buf, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // The start is rounded up and the end down to 2 MiB, so the advice covers only whole huge pages
  // inside the buffer. A 4 MiB buffer at address 3 MiB gives 4 to 6 MiB; a 1 MiB buffer there
  // gives 4 to 4, and no call.
  const auto from = (reinterpret_cast<uintptr_t>(buf) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<uintptr_t>(buf) + size) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void Pieces::grow(size_t bound) {
  if (!pieces_.empty()) {
    // The closing piece's length must be saved before `begin_` and `at_` move to the new one.
    pieces_.back().used = static_cast<size_t>(at_ - begin_);
    done_ += pieces_.back().used;
  }
  // With small bounds the sizes run 256, 512, 1024 and so on up to 8 MiB; a larger `bound` wins,
  // so one write always fits in one piece.
  const size_t size = std::max(bound, std::min(capacity_ ? 2 * capacity_ : size_t{256}, size_t{8} << 20));
  // Left uninitialised: every byte copied out was written first.
  pieces_.push_back({std::unique_ptr<char[]>(new char[size]), 0});
  capacity_ = size;
  begin_ = at_ = pieces_.back().data.get();
  end_ = begin_ + size;
  prefer_huge_pages(begin_, size);
}

void GrowingText::reserve(size_t size) {
  if (size <= text_.capacity()) return;
  text_.reserve(size);
  prefer_huge_pages(text_.data(), text_.capacity());
}

char* Pieces::copy_to(char* p) const {
  for (size_t i = 0; i < pieces_.size(); ++i) {
    // The last piece still has `used` at 0, so its length comes from the write position.
    const size_t used = i + 1 == pieces_.size() ? static_cast<size_t>(at_ - begin_) : pieces_[i].used;
    if (used) std::memcpy(p, pieces_[i].data.get(), used);
    p += used;
  }
  return p;
}

}  // namespace qm::wire
