// Random words for nonces, challenges and key material. Each word has the
// range callers of the driver have always seen (1 to 2147483562, as a
// combined congruential generator gives them), but is drawn from the kernel's
// random source, never from a generator seeded with the time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::legacy {

inline constexpr uint32_t kRandomWordMax = 2147483562;

// Fills n / 4 little-endian words of buffer and leaves the remaining n % 4
// bytes untouched. 0, or -3 when the kernel gives no random bytes.
int Random_Fill(uint8_t* buffer, size_t n);

}  // namespace tg::legacy
