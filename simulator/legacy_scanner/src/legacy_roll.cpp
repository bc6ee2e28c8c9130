// The rolling finger of the simulated legacy scanner: a contact band that
// moves across the platen, one step per capture.
#include "legacy_depth.hpp"

namespace tg::sim::legacy {

void LegacyScanner::startRoll(int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  rollFrames_ = frames < 1 ? 1 : frames;
  rollStep_ = -1;
}

void LegacyScanner::stopRoll() {
  std::lock_guard<std::mutex> lock(mutex_);
  rollFrames_ = 0;
  rollStep_ = -1;
}

int LegacyScanner::rollCentre() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rollCentreLocked();
}

// From 0.2 w at the first capture to 0.8 w at the last; it stays there.
int LegacyScanner::rollCentreLocked() const {
  if (rollFrames_ == 0) return -1;
  const int w = profile_.width;
  const int step = rollStep_ < 0 ? 0 : rollStep_ < rollFrames_ ? rollStep_ : rollFrames_ - 1;
  return w / 5 + (rollFrames_ == 1 ? 0 : step * (w * 3 / 5) / (rollFrames_ - 1));
}

// The first capture shows the band where it starts; each later one moves it.
void LegacyDepth::onCapture(LegacyScanner& s) {
  if (s.rollFrames_ != 0) ++s.rollStep_;
  if (s.fingerAtCapture_ > 0 && --s.fingerAtCapture_ == 0) s.fingerOn_ = true;
}

}  // namespace tg::sim::legacy
