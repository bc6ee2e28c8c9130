#include <algorithm>
#include <cmath>

#include "legacy_depth.hpp"
#include "legacy_handlers.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::sim::legacy {

namespace {

// The lit empty platen: bright in the middle, darker towards the corners.
std::vector<uint8_t> emptyPlaten(int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r2 = cx * cx + cy * cy;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2;
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(220.0 - 40.0 * d));
    }
  return out;
}

}  // namespace

std::vector<uint8_t> LegacyHandlers::frame(LegacyScanner& s) {
  const LegacyProfile& p = s.profile_;
  if (s.emptyFrame_.empty()) s.emptyFrame_ = emptyPlaten(p.width, p.height);
  if (s.fingerFrame_.empty() && (s.fingerOn_ || s.rollFrames_ > 0)) {
    FingerParams fp;
    fp.seed = p.fingerSeed;
    ImpressionParams ip;
    ip.ppi = 500.0;
    ip.width = p.width;
    ip.height = p.height;
    Print print = Print_Render(Finger_Create(fp), ip);
    s.fingerFrame_ = std::move(print.image.pixels);
    // Ridges dark on the lit platen.
    for (size_t i = 0; i < s.fingerFrame_.size(); ++i)
      s.fingerFrame_[i] = std::min(s.fingerFrame_[i], s.emptyFrame_[i]);
  }
  return LegacyDepth::litFrame(s, s.emptyFrame_, s.fingerFrame_);
}

std::vector<uint8_t> LegacyHandlers::image(LegacyScanner& s, int imageType) {
  return LegacyDepth::rawImage(s, frame(s), imageType);
}

}  // namespace tg::sim::legacy
