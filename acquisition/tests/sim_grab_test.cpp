// Grabs against the driver of the simulated build (libvantydll_64.so wired
// to the simulated USB scanner), loaded by path as the library loads its
// driver: the simulated scanner's finger and faults are scripted through its
// SimScanner_* controls. The grab engine runs on a fake clock that moves one
// frame period per frame, so time-outs, stability and the threshold decay
// come after the same frames however long a frame takes on this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "callback_script.hpp"
#include "fake_frames.hpp"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "tg/acquisition/driver_module.hpp"
#include "tg/acquisition/grab_loop.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_model.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/module_loader.hpp"

namespace tg::acquisition::testing {
namespace {

using SimControls = sim::SimScannerControls;

// The simulated driver's controls, from the same loaded file.
const SimControls& Controls() {
  static const SimControls controls = sim::SimScannerControls_Load(SIM_DRIVER_LIBRARY);
  return controls;
}

// Every frame takes one period of the grab dialog's timer. The clock's
// reading at the last call is the time the grab decided on its last frame.
platform::FakeClock* gGrabClock = nullptr;
uint64_t gLastCallMs = 0;
int FramePacedCallback(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height) {
  gLastCallMs = gGrabClock->NowMs();
  gGrabClock->Advance(kFrameTimerMs);
  return Callback_Scripted(presence, quality, image, width, height);
}

struct SimGrab : ::testing::Test {
  ModuleDriverLibrary driver{SIM_DRIVER_LIBRARY, nullptr};
  platform::FakeClock clock{1'000'000};
  std::unique_ptr<LibraryState> lib = std::make_unique<LibraryState>(driver, clock);
  std::vector<uint8_t> image = std::vector<uint8_t>(kContextImageCapacity);
  std::unique_ptr<analysis::FingerWorkContext> context = std::make_unique<analysis::FingerWorkContext>();
  analysis::AnalysisParams params{};
  float quality = -1.0f;
  CallbackScript& script = Callback_Reset();
  const SimControls& sim = Controls();

  void SetUp() override {
    ASSERT_NE(sim.reset, nullptr) << "the simulated build's driver " << SIM_DRIVER_LIBRARY;
    ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
    gGrabClock = &clock;
    analysis::WorkContext_Allocate(*context, image.data());
    analysis::Params_LoadDefaults(params);
  }
  void TearDown() override {
    UnbindScanner(*lib);
    analysis::WorkContext_Free(*context);
    gGrabClock = nullptr;
  }
  GrabRequest Request(int mode, float stableSeconds, float timeoutSeconds) {
    GrabRequest r;
    r.context = context.get();
    r.mode = mode;
    r.presenceThreshold = 20;
    r.params = &params;
    r.qualityOut = &quality;
    r.stableSeconds = stableSeconds;
    r.timeoutSeconds = timeoutSeconds;
    return r;
  }
  int Grab(int mode = QORVISCAN_MODE_AUTOMATIC, float stable = 0.2f, float timeout = 3.0f) {
    grabStartMs = clock.NowMs();
    return Grab_WithCallback(*lib, Request(mode, stable, timeout), FramePacedCallback);
  }
  // Milliseconds on the grab's clock from the start of the last grab to its
  // last callback.
  uint64_t GrabElapsedMs() const { return gLastCallMs - grabStartMs; }
  uint64_t grabStartMs = 0;
};

// The simulated scanner's model checks the host link at every acquisition
// start, as a labelled scanner passes it.
TEST_F(SimGrab, TheScannerPassesTheHostLinkCheckOfItsModel) {
  ASSERT_EQ(OpenScannerChannel(*lib), QORVISCAN_OK);
  ScannerFrame frame;
  EXPECT_EQ(ReadScannerInfo(*lib, frame), QORVISCAN_OK);
  EXPECT_EQ(lib->channel.modelCode, 12);
  EXPECT_TRUE(Model_Rules(lib->channel.modelCode).needLinkCheck);
  EXPECT_TRUE(CheckHostLink(*lib));
  EXPECT_EQ(lib->channel.recordedError, 0);
  EXPECT_EQ(CloseScannerChannel(*lib), QORVISCAN_OK);
}

TEST_F(SimGrab, ABlankPlatenThenASteadyFinger) {
  script.hook = [&](int call) {
    if (call == 3) sim.setFinger(1);
  };
  ASSERT_EQ(Grab(), QORVISCAN_OK);
  ASSERT_GE(script.calls.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_LT(script.calls[i].presence, 10) << i;
  EXPECT_GT(script.calls[script.calls.size() - 2].presence, 20);
  EXPECT_EQ(context->width, 500);
  EXPECT_EQ(context->height, 500);
  EXPECT_EQ(context->resolution, 500);
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_GT(quality, 0.0f);
  EXPECT_FALSE(lib->channel.channelOpen);
}

TEST_F(SimGrab, NoFingerUntilTheTimeOut) {
  ASSERT_EQ(Grab(QORVISCAN_MODE_AUTOMATIC, 0.2f, 1.0f), QORVISCAN_TIMEOUT);
  // The first frame past the second ends the grab.
  EXPECT_GT(GrabElapsedMs(), 1000u);
  EXPECT_LE(GrabElapsedMs(), 1000u + kFrameTimerMs);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_EQ(quality, -1.0f);
}

TEST_F(SimGrab, APoorFingerCapturesOnceTheThresholdHasDecayed) {
  // Through the simulated optics a fainter print than the fake driver's.
  const GreyImage poor = Frame_Finger(60.0, 20.0);
  ASSERT_EQ(sim.setImage(poor.pixels.data(), poor.width, poor.height, 500), SIMSCANNER_OK);
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(Grab(QORVISCAN_MODE_AUTOMATIC, 0.2f, 8.0f), QORVISCAN_OK);
  const int first = script.calls.front().quality;
  ASSERT_GT(first, 2);
  ASSERT_LT(first, 60) << "the simulated frames should start below the quality threshold";
  // Below the start threshold, the capture waits for the decay, which
  // starts a second after the finger was first seen; stability adds 0.2 s.
  EXPECT_TRUE(lib->grab.decision.decayRunning);
  EXPECT_GT(lib->grab.decision.decayRate, 0.0f);
  EXPECT_GT(GrabElapsedMs(), uint64_t(kDecayDelaySeconds * 1000.0) + 200u);
  EXPECT_EQ(context->imageValid, 1u);
}

TEST_F(SimGrab, TheCallbackCancelsOrCaptures) {
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  script.answerFrom = 1;
  script.answer = QORVISCAN_CALLBACK_ABORT;
  ASSERT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_CANCELLED);
  EXPECT_EQ(script.calls.size(), 2u);
  CallbackScript& again = Callback_Reset();
  again.answerFrom = 0;
  again.answer = QORVISCAN_CALLBACK_CAPTURE;
  ASSERT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_OK);
  ASSERT_EQ(again.calls.size(), 2u);
  EXPECT_EQ(again.calls[1].width, 500);
  EXPECT_EQ(context->imageValid, 1u);
}

TEST_F(SimGrab, ADriverFailureEndsTheGrabAndTheNextOneReopens) {
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  script.hook = [&](int call) {
    if (call == 1) sim.setPlugged(0);
  };
  EXPECT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_CAPTURE_FAILED);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_FALSE(lib->channel.channelOpen);
  ASSERT_EQ(sim.setPlugged(1), SIMSCANNER_OK);
  CallbackScript& again = Callback_Reset();
  again.answerFrom = 2;
  again.answer = QORVISCAN_CALLBACK_CAPTURE;
  EXPECT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_OK);
  EXPECT_EQ(context->imageValid, 1u);
}

TEST_F(SimGrab, LedsAndSwitchesReachTheScanner) {
  uint8_t light = QORVISCAN_SWITCH_ON, switch2 = QORVISCAN_SWITCH_OFF, switch3 = QORVISCAN_SWITCH_OFF;
  ASSERT_EQ(SetVantyConfig(*lib, nullptr, &light, &switch2, &switch3), QORVISCAN_OK);
  EXPECT_EQ(lib->leds.switchCache & kSwitchLight, kSwitchLight);
  const uint8_t colours[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  ASSERT_EQ(SetFingerprintLedColor(*lib, colours), QORVISCAN_OK);
  EXPECT_EQ(lib->leds.ledCacheLeft, 0x2000);
  EXPECT_EQ(lib->leds.ledCacheRight, 0x9000);
  EXPECT_EQ(CloseScannerChannel(*lib), QORVISCAN_OK);
}

}  // namespace
}  // namespace tg::acquisition::testing
