// The capture decision on a millisecond clock: stability, the decaying
// quality threshold, the time-out and its extension, supervised and roll
// modes, the gate and the status colour.
#include <gtest/gtest.h>

#include "qorviscan.h"
#include "tg/acquisition/grab_decision.hpp"
#include "tg/acquisition/parameters.hpp"

namespace tg::acquisition {
namespace {

constexpr uint64_t kStart = 10'000;

// A grab started at kStart, fed one frame per call.
struct Decider {
  DecisionState state;
  GateRules rules;
  RollFacts roll;
  explicit Decider(uint16_t presenceThreshold = 40, float stable = 0.3f, float timeout = 6.0f) {
    state.presenceThreshold = presenceThreshold;
    state.qualityThreshold = kStartQualityThreshold;
    state.stableSeconds = stable;
    state.timeoutSeconds = timeout;
    Decision_Start(state, kStart);
  }
  int At(uint64_t ms, int presence, int quality, int meanEnergy = 100, float latent = 1.0f) {
    return DecideAutoCapture(state, rules, {presence, quality, meanEnergy, latent}, roll, kStart + ms);
  }
};

TEST(Decision, ASteadyGoodFingerIsCapturedOnceStable) {
  Decider d(40, 0.3f);
  EXPECT_EQ(d.At(80, 90, 80), kDecisionGoOn);  // the gate passes: the stability clock starts
  EXPECT_TRUE(d.state.stableRunning);
  EXPECT_EQ(d.state.qualityThreshold, 0);
  EXPECT_EQ(d.state.timeoutStartMs, kStart + 80);
  EXPECT_EQ(d.At(200, 0, 0), kDecisionGoOn);    // a failing frame does not restart it
  EXPECT_EQ(d.At(380, 90, 80), kDecisionGoOn);  // exactly 0.3 s: not yet
  EXPECT_EQ(d.At(381, 90, 80), kDecisionCapture);
}

TEST(Decision, TheThresholdDecaysWhileAFingerFailsTheGate) {
  // Quality 40 against 60, presence below its threshold so the gate keeps
  // failing: 60 - (60 - 20) (t - 1) from the second frame after t = 1.
  Decider d(95);
  d.At(0, 50, 40);  // the decay clock starts
  EXPECT_TRUE(d.state.decayRunning);
  d.At(1000, 50, 40);  // not more than 1 s
  EXPECT_EQ(d.state.decayRate, 0.0f);
  d.At(1040, 50, 40);  // sets the rate only
  EXPECT_EQ(d.state.decayRate, 40.0f);
  EXPECT_EQ(d.state.qualityThreshold, 60);
  d.At(1500, 50, 40);
  EXPECT_EQ(d.state.qualityThreshold, 40);
  d.At(2000, 50, 40);
  EXPECT_EQ(d.state.qualityThreshold, 20);
  d.At(2500, 50, 40);
  EXPECT_EQ(d.state.qualityThreshold, 0);
  d.At(2600, 50, 40);
  EXPECT_EQ(d.state.qualityThreshold, 0);
  EXPECT_EQ(d.state.decayRate, 40.0f);
}

TEST(Decision, AFaintFingerStartsNoDecay) {
  Decider d;
  for (uint64_t t = 0; t <= 3000; t += 80) d.At(t, 50, 2);
  EXPECT_FALSE(d.state.decayRunning);
  EXPECT_EQ(d.state.qualityThreshold, 60);
}

TEST(Decision, APoorFingerIsCapturedAfterTheThresholdDecays) {
  Decider d(40, 0.5f);
  int decision = kDecisionGoOn;
  uint64_t t = 0;
  for (; t < 5000 && decision == kDecisionGoOn; t += 80) decision = d.At(t, 80, 40);
  EXPECT_EQ(decision, kDecisionCapture);
  // The threshold reaches 40 half a second after the first second, the gate
  // passes on that frame, and 0.5 s of stability follow.
  const uint64_t captured = t - 80;
  EXPECT_GT(captured, 2000u);
  EXPECT_LE(captured, 2000u + 2 * 80);
}

TEST(Decision, NoFingerTimesOut) {
  Decider d(40, 0.3f, 1.0f);
  EXPECT_EQ(d.At(1000, 0, 0), kDecisionGoOn);  // not more than the time-out
  EXPECT_EQ(d.At(1001, 0, 0), kDecisionTimeOut);
}

TEST(Decision, AHighPresenceThresholdIsLoweredAtTheTimeOut) {
  // Presence threshold 80, a finger of presence 60 whose quality passes the
  // decayed threshold at the time-out: the grab goes on with threshold 60.
  Decider d(80, 0.3f, 3.0f);
  for (uint64_t t = 0; t <= 3000; t += 100) ASSERT_EQ(d.At(t, 60, 50), kDecisionGoOn);
  EXPECT_EQ(d.At(3040, 60, 50), kDecisionGoOn);
  EXPECT_EQ(d.state.presenceThreshold, 60);
  EXPECT_EQ(d.state.timeoutStartMs, kStart + 3040);
  EXPECT_TRUE(d.state.stableRunning);  // the same frame passed the lowered gate
  EXPECT_EQ(d.At(3341, 60, 50), kDecisionCapture);
}

struct ExtensionCase {
  uint16_t presenceThreshold;
  float timeout;
  int quality;
  int decision;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << "threshold " << c.presenceThreshold << " time-out " << c.timeout << " quality " << c.quality;
}

class TimeOutExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(TimeOutExtension, NeedsAHighThresholdOrAShortTimeOutAndAPassingQuality) {
  const ExtensionCase& c = GetParam();
  Decider d(c.presenceThreshold, 0.3f, c.timeout);
  const uint64_t past = uint64_t(c.timeout * 1000) + 1;
  EXPECT_EQ(d.At(past, 10, c.quality), c.decision);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeOutExtension,
                         ::testing::Values(ExtensionCase{71, 6.0f, 61, kDecisionGoOn},
                                           ExtensionCase{70, 6.0f, 61, kDecisionTimeOut},
                                           ExtensionCase{40, 4.9f, 61, kDecisionGoOn},
                                           ExtensionCase{40, 5.0f, 61, kDecisionTimeOut},
                                           ExtensionCase{90, 2.0f, 60, kDecisionTimeOut}));

TEST(Decision, SupervisedGrabsNeverDecide) {
  Decider d(40, 0.3f, 1.0f);
  d.rules.grabMode = QORVISCAN_MODE_SUPERVISED;
  for (uint64_t t = 0; t < 5000; t += 80) ASSERT_EQ(d.At(t, 90, 90), kDecisionGoOn);
  EXPECT_FALSE(d.state.stableRunning);
  EXPECT_EQ(d.state.qualityThreshold, 60);
}

TEST(Decision, RollModeCapturesWhenTheFingerHasLeft) {
  Decider d(40);
  d.roll.rollMode = true;
  EXPECT_EQ(d.At(80, 90, 90), kDecisionGoOn);
  EXPECT_EQ(d.At(160, 9, 41), kDecisionCapture);
  EXPECT_EQ(d.At(240, 9, 40), kDecisionGoOn);
  d.roll.slapScanner = true;
  EXPECT_EQ(d.At(320, 0, 90), kDecisionGoOn);
  d.roll.rollComplete = true;
  EXPECT_EQ(d.At(400, 90, 0), kDecisionCapture);
}

struct GateCase {
  int mode;
  bool fake;
  bool check;
  int presence, quality, meanEnergy;
  float latent;
  int result;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const GateCase& c, std::ostream* os) {
  *os << "mode " << c.mode << " presence " << c.presence << " quality " << c.quality;
}

class CaptureGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(CaptureGate, ChecksThresholdsThenTheLatentMeasure) {
  const GateCase& c = GetParam();
  DecisionState s;
  s.presenceThreshold = 40;
  s.qualityThreshold = 30;
  EXPECT_EQ(CheckCaptureGate(s, {c.mode, c.fake}, {c.presence, c.quality, c.meanEnergy, c.latent}, c.check), c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureGate,
                         ::testing::Values(GateCase{4, false, true, 40, 30, 0, 0.0f, kGatePass},
                                           GateCase{4, false, true, 39, 30, 0, 0.0f, kGateBelowThreshold},
                                           GateCase{4, false, true, 40, 29, 0, 0.0f, kGateBelowThreshold},
                                           GateCase{4, false, false, 0, 0, 0, 0.0f, kGatePass},
                                           GateCase{5, false, true, 0, 0, 0, 0.0f, kGatePass},
                                           GateCase{4, true, true, 40, 30, 19, 1.0f, kGateLatent},
                                           GateCase{4, true, true, 40, 30, 20, 0.169f, kGateLatent},
                                           GateCase{4, true, true, 40, 30, 20, 0.17f, kGatePass},
                                           GateCase{5, true, false, 0, 0, 100, 0.0f, kGateLatent},
                                           GateCase{4, true, true, 10, 30, 0, 0.0f, kGateBelowThreshold}));

struct ColourCase {
  bool roll, rollReady;
  int presence, quality;
  int colour;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << "presence " << c.presence << " quality " << c.quality << (c.roll ? " roll" : "");
}

class StatusColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(StatusColour, ShowsHowCloseTheFingerIsToACapture) {
  const ColourCase& c = GetParam();
  DecisionState s;
  s.presenceThreshold = 20;
  s.qualityThreshold = 40;
  GateRules rules{QORVISCAN_MODE_SUPERVISED, false};  // no threshold gate: the quality bands show
  EXPECT_EQ(StatusColourOf(s, rules, {c.presence, c.quality, 100, 1.0f}, c.roll, c.rollReady), c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusColour,
    ::testing::Values(ColourCase{false, false, 10, 90, kColourRed}, ColourCase{false, false, 11, 40, kColourGreen},
                      ColourCase{false, false, 11, 21, kColourOrange}, ColourCase{false, false, 11, 20, kColourRed},
                      ColourCase{true, false, 50, 90, kColourRed}, ColourCase{true, true, 29, 40, kColourGreen},
                      ColourCase{true, true, 30, 90, kColourOrange}, ColourCase{true, true, 5, 39, kColourOrange}));

}  // namespace
}  // namespace tg::acquisition
