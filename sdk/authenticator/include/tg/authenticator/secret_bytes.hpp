// Bytes that are wiped before their memory is given back: users' secrets and
// every buffer that holds them in the clear (file images, scratch areas).
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tg::authenticator {

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  // allocate and deallocate: the names std::allocator_traits calls.
  // NOLINTNEXTLINE(readability-identifier-naming)
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  // NOLINTNEXTLINE(readability-identifier-naming)
  void deallocate(T* p, size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Growing one of these moves its bytes to a new block and wipes the old one;
// clearing it keeps the block until it is freed (and wiped) or overwritten,
// so use Secret_Wipe to forget bytes at once.
using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

inline void Secret_Wipe(SecretBytes& bytes) {
  OPENSSL_cleanse(bytes.data(), bytes.capacity());
  SecretBytes().swap(bytes);
}

}  // namespace tg::authenticator
