// The WSQ decoder on arbitrary bytes: every input must end in a status, with
// no crash, overrun, hang or unbounded allocation.
#include <cstddef>
#include <cstdint>

#include "tg/wsq/wsq.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small pixel limit keeps each run fast (256 x 256: the decoder's
  // tables, blocks and subbands are all there at that size, and every pixel
  // more only lengthens the wavelet loops); the limit itself is what a
  // larger frame header meets.
  constexpr size_t kFuzzMaxPixels = 1 << 16;
  tg::wsq::DecodedImage image;
  const tg::wsq::Status status = tg::wsq::Wsq_Decode({data, size}, image, {kFuzzMaxPixels});
  if (status == tg::wsq::Status::Ok && image.pixels.size() != size_t(image.width) * size_t(image.height))
    __builtin_trap();
  return 0;
}
