/*
 * Fills a buffer with whole random words read from the kernel through getrandom, retrying
 * interrupted and short reads, and draws each word again until it lies in 1 to kRandomWordMax.
 */
#include "cipher/random_words.hpp"

#include <sys/random.h>

#include <cerrno>

#include "vanty.h"

namespace tg::legacy {
namespace {

bool KernelRandom(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= size_t(got);
  }
  return true;
}

}  // namespace

int Random_Fill(uint8_t* buffer, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t word = 0;
    // Rejection keeps the words uniform over 1..kRandomWordMax.
    do {
      if (!KernelRandom(&word, sizeof word)) return VANTY_ERR_LOW_LEVEL_3;
      // The mask leaves 0 to 2147483647, so only 0 and the 85 values above 2147483562 are drawn
      // again.
      word &= 0x7FFFFFFF;
    } while (word == 0 || word > kRandomWordMax);
    // Low byte first, so the stored words are little-endian whatever the host's byte order.
    for (int b = 0; b < 4; ++b) buffer[i + b] = uint8_t(word >> (8 * b));
  }
  return 0;
}

}  // namespace tg::legacy
