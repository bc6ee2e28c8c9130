// A buffer allocated once for the whole run and handed out as exactly n
// bytes: the bytes after them are poisoned for AddressSanitizer, so a read
// or write past the n bytes is caught as in a buffer of exactly n bytes,
// without a fresh allocation (and its page faults) for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TG_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TG_FUZZ_ASAN 1
#endif
#ifdef TG_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzz {

class ExactBuffer {
 public:
  explicit ExactBuffer(size_t capacity) : capacity_(capacity), bytes_(new uint8_t[capacity]) {}

  // The first n bytes (n at most the capacity); their content is left from
  // earlier inputs, so the caller fills them.
  uint8_t* Take(size_t n) {
    if (n > capacity_) __builtin_trap();
#ifdef TG_FUZZ_ASAN
    __asan_unpoison_memory_region(bytes_.get(), capacity_);
    __asan_poison_memory_region(bytes_.get() + n, capacity_ - n);
#endif
    return bytes_.get();
  }

 private:
  size_t capacity_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// Fills n bytes with the pattern repeated (zeros when it is empty),
// doubling the filled part rather than copying the pattern n / size times.
inline void FillRepeated(uint8_t* out, size_t n, const uint8_t* pattern, size_t size) {
  if (size == 0) {
    __builtin_memset(out, 0, n);
    return;
  }
  size_t filled = size < n ? size : n;
  __builtin_memcpy(out, pattern, filled);
  while (filled < n) {
    const size_t part = filled < n - filled ? filled : n - filled;
    __builtin_memcpy(out + filled, out, part);
    filled += part;
  }
}

}  // namespace fuzz
