// The capture decision of one preview frame: time-out and its extension,
// roll-mode capture, the threshold and latent gate, the stability clock and
// the decaying quality threshold; and the status colour shown for a frame.
// Pure functions over plain data: time comes in as a millisecond reading.
#pragma once

#include <cstdint>

#include "qorviscan.h"

namespace tg::acquisition {

// Decision of a frame.
inline constexpr int kDecisionGoOn = 0;
inline constexpr int kDecisionTimeOut = 1;
inline constexpr int kDecisionCapture = 2;

// Results of the capture gate (QorviscanStatus values).
inline constexpr int kGatePass = QORVISCAN_OK;
inline constexpr int kGateBelowThreshold = QORVISCAN_BELOW_THRESHOLD;
inline constexpr int kGateLatent = QORVISCAN_LATENT_REFUSED;

// Status colours of a grab.
inline constexpr int kColourRed = 1;
inline constexpr int kColourGreen = 2;
inline constexpr int kColourOrange = 3;

struct DecisionState {
  uint16_t presenceThreshold = 0;  // percent; may be lowered at a time-out
  uint16_t qualityThreshold = 0;   // percent; 0 once the gate passed, decays while a finger fails it
  float initialQualityThreshold = 0.0f;
  float decayRate = 0.0f;  // quality points per second; 0 until set
  float timeoutSeconds = 0.0f;
  float stableSeconds = 0.0f;
  uint64_t timeoutStartMs = 0;
  uint64_t stableStartMs = 0;
  uint64_t decayStartMs = 0;
  bool stableRunning = false;
  bool decayRunning = false;
};

// What the gate looks at besides presence and quality.
struct GateRules {
  int grabMode = QORVISCAN_MODE_AUTOMATIC;  // the supervised mode has no threshold gate and never decides
  bool fakeDetection = false;               // the latent gate
};

struct FrameFacts {
  int presence = 0;    // percent
  int quality = 0;     // percent
  int meanEnergy = 0;  // of the grab context
  float latentMeasure = 1.0f;
};

struct RollFacts {
  bool rollMode = false;
  bool slapScanner = false;
  bool rollComplete = false;  // the slap scanner's mosaic is complete
};

// Restarts the clocks at the start of an acquisition.
void Decision_Start(DecisionState& state, uint64_t nowMs);

// kGatePass, kGateBelowThreshold (below the presence or quality threshold;
// only with checkThresholds outside the supervised mode) or kGateLatent.
int CheckCaptureGate(const DecisionState& state, const GateRules& rules, const FrameFacts& frame, bool checkThresholds);

// The decision of one frame (kDecision*); updates the clocks and thresholds.
int DecideAutoCapture(DecisionState& state, const GateRules& rules, const FrameFacts& frame, const RollFacts& roll,
                      uint64_t nowMs);

// The colour of a frame (kColour*).
int StatusColourOf(const DecisionState& state, const GateRules& rules, const FrameFacts& frame, bool rollMode,
                   bool rollReady);

}  // namespace tg::acquisition
