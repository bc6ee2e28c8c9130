// Firmware-image preparation of the legacy driver (VANTY_PatchFirmware and
// VANTY_PatchPlomtFirmware) on arbitrary images: the caller's buffer is
// exactly as large as the interface documents for the image's length, and
// the call must answer with a status, never write past it, and on success
// give that documented length.
//
// Input: one byte choosing the call (bit 0: the Plomt line), then the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vanty.h"

namespace {

// P + 6 (standard line) or P + 4 (Plomt line), P = 16 x (L / 16 + 1), plus
// 16 more when that leaves fewer than 4 bytes after the image.
uint32_t Documented(uint32_t length, bool plomt) {
  uint32_t padded = 16 * (length / 16 + 1);
  if (padded - length < 4) padded += 16;
  return padded + (plomt ? 4 : 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool plomt = data[0] & 1;
  const uint32_t length = uint32_t(size - 1);
  const uint32_t capacity = Documented(length, plomt);
  std::vector<uint8_t> image(data + 1, data + size);
  image.resize(capacity);
  uint32_t n = length;
  const int status = plomt ? VANTY_PatchPlomtFirmware(image.data(), &n) : VANTY_PatchFirmware(image.data(), &n);
  if (status == 0 && n != capacity) __builtin_trap();
  if (status != 0 && n != length) __builtin_trap();
  return 0;
}
