// The WSQ decoder on arbitrary bytes: every input must end in a status, with
// no crash, overrun, hang or unbounded allocation.
#include <cstddef>
#include <cstdint>

#include "tg/wsq/wsq.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small pixel limit keeps each run fast; the limit itself is what a
  // huge frame header meets.
  constexpr size_t kFuzzMaxPixels = 1 << 18;
  tg::wsq::DecodedImage image;
  const tg::wsq::Status status = tg::wsq::Wsq_Decode({data, size}, image, {kFuzzMaxPixels});
  if (status == tg::wsq::Status::Ok && image.pixels.size() != size_t(image.width) * size_t(image.height))
    __builtin_trap();
  return 0;
}
