// Whole grabs against the scripted driver on a fake clock: blank then
// steady fingers, poor fingers captured after the decay, time-outs, callback
// answers, driver failures, preview modes, model variants, the latent gate,
// LEDs during a grab and frames the driver reports too large.
#include <gtest/gtest.h>

#include <algorithm>

#include "callback_script.hpp"
#include "grab_rig.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

// Each test gets a fresh rig and a freshly reset callback script. Everything the callback sees is
// recorded in script.calls, and every driver call is recorded in driver.calls.
struct Grab : ::testing::Test, GrabRig {
  CallbackScript& script = Callback_Reset();
  // Runs a callback grab with the scripted callback, so each answer comes from the script's answer
  // and answerFrom.
  int CallbackGrab(const GrabRequest& r) { return Grab_WithCallback(*lib, r, Callback_Scripted); }
  int CallbackGrab() { return CallbackGrab(Request()); }
  // Ends the grab with a cancel at the given callback call.
  void AbortAt(int call) {
    // From callback call number `call` onward, the script answers with the abort value instead of
    // its default.
    script.answerFrom = call;
    script.answer = QORVISCAN_CALLBACK_ABORT;
  }
  // Counts the driver-log entries for image transfers of the given type. Both preview frames and
  // the final image appear in this log.
  size_t Transfers(int type) const {
    const std::string call = "TransferImageNormal(" + std::to_string(type) + ")";
    return size_t(std::count(driver.calls.begin(), driver.calls.end(), call));
  }
};

TEST_F(Grab, ABlankPlatenThenASteadyFingerIsCapturedOnceStable) {
  AddBlank(5);
  Add(Frame_GoodFinger());
  ASSERT_EQ(CallbackGrab(Request(QORVISCAN_MODE_AUTOMATIC, 20, 0.3f, 4.0f)), QORVISCAN_OK);
  // The start's capture takes frame 0, so previews 0-3 are blank; preview 4
  // starts the stability clock and preview 8 (320 ms later) captures; then
  // the final image.
  ASSERT_EQ(script.calls.size(), 10u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(script.calls[i].presence, 0) << i;
  EXPECT_GT(script.calls[4].presence, 80);
  EXPECT_GT(script.calls[4].quality, 60);
  const CallbackCall& final = script.calls.back();
  EXPECT_EQ(final.image, image.data());
  EXPECT_EQ(final.width, 500);
  EXPECT_EQ(final.height, 500);
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_EQ(context->fromAcquisition, 1u);
  EXPECT_EQ(context->resolution, 500);
  EXPECT_EQ(context->width, 500);
  EXPECT_GT(quality, 0.5f);
  EXPECT_LE(quality, 1.0f);
  // Ten script calls in total: nine previews plus the final image, each fetched with one transfer.
  EXPECT_EQ(Transfers(1), 10u);  // nine previews and the final image
  // One switch write when the grab starts and one when it ends.
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x80, 0x00}));
  EXPECT_EQ(driver.Writes(kParamDecimation), (std::vector<int>{1, 1, 1}));
  // The end of the grab closes the standby channel last, and it also clears the channel, LED and
  // private-context flags checked below.
  EXPECT_EQ(driver.calls.back(), "CloseStandbyChannel");
  EXPECT_FALSE(lib->channel.channelOpen);
  EXPECT_FALSE(lib->leds.grabRunning);
  EXPECT_FALSE(lib->grab.privateAllocated);
}

TEST_F(Grab, APoorFingerIsCapturedAfterTheThresholdHasDecayed) {
  Add(Frame_PoorFinger());
  ASSERT_EQ(CallbackGrab(Request(QORVISCAN_MODE_AUTOMATIC, 20, 0.3f, 6.0f)), QORVISCAN_OK);
  // The poor finger's quality is read from the first preview. It must lie strictly between 2 and
  // 50, because a very faint finger starts no decay.
  const int q = script.calls.front().quality;
  ASSERT_GT(q, 2);
  ASSERT_LT(q, 50);
  // The threshold stays 60 for the first second, then falls at 60 - q/2
  // points a second until it reaches q; stability adds 0.3 s.
  const int halfQ = q / 2;  // whole points
  // For example, q = 30 gives halfQ = 15 and reach = 1 + 30 / 45, about 1.67 s, so the capture
  // must fall between about 1.97 s and 2.22 s.
  const double reach = 1.0 + (60.0 - q) / (60.0 - halfQ);
  // Two calls are removed (the final image and one preview), and each remaining preview counts as
  // 80 ms of the fake clock.
  const double captured = 0.08 * double(script.calls.size() - 2);
  EXPECT_GT(captured, reach + 0.3);
  EXPECT_LT(captured, reach + 0.3 + 0.25);
  EXPECT_EQ(context->imageValid, 1u);
}

TEST_F(Grab, NoFingerEndsWithATimeOut) {
  AddBlank();
  const uint64_t start = clock.NowMs();
  ASSERT_EQ(CallbackGrab(Request(QORVISCAN_MODE_AUTOMATIC, 20, 0.3f, 1.0f)), QORVISCAN_TIMEOUT);
  // On the fake clock the time-out ends the grab after more than 1 s but within a few more frames.
  EXPECT_GT(clock.NowMs() - start, 1000u);
  EXPECT_LT(clock.NowMs() - start, 1300u);
  EXPECT_EQ(context->imageValid, 0u);
  // Quality stays at -1 when there is no final image.
  EXPECT_EQ(quality, -1.0f);
  EXPECT_EQ(Transfers(1), script.calls.size());  // no final image
  EXPECT_FALSE(lib->channel.channelOpen);
}

TEST_F(Grab, TheCallbackCancels) {
  Add(Frame_GoodFinger());
  AbortAt(0);
  // The stability of 5 s keeps any automatic capture from happening before the abort on the first
  // call.
  ASSERT_EQ(CallbackGrab(Request(QORVISCAN_MODE_AUTOMATIC, 20, 5.0f, 10.0f)), QORVISCAN_CANCELLED);
  EXPECT_EQ(script.calls.size(), 1u);
  EXPECT_EQ(context->imageValid, 0u);
}

TEST_F(Grab, TheCallbackCapturesOnTheFirstFrame) {
  AddBlank();
  script.answerFrom = 0;
  script.answer = QORVISCAN_CALLBACK_CAPTURE;
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  ASSERT_EQ(script.calls.size(), 2u);  // the frame and the final image
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_EQ(quality, 0.0f);  // a blank final image
}

// The 1 s time-out would pass long before call 30, yet the grab runs 31 previews (calls 0-30) and
// then the final image.
TEST_F(Grab, ASupervisedGrabWaitsForItsCallback) {
  Add(Frame_GoodFinger());
  script.answerFrom = 30;
  script.answer = QORVISCAN_CALLBACK_CAPTURE;
  ASSERT_EQ(CallbackGrab(Request(QORVISCAN_MODE_SUPERVISED, 20, 0.3f, 1.0f)), QORVISCAN_OK);
  EXPECT_EQ(script.calls.size(), 32u);  // no time-out, no automatic capture
}

TEST_F(Grab, SupervisedGrabsThatNothingCouldEndAreRefused) {
  Add(Frame_GoodFinger());
  // Each of these requests is refused before the driver sees a single call: a supervised grab with
  // no callback, a silent grab asked to run in supervised mode, a request with null params and one
  // with a null context.
  EXPECT_EQ(Grab_WithCallback(*lib, Request(QORVISCAN_MODE_SUPERVISED), nullptr), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(Grab_Silent(*lib, Request(QORVISCAN_MODE_SUPERVISED)), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_TRUE(driver.calls.empty());
  GrabRequest r = Request();
  r.params = nullptr;
  EXPECT_EQ(CallbackGrab(r), QORVISCAN_INVALID_ARGUMENT);
  r = Request();
  r.context = nullptr;
  EXPECT_EQ(Grab_Silent(*lib, r), QORVISCAN_INVALID_ARGUMENT);
}

TEST_F(Grab, SilentAndCallbackLoopsDifferInParallelCaptureAndPause) {
  Add(Frame_GoodFinger());
  // Driver counts and sleeps accumulate over the rig's life. The silent grab must leave both at
  // zero, so everything counted after it belongs to the callback grab.
  ASSERT_EQ(Grab_Silent(*lib, Request(QORVISCAN_MODE_SILENT)), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("EnableParallelism"), 0);
  EXPECT_EQ(clock.SleepCount(), 0u);
  // An automatic grab accepts a null callback, enables parallelism twice and sleeps only for the
  // start pause.
  ASSERT_EQ(Grab_WithCallback(*lib, Request(), nullptr), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("EnableParallelism"), 2);
  EXPECT_EQ(clock.TotalSleptMs(), kCallbackStartPauseMs);
}

TEST_F(Grab, ADriverFailureEndsTheGrabAndTheNextGrabOpensAgain) {
  Add(Frame_GoodFinger());
  // The scripted CaptureImage failure ends the grab. The end still runs: it writes 0x00 to the
  // switches and closes the channel.
  driver.FailOn("CaptureImage", 109, 3, 1);
  ASSERT_EQ(CallbackGrab(), QORVISCAN_CAPTURE_FAILED);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_FALSE(lib->channel.channelOpen);
  EXPECT_EQ(driver.Writes(kParamSwitches).back(), 0x00);  // the end still ran
  // The next grab opens the channel again, so the failure leaves no stale open state behind.
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("OpenChannel"), 2);
  // A failing transfer ends the grab with the same status as a failing capture.
  driver.FailOn("TransferImageNormal", 110, 1, 1);
  EXPECT_EQ(CallbackGrab(), QORVISCAN_CAPTURE_FAILED);
}

TEST_F(Grab, AStartThatFailsGives13AndStillEnds) {
  Add(Frame_GoodFinger());
  // The start fails, yet the switches are still written on and then off, and no callback is made.
  driver.FailOn("RandomString", 114, 0, 1);
  ASSERT_EQ(CallbackGrab(), QORVISCAN_START_FAILED);
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x80, 0x00}));
  EXPECT_TRUE(script.calls.empty());
  // An oversized sensor also makes the start fail.
  driver.sensorWidth = driver.sensorHeight = 2000;
  EXPECT_EQ(CallbackGrab(), QORVISCAN_START_FAILED);
  driver.sensorWidth = driver.sensorHeight = 500;
  // When opening the channel fails, its status is returned directly and no standby close follows,
  // so the count of CloseStandbyChannel calls stays unchanged.
  driver.FailOn("OpenChannel", 118, 0, 1);
  const size_t closes = size_t(driver.Count("CloseStandbyChannel"));
  EXPECT_EQ(CallbackGrab(), QORVISCAN_CHANNEL_FAILED);  // the preparation's status, at once
  EXPECT_EQ(size_t(driver.Count("CloseStandbyChannel")), closes);
}

// An allocator that always fails, with a release that does nothing, so no maps can be created.
void* FailingAllocate(uint32_t) { return nullptr; }
void NoRelease(void*) {}

TEST_F(Grab, NoAnalysisWithoutThePrivateContextsMaps) {
  Add(Frame_GoodFinger());
  const analysis::Heap failing{FailingAllocate, NoRelease};
  lib->heap = &failing;
  // Without those maps the grab stops at the start, before any capture reaches the driver.
  EXPECT_EQ(CallbackGrab(), QORVISCAN_START_FAILED);
  EXPECT_EQ(driver.Count("CaptureImage"), 0);
}

TEST_F(Grab, FramesLargerThanTheContextAreRefused) {
  Add(Frame_GoodFinger());
  // An announced size larger than the context is refused before any transfer takes place.
  driver.announceWidth = 2000;
  driver.announceHeight = 2000;
  EXPECT_EQ(CallbackGrab(), QORVISCAN_CAPTURE_FAILED);
  EXPECT_EQ(Transfers(1), 0u);  // asked for its size only
  driver.announceWidth = driver.announceHeight = 0;
  // A width reported after the transfer that exceeds the announced size is refused too, and the
  // context stays invalid.
  driver.reportWidth = 501;  // more than it announced
  EXPECT_EQ(CallbackGrab(), QORVISCAN_CAPTURE_FAILED);
  EXPECT_EQ(context->imageValid, 0u);
}

// One preview configuration: the preview mode and model code go in, and the test checks the first
// decimation write and the width of the second preview frame.
struct PreviewCase {
  const char* name;
  uint8_t previewMode;
  uint8_t model;
  int decimation;  // -1: none written
  int frameWidth;  // of the preview frames the callback sees
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewModes : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewModes, SetTheDecimationAndTheFrames) {
  const PreviewCase& c = GetParam();
  // Each case builds its own rig and script, so the model code and preview mode do not leak from
  // one case to the next.
  GrabRig rig;
  CallbackScript& script = Callback_Reset();
  rig.Add(Frame_GoodFinger(), 1, 200, 100);
  rig.driver.modelCode = c.model;
  rig.lib->channel.previewMode = c.previewMode;
  script.answerFrom = 2;
  script.answer = QORVISCAN_CALLBACK_ABORT;
  // Aborting at call 2 leaves two preview callbacks to inspect.
  ASSERT_EQ(Grab_WithCallback(*rig.lib, rig.Request(), Callback_Scripted), QORVISCAN_CANCELLED);
  const std::vector<int> writes = rig.driver.Writes(kParamDecimation);
  ASSERT_FALSE(writes.empty());
  if (c.decimation > 0) {
    EXPECT_EQ(writes.front(), c.decimation);
  } else {
    EXPECT_EQ(writes.size(), 1u);  // the end's full resolution only
  }
  EXPECT_EQ(script.calls[1].width, c.frameWidth);
  EXPECT_GT(script.calls[1].presence, 50);
}

// HalfLarge doubles the Half decimation and halves the frame width to 250. Blind writes no
// decimation before the end and reports 35-wide maps, which is Blind_MapSide(500).
INSTANTIATE_TEST_SUITE_P(Modes, PreviewModes,
                         ::testing::Values(PreviewCase{"Full", 1, 4, 1, 500}, PreviewCase{"Half", 2, 4, 2, 500},
                                           PreviewCase{"FullLarge", 1, 8, 2, 500},
                                           PreviewCase{"HalfLarge", 2, 10, 4, 250}, PreviewCase{"Blind", 3, 4, -1, 35}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Grab, AnEmptyBlindMapShowsNothing) {
  lib->channel.previewMode = QORVISCAN_PREVIEW_BLIND;
  // With an all-zero Blind map, presence, quality and the context's mean energy must all stay 0.
  Add(Frame_Blank(), 1, 0, 0);
  AbortAt(1);
  ASSERT_EQ(CallbackGrab(), QORVISCAN_CANCELLED);
  EXPECT_EQ(script.calls[0].presence, 0);
  EXPECT_EQ(script.calls[0].quality, 0);
  EXPECT_EQ(context->meanEnergy, 0);
}

TEST_F(Grab, LowQualityAgainstPresenceShowsTheirMean) {
  // On a large sensor a Blind map of 5: quality 9, presence 12 of 255.
  lib->channel.previewMode = QORVISCAN_PREVIEW_BLIND;
  driver.modelCode = 8;
  Add(Frame_Blank(), 1, 0, 5);
  AbortAt(0);
  ASSERT_EQ(CallbackGrab(), QORVISCAN_CANCELLED);
  EXPECT_EQ(script.calls[0].quality, 3);
  // Integer division makes the expected presence 3.
  EXPECT_EQ(script.calls[0].presence, (3 + 4) / 2);
}

TEST_F(Grab, LegacyModelsToggleSwitch3AndLightNoStatusLeds) {
  driver.modelCode = 6;
  Add(Frame_GoodFinger());
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  const std::vector<int> writes = driver.Writes(kParamSwitches);
  ASSERT_GE(writes.size(), 5u);
  // Model 6 alternates the first four switch writes between 0x80 and 0x81, ends with 0x00, and
  // writes no status LEDs at all.
  EXPECT_EQ(std::vector<int>(writes.begin(), writes.begin() + 4), (std::vector<int>{0x80, 0x81, 0x80, 0x81}));
  EXPECT_EQ(writes.back(), 0x00);
  EXPECT_TRUE(driver.Writes(kParamLeds).empty());
}

TEST_F(Grab, TheIndicationMaskShowsTheStatusColours) {
  ASSERT_EQ(EnlightIndicationLed(*lib, 7), QORVISCAN_OK);
  Add(Frame_GoodFinger());
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  // Red at the start, green once the gate passes, off at the end.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{0x1240, 0x8000, 0x2480, 0x0000}));
  // The indication mask is cleared once the grab ends.
  EXPECT_EQ(lib->leds.indicationMask, 0);
}

TEST_F(Grab, ColoursSetFromTheCallbackShowAtTheNextStatusChange) {
  Add(Frame_GoodFinger());
  int status = -1;
  // The colours are set from inside the first callback, which is during the grab. Only the last
  // entry is non-zero.
  script.hook = [&](int call) {
    const uint8_t colours[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, QORVISCAN_LED_GREEN};
    if (call == 0) status = SetFingerprintLedColor(*lib, colours);
  };
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  EXPECT_EQ(status, QORVISCAN_OK);
  const std::vector<int> writes = driver.Writes(kParamLeds);
  // Nothing at the start (no mask, nothing pending), the pending colours
  // with the first change to green, all off at the end.
  EXPECT_EQ(writes, (std::vector<int>{0x2000, 0x8000, 0x0000}));
}

TEST_F(Grab, ACallbackThatStartsAnotherGrabIsRefused) {
  Add(Frame_GoodFinger());
  std::vector<int> nested;
  // Both nested grabs are attempted from the first callback. The outer grab must still succeed,
  // clear grabActive, and have opened the channel only once.
  script.hook = [&](int call) {
    if (call != 0) return;
    nested.push_back(Grab_WithCallback(*lib, Request(), Callback_Scripted));
    nested.push_back(Grab_Silent(*lib, Request()));
  };
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  EXPECT_EQ(nested, (std::vector<int>{QORVISCAN_INVALID_ARGUMENT, QORVISCAN_INVALID_ARGUMENT}));
  EXPECT_FALSE(lib->grabActive);
  EXPECT_EQ(driver.Count("OpenChannel"), 1);
}

TEST_F(Grab, TheLatentGateRefusesAPrintOnADarkPlaten) {
  lib->settings.fakeDetection = true;
  Add(Frame_DarkPlatenFinger());
  // Even when the callback forces a capture on the first frame, the latent gate refuses it.
  script.answerFrom = 0;
  script.answer = QORVISCAN_CALLBACK_CAPTURE;
  EXPECT_EQ(CallbackGrab(), QORVISCAN_LATENT_REFUSED);
  EXPECT_EQ(context->imageValid, 0u);
  // The script and frames are reset, and a good finger then grabs normally, so the refusal leaves
  // no lasting state.
  Callback_Reset();
  driver.frames.clear();
  Add(Frame_GoodFinger());
  EXPECT_EQ(CallbackGrab(), QORVISCAN_OK);
}

TEST_F(Grab, RolledCaptureEndsWhenTheFingerHasLeft) {
  lib->settings.rollMode = true;
  lib->channel.previewMode = QORVISCAN_PREVIEW_HALF;
  // Four frames of one shape followed by a fifth frame that differs in its fourth field. The
  // rolled grab is expected to switch half preview to full.
  for (int i = 0; i < 4; ++i) driver.frames.push_back({Frame_GoodFinger(), 200, 0, 200, 100});
  driver.frames.push_back({Frame_GoodFinger(), 200, 0, 0, 100});
  ASSERT_EQ(CallbackGrab(), QORVISCAN_OK);
  EXPECT_EQ(lib->channel.previewMode, QORVISCAN_PREVIEW_FULL);
  ASSERT_EQ(script.calls.size(), 5u);  // the fourth preview (frame 4, presence 0) captures
  EXPECT_EQ(script.calls[0].presence, 100);
  EXPECT_EQ(driver.Count("StartCaptureImageRolled"), 1);
  EXPECT_EQ(driver.Count("StopCaptureImageRolled"), 1);
}

TEST_F(Grab, AFailedRollStartOrStop) {
  lib->settings.rollMode = true;
  Add(Frame_GoodFinger());
  // A failed rolled start gives START_FAILED and turns roll mode off.
  driver.FailOn("StartCaptureImageRolled", 103, 0, 1);
  EXPECT_EQ(CallbackGrab(), QORVISCAN_START_FAILED);
  EXPECT_FALSE(lib->settings.rollMode);
  // The end reports a failed stop, yet still restores resolution and switches.
  lib->settings.rollMode = true;
  // Roll mode and the grab context are set up by hand so that EndAcquisition can run on an open
  // channel without a grab.
  lib->grab.context = context.get();
  ASSERT_EQ(OpenScannerChannel(*lib), QORVISCAN_OK);
  driver.FailOn("StopCaptureImageRolled", 103, 0, 1);
  const size_t mark = driver.calls.size();
  EXPECT_EQ(EndAcquisition(*lib), QORVISCAN_ROLL_OR_LIST_END);
  // Even after the failed stop, the sensor configuration is written right after it.
  EXPECT_NE(driver.CallsFrom(mark).find("StopCaptureImageRolled SensorConfiguration(30,2,1)"), std::string::npos);
}

}  // namespace
}  // namespace tg::acquisition::testing
