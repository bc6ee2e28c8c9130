#include "tg/acquisition/grab_decision.hpp"

#include "qorviscan.h"
#include "tg/acquisition/parameters.hpp"

namespace tg::acquisition {
namespace {

constexpr double kMsPerSecond = 1000.0;

// Ticks are milliseconds; the rules compare seconds.
double SecondsSince(uint64_t startMs, uint64_t nowMs) {
  return nowMs >= startMs ? double(nowMs - startMs) / kMsPerSecond : 0.0;
}

// At the time-out a finger whose quality passes the current threshold may
// go on with the presence threshold lowered to its presence.
int TimeOutStep(DecisionState& s, const FrameFacts& f, uint64_t nowMs) {
  if (!(SecondsSince(s.timeoutStartMs, nowMs) > double(s.timeoutSeconds))) return kDecisionGoOn;
  const bool mayExtend = s.presenceThreshold > kExtendAbovePresence || s.timeoutSeconds < kExtendBelowTimeout;
  if (!(mayExtend && s.qualityThreshold < f.quality)) return kDecisionTimeOut;
  s.presenceThreshold = uint16_t(f.presence);
  s.timeoutStartMs = s.stableStartMs = nowMs;
  return kDecisionGoOn;
}

int RollStep(const DecisionState& s, const FrameFacts& f, const RollFacts& roll) {
  if (roll.slapScanner) return roll.rollComplete ? kDecisionCapture : kDecisionGoOn;
  const bool fingerLeft = f.quality > s.presenceThreshold && f.presence < kRollCaptureMaxPresence;
  return fingerLeft ? kDecisionCapture : kDecisionGoOn;
}

int GatePassed(DecisionState& s, uint64_t nowMs) {
  if (s.stableRunning) {
    return SecondsSince(s.stableStartMs, nowMs) > double(s.stableSeconds) ? kDecisionCapture : kDecisionGoOn;
  }
  s.stableRunning = true;
  s.stableStartMs = s.timeoutStartMs = nowMs;
  s.qualityThreshold = 0;
  return kDecisionGoOn;
}

// A finger is seen but fails the gate: after one second the threshold falls
// linearly at a rate fixed by the first frame past that second.
void GateFailed(DecisionState& s, const FrameFacts& f, uint64_t nowMs) {
  if (f.quality <= kDecayMinQuality) return;
  if (!s.decayRunning) {
    s.decayRunning = true;
    s.decayStartMs = nowMs;
    return;
  }
  const double elapsed = SecondsSince(s.decayStartMs, nowMs);
  if (!(elapsed > kDecayDelaySeconds)) return;
  if (s.decayRate <= 0.0f) {
    const int halfQuality = f.quality / 2;  // whole points
    s.decayRate = s.initialQualityThreshold - float(halfQuality);
    return;
  }
  if (s.qualityThreshold == 0) return;
  const double x = double(s.decayRate) * (elapsed - kDecayDelaySeconds);
  const double threshold = double(s.initialQualityThreshold) - x;
  s.qualityThreshold = threshold > 0.0 ? uint16_t(threshold) : 0;
}

}  // namespace

void Decision_Start(DecisionState& s, uint64_t nowMs) {
  s.timeoutStartMs = s.stableStartMs = nowMs;
  s.decayRunning = s.stableRunning = false;
  s.decayRate = 0.0f;
  s.initialQualityThreshold = float(s.qualityThreshold);
}

int CheckCaptureGate(const DecisionState& s, const GateRules& rules, const FrameFacts& f, bool checkThresholds) {
  if (rules.grabMode != QORVISCAN_MODE_SUPERVISED && checkThresholds &&
      (f.presence < s.presenceThreshold || f.quality < s.qualityThreshold)) {
    return kGateBelowThreshold;
  }
  if (rules.fakeDetection && (f.meanEnergy < kLatentMinEnergy || f.latentMeasure < kLatentMinMeasure)) {
    return kGateLatent;
  }
  return kGatePass;
}

int DecideAutoCapture(DecisionState& s, const GateRules& rules, const FrameFacts& f, const RollFacts& roll,
                      uint64_t nowMs) {
  if (rules.grabMode == QORVISCAN_MODE_SUPERVISED) return kDecisionGoOn;
  if (TimeOutStep(s, f, nowMs) == kDecisionTimeOut) return kDecisionTimeOut;
  if (roll.rollMode) return RollStep(s, f, roll);
  if (CheckCaptureGate(s, rules, f, true) == kGatePass) return GatePassed(s, nowMs);
  GateFailed(s, f, nowMs);
  return kDecisionGoOn;
}

int StatusColourOf(const DecisionState& s, const GateRules& rules, const FrameFacts& f, bool rollMode, bool rollReady) {
  if (rollMode) {
    if (!rollReady) return kColourRed;
    return (f.quality < s.qualityThreshold || f.presence >= kRollOrangePresence) ? kColourOrange : kColourGreen;
  }
  if (!(f.presence > kColourMinPresence && CheckCaptureGate(s, rules, f, true) == kGatePass)) return kColourRed;
  if (f.quality >= s.qualityThreshold) return kColourGreen;
  return f.quality > s.qualityThreshold / 2 ? kColourOrange : kColourRed;
}

}  // namespace tg::acquisition
