// The rolling finger of the simulated legacy scanner: a contact band that
// rolls across the finger's rolled print, one step per capture.
#include <algorithm>

#include "legacy_depth.hpp"

namespace tg::sim::legacy {

namespace {

constexpr double kMmPerInch = 25.4, kPpi = 500.0;

}  // namespace

double Sim_RolledPrintWidthMm(const LegacyProfile& p) {
  return std::clamp(0.8 * p.width * kMmPerInch / kPpi, 5.0, 40.0);
}

void Sim_RolledPrintEdges(const LegacyProfile& p, int* left, int* right) {
  const int half = static_cast<int>(Sim_RolledPrintWidthMm(p) / 2 / kMmPerInch * kPpi);
  *left = p.width / 2 - half;
  *right = p.width / 2 + half;
}

int Sim_RollContactHalfWidth(const LegacyProfile& p) {
  int left = 0, right = 0;
  Sim_RolledPrintEdges(p, &left, &right);
  return (right - left) / 4;
}

void LegacyScanner::StartRoll(int frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  rollFrames_ = frames < 1 ? 1 : frames;
  rollStep_ = -1;
}

void LegacyScanner::StopRoll() {
  std::lock_guard<std::mutex> lock(mutex_);
  rollFrames_ = 0;
  rollStep_ = -1;
}

int LegacyScanner::RollCentre() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RollCentreLocked();
}

void LegacyScanner::RolledPrintEdges(int* left, int* right) const { Sim_RolledPrintEdges(profile_, left, right); }

void LegacyScanner::ShowRolledPrint(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  rolledPrintOn_ = on;
}

// From the rolled print's left edge at the first capture to its right edge
// at the last; it stays there.
int LegacyScanner::RollCentreLocked() const {
  if (rollFrames_ == 0) return -1;
  int left = 0, right = 0;
  Sim_RolledPrintEdges(profile_, &left, &right);
  const int step = rollStep_ < 0 ? 0 : rollStep_ < rollFrames_ ? rollStep_ : rollFrames_ - 1;
  return left + (rollFrames_ == 1 ? 0 : step * (right - left) / (rollFrames_ - 1));
}

// The first capture shows the band where it starts; each later one moves it.
void LegacyDepth::OnCapture(LegacyScanner& s) {
  if (s.rollFrames_ != 0) ++s.rollStep_;
  if (s.fingerAtCapture_ > 0 && --s.fingerAtCapture_ == 0) s.fingerOn_ = true;
}

}  // namespace tg::sim::legacy
