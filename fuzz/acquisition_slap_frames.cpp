// Frames of the slap scanner's live-scan libraries, of any content, through
// the presence estimate of slap and roll frames: every presence is 0-255,
// and no block reads outside its frame.
//
// Input: width and height (uint16 each, cut to the preview frame's size),
// then the pixels, repeated to fill the frame.
//
// Kept fast: frames are at most as large as a preview frame (800 x 750),
// which holds the roll window too: the block walk is the same at every
// size, and a full frame costs four times as much for nothing new. The
// frame buffer is allocated once for the run and handed out at exactly the
// frame's size (exact_buffer.hpp), and the per-pixel block energy loop is
// left out of the coverage instrumentation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "exact_buffer.hpp"
#include "tg/acquisition/parameters.hpp"
#include "tg/acquisition/slap_presence.hpp"
#include "tg/common/byte_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg::acquisition;
  static fuzz::ExactBuffer buffer(size_t(kSlapPreviewWidth) * kSlapPreviewHeight);
  tg::ByteReader reader(data, size);
  uint16_t width = 0, height = 0;
  if (!reader.U16le(width) || !reader.U16le(height)) return 0;
  const int w = std::min<int>(width, kSlapPreviewWidth), h = std::min<int>(height, kSlapPreviewHeight);
  if (w == 0 || h == 0 || size <= 4) return 0;
  // Exactly the frame's bytes, so that a read past it is caught.
  const size_t n = size_t(w) * size_t(h);
  uint8_t* frame = buffer.Take(n);
  fuzz::FillRepeated(frame, n, data + 4, size - 4);
  const int slap = Slap_FramePresence(frame, w, h);
  const RegionPresence roll = Slap_RegionPresence({frame, w, w, h});
  if (slap < 0 || slap > kByteMax || roll.presence < 0 || roll.presence > kByteMax) std::abort();
  if (roll.empty && roll.presence > 2) std::abort();
  return 0;
}
