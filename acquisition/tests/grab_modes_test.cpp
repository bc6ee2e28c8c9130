// How grabs are set up and driven: the time clamps of the preparation, the
// stage machine the grab dialog steps, the slap scanner's frames, and the
// exports' guard against calls from inside a grab.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

#include "callback_script.hpp"
#include "fake_slap.hpp"
#include "grab_rig.hpp"
#include "qorviscan.h"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

// One clamp case: the requested stability and time-out, whether the request is a simple grab, and
// the values PrepareGrab must store.
struct ClampCase {
  float stable, timeout;
  bool simple;
  float wantStable, wantTimeout;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << "stable " << c.stable << " time-out " << c.timeout << (c.simple ? " simple" : "");
}

class GrabClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(GrabClamps, RaiseShortTimeOutsAndCutLongStability) {
  const ClampCase& c = GetParam();
  GrabRig rig;
  GrabRequest r = rig.Request(QORVISCAN_MODE_AUTOMATIC, 20, c.stable, c.timeout);
  r.simple = c.simple;
  // PrepareGrab alone is enough to store the decision values and open the channel.
  ASSERT_EQ(PrepareGrab(*rig.lib, r), QORVISCAN_OK);
  EXPECT_EQ(rig.lib->grab.decision.stableSeconds, c.wantStable);
  EXPECT_EQ(rig.lib->grab.decision.timeoutSeconds, c.wantTimeout);
  EXPECT_EQ(rig.lib->grab.decision.qualityThreshold, kStartQualityThreshold);
  EXPECT_TRUE(rig.lib->channel.channelOpen);
}

// A time-out below 1 s is raised to 1 s, and a stability above the time-out is cut to it. For
// example, 3.0 / 0.4 first gets a 1 s time-out and then a 1 s stability. NaN gives 1 for both. A
// simple grab forces stability to 0.5 s and keeps the time-out as given.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrabClamps,
    ::testing::Values(ClampCase{0.2f, 0.4f, false, 0.2f, 1.0f}, ClampCase{3.0f, 2.0f, false, 2.0f, 2.0f},
                      ClampCase{3.0f, 0.4f, false, 1.0f, 1.0f}, ClampCase{NAN, NAN, false, 1.0f, 1.0f},
                      // the simple grab: stability 0.5 s and no clamps
                      ClampCase{3.0f, 0.4f, true, 0.5f, 0.4f}, ClampCase{0.1f, 6.0f, true, 0.5f, 6.0f}));

TEST(GrabPreparation, ResetsTheContext) {
  GrabRig rig;
  // Both flags are set beforehand, so a preparation that did not clear them would fail here.
  rig.context->imageValid = rig.context->qualityValid = 1;
  ASSERT_EQ(PrepareGrab(*rig.lib, rig.Request()), QORVISCAN_OK);
  EXPECT_EQ(rig.context->imageValid, 0u);
  EXPECT_EQ(rig.context->qualityValid, 0);
}

// The operator of a dialog: captures on the given frame.
struct Operator final : FrameListener {
  // The default of -1 never matches, because the frame counter starts at 0.
  int captureOn = -1;
  int frames = 0;
  int finals = 0;
  // The comparison uses the count before it is incremented, so captureOn = 3 answers capture on
  // the fourth frame.
  int OnFrame(const FrameReport&) override { return frames++ == captureOn ? QORVISCAN_CALLBACK_CAPTURE : 0; }
  void OnFinalImage(const FrameReport&) override { ++finals; }
};

TEST(GrabStages, ADialogStepsOneFramePerTick) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  ASSERT_EQ(PrepareGrab(*rig.lib, rig.Request(QORVISCAN_MODE_SUPERVISED)), QORVISCAN_OK);
  Operator op;
  op.captureOn = 3;
  GrabRun run;
  run.listener = &op;
  // The first step only starts the grab: it moves to Preview and lights the grab LEDs without
  // handing over a frame.
  GrabRun_Step(*rig.lib, run);
  EXPECT_EQ(run.stage, GrabStage::Preview);
  EXPECT_TRUE(rig.lib->leds.grabRunning);
  // Each of the next four steps hands over one frame, and the fourth (captureOn 3) moves the grab
  // to FinalImage.
  for (int tick = 0; tick < 4; ++tick) {
    ASSERT_EQ(run.stage, GrabStage::Preview);
    GrabRun_Step(*rig.lib, run);
  }
  EXPECT_EQ(run.stage, GrabStage::FinalImage);
  GrabRun_Step(*rig.lib, run);
  EXPECT_EQ(run.stage, GrabStage::End);
  EXPECT_EQ(op.finals, 1);
  // Done carries the result, and the LEDs are already off. Further steps change nothing.
  GrabRun_Step(*rig.lib, run);
  EXPECT_EQ(run.stage, GrabStage::Done);
  EXPECT_EQ(run.result, QORVISCAN_OK);
  EXPECT_FALSE(rig.lib->leds.grabRunning);
  GrabRun_Step(*rig.lib, run);  // nothing more
  // FinishGrab must still run after Done: it marks the image valid and closes the channel.
  EXPECT_EQ(FinishGrab(*rig.lib, run.result), QORVISCAN_OK);
  EXPECT_EQ(rig.context->imageValid, 1u);
  EXPECT_FALSE(rig.lib->channel.channelOpen);
}

TEST(SlapScannerGrab, ScalesItsPresenceValue) {
  GrabRig rig;
  FakeSlap slap;
  rig.lib->slap = &slap;
  rig.lib->channel.activeScannerId = kSlapScannerId;
  CallbackScript& script = Callback_Reset();
  script.answerFrom = 2;
  script.answer = QORVISCAN_CALLBACK_CAPTURE;
  ASSERT_EQ(Grab_WithCallback(*rig.lib, rig.Request(QORVISCAN_MODE_SUPERVISED), Callback_Scripted), QORVISCAN_OK);
  ASSERT_EQ(script.calls.size(), 4u);
  // The slap presence of 200 is scaled to 78 and quality to 52. The final quality is 200/255 x
  // 0.66, and the ordinary driver receives no calls.
  EXPECT_EQ(script.calls[0].presence, 200 * 100 / 255);
  EXPECT_EQ(script.calls[0].quality, 200 * 200 / 765);
  EXPECT_EQ(script.calls[0].width, 800);
  EXPECT_FLOAT_EQ(rig.quality, 200.0f / 255.0f * 0.66f);
  EXPECT_EQ(rig.context->resolution, 500);
  EXPECT_EQ(rig.context->fromAcquisition, 1u);  // set by the grab's end
  EXPECT_EQ(slap.starts, 1);
  EXPECT_EQ(slap.stops, 1);
  EXPECT_FALSE(slap.loaded);  // the channel's close unloads the libraries
  EXPECT_TRUE(rig.driver.calls.empty());
}

// ---- dialog grabs ----

// The grab dialog: records where it was placed and steps the grab with its
// operator as the real dialog does.
struct FakeDialog final : GrabDialog {
  // The lib reference must outlive the dialog. Run records the placement, copies the app name
  // (null becomes empty) and resets the operator's frame counter so that captureOn counts from
  // this run. It then steps a fresh GrabRun until Done and returns its result.
  explicit FakeDialog(LibraryState& libIn) : lib(libIn) {}
  LibraryState& lib;
  Operator op;
  int runs = 0;
  GrabDialogPlacement placement;
  std::string appName;
  int Run(const GrabDialogPlacement& p) override {
    ++runs;
    placement = p;
    appName = p.appName ? p.appName : "";
    op.frames = 0;
    GrabRun grab;
    grab.listener = &op;
    while (grab.stage != GrabStage::Done) GrabRun_Step(lib, grab);
    return grab.result;
  }
};

TEST(DialogGrabs, WithoutTheDialogTheGrabCannotStart) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  int parent = 0;
  const GrabDialogPlacement placement{&parent, 10, 20, nullptr};
  // Mode 42 is included too. Every mode fails with kNoDialogStatus, and each failure still clears
  // the image, closes the channel and ends the grab, so nothing is ever captured.
  for (int mode : {int(QORVISCAN_MODE_AUTOMATIC), int(QORVISCAN_MODE_SUPERVISED), int(QORVISCAN_MODE_ENROLMENT), 42}) {
    rig.context->imageValid = 1;
    EXPECT_EQ(Grab_Fingerprint(*rig.lib, rig.Request(mode), placement), kNoDialogStatus) << mode;
    EXPECT_EQ(rig.context->imageValid, 0u) << mode;
    EXPECT_FALSE(rig.lib->channel.channelOpen) << mode;
    EXPECT_FALSE(rig.lib->grabActive) << mode;
  }
  EXPECT_EQ(rig.driver.Count("CaptureImage"), 0);
  int quality100 = -1;
  // The simple grab also writes 0 to the percentage when there is no dialog.
  EXPECT_EQ(Grab_Simple(*rig.lib, rig.Request(QORVISCAN_MODE_VERIFICATION), "app", &quality100), kNoDialogStatus);
  EXPECT_EQ(quality100, 0);
}

TEST(DialogGrabs, SilentModeShowsNoDialog) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  FakeDialog dialog(*rig.lib);
  rig.lib->dialog = &dialog;
  const GrabDialogPlacement placement;
  // A silent grab never calls the dialog yet still yields a valid image.
  ASSERT_EQ(Grab_Fingerprint(*rig.lib, rig.Request(QORVISCAN_MODE_SILENT), placement), QORVISCAN_OK);
  EXPECT_EQ(dialog.runs, 0);
  EXPECT_EQ(rig.context->imageValid, 1u);
  EXPECT_GT(rig.quality, 0.0f);
}

TEST(DialogGrabs, TheDialogRunsTheGrabWhereTheCallerPlacesIt) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  FakeDialog dialog(*rig.lib);
  rig.lib->dialog = &dialog;
  dialog.op.captureOn = 2;
  int parent = 0;
  // The placement reaches the dialog unchanged, including a negative y.
  ASSERT_EQ(Grab_Fingerprint(*rig.lib, rig.Request(QORVISCAN_MODE_SUPERVISED), {&parent, 10, -1, nullptr}),
            QORVISCAN_OK);
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_EQ(dialog.placement.parent, &parent);
  EXPECT_EQ(dialog.placement.x, 10);
  EXPECT_EQ(dialog.placement.y, -1);
  EXPECT_EQ(rig.context->imageValid, 1u);
  EXPECT_EQ(rig.context->fromAcquisition, 1u);
  EXPECT_FALSE(rig.lib->channel.channelOpen);
}

TEST(DialogGrabs, TheSimpleGrabNamesTheApplicationAndReportsPercent) {
  GrabRig rig;
  rig.Add(Frame_GoodFinger());
  FakeDialog dialog(*rig.lib);
  rig.lib->dialog = &dialog;
  dialog.op.captureOn = 0;
  int quality100 = -1;
  GrabRequest r = rig.Request(QORVISCAN_MODE_ENROLMENT, 20, 3.0f, 6.0f);
  // With a null name the dialog gets a default name and a centred placement with no parent. The
  // simple grab keeps the 6 s time-out and forces 0.5 s stability.
  ASSERT_EQ(Grab_Simple(*rig.lib, r, nullptr, &quality100), QORVISCAN_OK);
  EXPECT_EQ(dialog.appName, "current application");
  EXPECT_EQ(dialog.placement.parent, nullptr);
  EXPECT_LT(dialog.placement.x, 0) << "centred";
  EXPECT_EQ(rig.lib->grab.decision.stableSeconds, 0.5f);
  EXPECT_EQ(rig.lib->grab.decision.timeoutSeconds, 6.0f);
  // The percentage is imageQuality / 100 x 100, truncated to an integer.
  EXPECT_EQ(quality100, int(float(rig.context->imageQuality) / 100.0f * 100.0f));
  EXPECT_GT(quality100, 0);
  EXPECT_EQ(rig.quality, -1.0f) << "the caller's quality pointer of the request is not used";

  const std::string longName(400, 'n');
  // A 400-character name arrives cut to 299 characters, and a null percentage pointer is accepted.
  ASSERT_EQ(Grab_Simple(*rig.lib, r, longName.c_str(), nullptr), QORVISCAN_OK);
  EXPECT_EQ(dialog.appName, std::string(299, 'n')) << "kept within the 300-byte buffer";
}

// ---- the exports ----

TEST(Exports, RefuseCallsFromInsideAGrab) {
  // This state is shared by the whole process, so grabActive is cleared again at the end for the
  // tests that follow.
  LibraryState& lib = Library_Process();
  lib.grabActive = true;
  uint8_t light = QORVISCAN_SWITCH_ON, presence = 0;
  int count = 0, id = 5;
  uint8_t bytes[16];
  QorviscanDeviceInfo info;
  // Each export runs once with grabActive set, in array order, and every one must be refused.
  const int refused[] = {QORVISCAN_SetVANTYConfig(nullptr, &light, nullptr, nullptr),
                         QORVISCAN_GetVANTYConfig(nullptr, &light, nullptr, nullptr),
                         QORVISCAN_ReleaseScanner(),
                         QORVISCAN_UnloadScanDLL(),
                         QORVISCAN_SetLanguage(0),
                         QORVISCAN_EnableAcquisitionRollMode(1, 0),
                         QORVISCAN_SetVANTYFakeDetection(1, 0),
                         QORVISCAN_CleanImageOnStart(1, 1),
                         QORVISCAN_SetAcquisitionDPI(500),
                         QORVISCAN_GetRandom(bytes, 16),
                         QORVISCAN_GetVANTYPresence(&presence),
                         QORVISCAN_ResumeVANTY(),
                         QORVISCAN_StandbyVANTY(),
                         QORVISCAN_EnumerateScanners(&count),
                         QORVISCAN_GetNextScanner(&info),
                         QORVISCAN_GetActiveDeviceInfo(&info),
                         QORVISCAN_SetActiveScanner(3),
                         QORVISCAN_GrabFingerprint(nullptr, nullptr, 0, 0, 6, 0, nullptr, nullptr, 0, 0)};
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(refused[i], QORVISCAN_INVALID_ARGUMENT) << i;
  // The refused setters left language and roll mode unchanged.
  EXPECT_EQ(lib.settings.language, kLanguageEnglish);
  EXPECT_FALSE(lib.settings.rollMode);
  // These three exports still work during a grab. GetActiveScanner overwrites id with kNoScanner.
  EXPECT_EQ(QORVISCAN_EnlightIndicationLed(48), QORVISCAN_OK);
  EXPECT_EQ(QORVISCAN_GetActiveScanner(&id), QORVISCAN_OK);
  EXPECT_EQ(id, kNoScanner);
  EXPECT_EQ(QORVISCAN_InitScanner(), QORVISCAN_OK);
  lib.grabActive = false;
  // Once no grab is active, 1008 is refused, so the acceptance of 48 above depended on its value
  // and not on the grab flag.
  EXPECT_EQ(QORVISCAN_EnlightIndicationLed(1008), QORVISCAN_INVALID_ARGUMENT);
}

TEST(Exports, SettingsAndFixedAnswers) {
  LibraryState& lib = Library_Process();
  EXPECT_EQ(QORVISCAN_SetLanguage(7), QORVISCAN_OK);
  EXPECT_EQ(lib.settings.language, 7);
  // The second argument is stored as the roll window kind. Roll mode and fake detection are
  // switched off again before the test ends.
  EXPECT_EQ(QORVISCAN_EnableAcquisitionRollMode(2, 7), QORVISCAN_OK);
  EXPECT_TRUE(lib.settings.rollMode);
  EXPECT_EQ(lib.settings.rollWindowKind, 7);
  EXPECT_EQ(QORVISCAN_EnableAcquisitionRollMode(0, 0), QORVISCAN_OK);
  EXPECT_EQ(QORVISCAN_SetVANTYFakeDetection(1, 9), QORVISCAN_OK);
  EXPECT_TRUE(lib.settings.fakeDetection);
  EXPECT_EQ(lib.settings.fakeDetectionReserved, 9);
  EXPECT_EQ(QORVISCAN_SetVANTYFakeDetection(0, 0), QORVISCAN_OK);
  EXPECT_FALSE(lib.settings.fakeDetection);
  char target = 0;
  EXPECT_EQ(QORVISCAN_GetAcquisitionTarget(&target), QORVISCAN_OK);
  EXPECT_EQ(target, 1);
  EXPECT_EQ(QORVISCAN_GetAcquisitionTarget(nullptr), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(QORVISCAN_SetAcquisitionTarget(3), QORVISCAN_OK);
  EXPECT_EQ(QORVISCAN_ForceScannerConnection(1), QORVISCAN_OK);
  uint8_t in[4] = {}, out[4] = {};
  int outLength = 4;
  // Every MOB command from 0 to 29 reports not supported, and so do a call with all-null pointers
  // and the PKCS11 export.
  for (int command = 0; command < 30; ++command) {
    EXPECT_EQ(QORVISCAN_MOB(command, 4, in, &outLength, out), QORVISCAN_NOT_SUPPORTED) << command;
  }
  EXPECT_EQ(QORVISCAN_MOB(1, 0, nullptr, nullptr, nullptr), QORVISCAN_NOT_SUPPORTED);
  EXPECT_EQ(QORVISCAN_PKCS11(1, 4, in, out), QORVISCAN_NOT_SUPPORTED);
  int id = 0;
  EXPECT_EQ(QORVISCAN_GetActiveScanner(nullptr), QORVISCAN_INVALID_ARGUMENT);
  ASSERT_EQ(QORVISCAN_GetActiveScanner(&id), QORVISCAN_OK);
  EXPECT_EQ(id, kNoScanner);
}

TEST(Exports, WithoutADriverBesideTheLibrary) {
  // If the driver can be loaded from the search path, the test is skipped, because the
  // unavailable-driver answers below could not happen.
  void* found = dlopen(kDriverFileName, RTLD_LAZY | RTLD_LOCAL);
  if (found) {
    dlclose(found);
    GTEST_SKIP() << kDriverFileName << " is on this process's library search path";
  }
  uint8_t light = QORVISCAN_SWITCH_ON;
  EXPECT_EQ(QORVISCAN_SetVANTYConfig(nullptr, &light, nullptr, nullptr), QORVISCAN_DRIVER_UNAVAILABLE);
  const uint8_t colours[QORVISCAN_LED_FINGERS] = {1};
  // The LED export adds QORVISCAN_CHANNEL_STATUS_BASE to the driver status, while a null colour
  // array gives a plain invalid-argument status.
  EXPECT_EQ(QORVISCAN_SetFingerprintLedColor(colours), QORVISCAN_CHANNEL_STATUS_BASE + QORVISCAN_DRIVER_UNAVAILABLE);
  EXPECT_EQ(QORVISCAN_SetFingerprintLedColor(nullptr), QORVISCAN_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace tg::acquisition::testing
