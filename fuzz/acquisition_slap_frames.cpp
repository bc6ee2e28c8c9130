// Frames of the slap scanner's live-scan libraries, of any content, through
// the presence estimate of slap and roll frames: every presence is 0-255,
// and no block reads outside its frame.
//
// Input: width and height (uint16 each, cut to the slap scanner's frame),
// then the pixels, repeated to fill the frame.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tg/acquisition/parameters.hpp"
#include "tg/acquisition/slap_presence.hpp"
#include "tg/common/byte_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg::acquisition;
  tg::ByteReader reader(data, size);
  uint16_t width = 0, height = 0;
  if (!reader.u16le(width) || !reader.u16le(height)) return 0;
  const int w = std::min<int>(width, kSlapFrameWidth), h = std::min<int>(height, kSlapFrameHeight);
  if (w == 0 || h == 0 || size <= 4) return 0;
  // Exactly the frame's bytes, so that a read past it is caught.
  std::vector<uint8_t> frame(size_t(w) * size_t(h));
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = data[4 + i % (size - 4)];
  const int slap = Slap_FramePresence(frame.data(), w, h);
  const RegionPresence roll = Slap_RegionPresence({frame.data(), w, w, h});
  if (slap < 0 || slap > kByteMax || roll.presence < 0 || roll.presence > kByteMax) std::abort();
  if (roll.empty && roll.presence > 2) std::abort();
  return 0;
}
