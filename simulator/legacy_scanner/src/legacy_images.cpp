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
std::vector<uint8_t> EmptyPlaten(int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, r2 = cx * cx + cy * cy;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2;
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(220.0 - 40.0 * d));
    }
  return out;
}

// The finger's print on the lit platen (ridges dark on it), rendered once:
// pressed flat, or rolled out from one side of the nail to the other: a
// print as wide as Sim_RolledPrintWidthMm and as tall as a finger model goes
// (40 mm), so that, as a rolled print is, it is nearly square-edged where
// the platen cuts it.
std::vector<uint8_t> FingerPrint(const LegacyProfile& p, const std::vector<uint8_t>& empty, bool rolled) {
  FingerParams fp;
  fp.seed = p.fingerSeed;
  if (rolled) {
    fp.widthMm = Sim_RolledPrintWidthMm(p);
    fp.heightMm = 40.0;
  }
  ImpressionParams ip;
  ip.ppi = 500.0;
  ip.width = p.width;
  ip.height = p.height;
  std::vector<uint8_t> out = Print_Render(Finger_Create(fp), ip).image.pixels;
  for (size_t i = 0; i < out.size(); ++i) out[i] = std::min(out[i], empty[i]);
  return out;
}

}  // namespace

std::vector<uint8_t> LegacyHandlers::Frame(LegacyScanner& s) {
  const LegacyProfile& p = s.profile_;
  if (s.emptyFrame_.empty()) s.emptyFrame_ = EmptyPlaten(p.width, p.height);
  const bool rolled = s.rollFrames_ > 0 || s.rolledPrintOn_;
  std::vector<uint8_t>& print = rolled ? s.rolledFrame_ : s.fingerFrame_;
  if (print.empty() && (rolled || s.fingerOn_)) print = FingerPrint(p, s.emptyFrame_, rolled);
  return LegacyDepth::LitFrame(s, s.emptyFrame_, print);
}

std::vector<uint8_t> LegacyHandlers::Image(LegacyScanner& s, int imageType) {
  return LegacyDepth::RawImage(s, Frame(s), imageType);
}

std::vector<uint8_t> LegacyScanner::Frame() {
  std::lock_guard<std::mutex> lock(mutex_);
  return LegacyHandlers::Frame(*this);
}

std::vector<uint8_t> LegacyScanner::Image(int imageType) {
  std::lock_guard<std::mutex> lock(mutex_);
  return LegacyHandlers::Image(*this, imageType);
}

}  // namespace tg::sim::legacy
