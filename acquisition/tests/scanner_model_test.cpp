// What an acquisition start reads from the scanner: model rules, the host
// link check, the frame size and output resolution; and the background rule.
#include <gtest/gtest.h>

#include "fake_driver.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_model.hpp"

namespace tg::acquisition::testing {
namespace {

// One row of the model-rule table: a model code and the three flags Model_Rules must return for
// it.
struct ModelCase {
  int code;
  bool legacy, large, needLinkCheck;
};

// Printed by its code: GoogleTest would otherwise print the raw bytes, the
// padding after the three flags included.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << "model code " << c.code; }

class ModelRulesTable : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelRulesTable, FollowTheModelCode) {
  // The code is narrowed to uint8_t, so 255 is the highest code the table can try.
  const ModelRules rules = Model_Rules(uint8_t(GetParam().code));
  EXPECT_EQ(rules.legacy, GetParam().legacy);
  EXPECT_EQ(rules.large, GetParam().large);
  EXPECT_EQ(rules.needLinkCheck, GetParam().needLinkCheck);
}

// In the table, codes 0 to 2, 5 and 9 are legacy and need the link check, 6 and 7 are legacy
// without it, 8 and 10 are large, 3 and 4 need neither, and 11 and 255 need only the check.
INSTANTIATE_TEST_SUITE_P(Codes, ModelRulesTable,
                         ::testing::Values(ModelCase{0, true, false, true}, ModelCase{1, true, false, true},
                                           ModelCase{2, true, false, true}, ModelCase{3, false, false, false},
                                           ModelCase{4, false, false, false}, ModelCase{5, true, false, true},
                                           // legacy models that need no link check
                                           ModelCase{6, true, false, false}, ModelCase{7, true, false, false},
                                           ModelCase{8, false, true, false}, ModelCase{9, true, false, true},
                                           ModelCase{10, false, true, false}, ModelCase{11, false, false, true},
                                           ModelCase{255, false, false, true}));

// SetUp opens the channel before each test, and a failed ASSERT there stops the test before its
// body runs. frame is reused by every ReadScannerInfo call in a test.
struct Model : ::testing::Test {
  platform::FakeClock clock;
  FakeDriver driver{&clock};
  LibraryState lib{driver, clock};
  ScannerFrame frame;
  void SetUp() override { ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK); }
};

TEST_F(Model, WithoutScannerInformationTheLinkIsChecked) {
  lib.driver.GetScannerInfo = nullptr;
  // Without the GetScannerInfo entry, the model stays kModelUnread and counts as not legacy. The
  // host link is still checked once, with GetHostConfigData then SerialNumberRequest. An outputDpi
  // of -1 means the resolution was not read back.
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("GetHostConfigData"), 1);
  EXPECT_EQ(driver.Count("SerialNumberRequest"), 1);
  EXPECT_EQ(lib.channel.modelCode, kModelUnread);
  EXPECT_FALSE(lib.channel.legacyModel);
  EXPECT_EQ(frame.width, 500);
  EXPECT_EQ(frame.outputDpi, -1);
}

TEST_F(Model, UnreadableScannerInformationMeansALegacyModel) {
  driver.scannerInfoFails = true;
  // A failed scanner-information read is taken as a legacy model, and the link is checked as well.
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_TRUE(lib.channel.legacyModel);
  EXPECT_EQ(driver.Count("GetHostConfigData"), 1);
}

TEST_F(Model, TrustedModelsSkipTheLinkCheck) {
  driver.modelCode = 7;
  // Code 7 is legacy and skips the link check. The flags are worked out again at each read, so
  // code 10 afterwards turns legacyModel off and largeSensor on.
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_TRUE(lib.channel.legacyModel);
  EXPECT_EQ(driver.Count("GetHostConfigData"), 0);
  driver.modelCode = 10;
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_TRUE(lib.channel.largeSensor);
  EXPECT_FALSE(lib.channel.legacyModel);
}

TEST_F(Model, ALinkWithoutEncryptionOrVerifiedSerialFails) {
  driver.modelCode = 2;
  // With nothing negotiated, the check fails before any serial number is asked for.
  driver.negotiated = 0;
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(driver.Count("SerialNumberRequest"), 0);
  driver.negotiated = 1;
  // A failing serial-number status, and then a GetHostConfigData failure, each fail the start with
  // QORVISCAN_CHANNEL_FAILED and are kept as the recorded driver error. Once the scripted failure
  // is spent, the read succeeds.
  driver.serialStatus = 115;
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(lib.channel.recordedError, 115);
  driver.serialStatus = 0;
  driver.FailOn("GetHostConfigData", 10001, 0, 1);
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(lib.channel.recordedError, 10001);
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
}

TEST_F(Model, TheFrameSizeMustBeReadableAndFitAContext) {
  // The frame size comes from GetSensingElementType. A failed read is recorded and gives
  // QORVISCAN_START_FAILED, and so do 4000 by 4000, too large for a context, and a width of 0;
  // 1600 by 1500 is accepted.
  driver.FailOn("GetSensingElementType", 103, 0, 1);
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_START_FAILED);
  EXPECT_EQ(lib.channel.recordedError, 103);
  driver.sensorWidth = 4000;
  driver.sensorHeight = 4000;
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_START_FAILED);
  driver.sensorWidth = 0;
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_START_FAILED);
  driver.sensorWidth = 1600;
  driver.sensorHeight = 1500;
  EXPECT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
}

TEST_F(Model, LegacyModelsApplyTheOutputResolution) {
  // For legacy model 6, the channel's 1000 dpi is sent with SetOutputDPI and read back into
  // frame.outputDpi.
  driver.modelCode = 6;
  driver.outputDpi = 1000;
  lib.channel.outputDpi = 1000;
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("SetOutputDPI"), 1);
  EXPECT_EQ(frame.outputDpi, 1000);
  // Without the read-back entry the resolution stays unknown.
  lib.driver.GetOutputDPI = nullptr;
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_EQ(frame.outputDpi, -1);
  // Without SetOutputDPI nothing is sent, so the count stays at the 2 calls made by the two
  // earlier reads, and the read still succeeds.
  lib.driver.SetOutputDPI = nullptr;
  ASSERT_EQ(ReadScannerInfo(lib, frame), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("SetOutputDPI"), 2);
}

// ---- background rule ----

struct BackgroundCase {
  // One row of the background matrix: the scanner state seeded before ApplyBackgroundRule, and the
  // driver calls and cleanArmed value expected after it.
  const char* name;
  int model;
  int on;  // compensation the scanner reports
  bool armed, requested, button;
  bool fromCleanButton;
  uint8_t previewMode;
  uint8_t presence;     // of the clean frame
  const char* failing;  // a driver function that fails, or ""
  const char* calls;    // after GetBackgroundCompensation
  bool flagsKept;       // cleanArmed survives
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class BackgroundRule : public ::testing::TestWithParam<BackgroundCase> {};

// Each row gets its own fake driver with the channel open and the seeded flags. It also gets one
// 500 by 500 grey frame carrying the row's presence value, used by any capture of the clean image.
TEST_P(BackgroundRule, SwitchesCompensationAndTakesTheBackground) {
  const BackgroundCase& c = GetParam();
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  LibraryState lib(driver, clock);
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  lib.channel.modelCode = uint8_t(c.model);
  lib.channel.previewMode = c.previewMode;
  lib.channel.cleanArmed = c.armed;
  lib.channel.cleanRequested = c.requested;
  lib.channel.cleanButton = c.button;
  driver.backgroundOn = c.on;
  driver.frames.push_back({GreyImage(500, 500, 255), c.presence, 0});
  // An empty name fails nothing; otherwise the named driver function is set to fail with 103.
  if (*c.failing) driver.FailOn(c.failing, 103);
  const size_t mark = driver.calls.size();
  ApplyBackgroundRule(lib, c.fromCleanButton);
  std::string calls = driver.CallsFrom(mark);
  const std::string get = "GetBackgroundCompensation";
  // The leading GetBackgroundCompensation read and its space are stripped so rows list only what
  // follows. std::min keeps substr in range when that read is the only call: for the 25-character
  // "GetBackgroundCompensation", substr(25) gives "" instead of throwing.
  if (calls.rfind(get, 0) == 0) calls = calls.substr(std::min(calls.size(), get.size() + 1));
  EXPECT_EQ(calls, c.calls);
  // cleanArmed can stay set only if it was armed, and rows with flagsKept false expect it to be
  // cleared.
  EXPECT_EQ(lib.channel.cleanArmed, c.armed && c.flagsKept);
}

// Models 4, 8 and unread 255 switch compensation on when it is off. Model 6 does nothing unless
// armed; when armed it switches on, and it also takes a clean image if one was asked for and the
// presence is 5. Model 2 switches it off. A failed switch is followed by switching off and clears
// cleanArmed. The clean button acts only in preview mode 1: it stores the image at presence 10 but
// not at 40, and never after a failed presence read or capture.
INSTANTIATE_TEST_SUITE_P(
    Matrix, BackgroundRule,
    ::testing::Values(
        BackgroundCase{"NewModelOff", 4, 0, false, false, false, false, 1, 0, "", "SetBackgroundCompensation(1)", true},
        BackgroundCase{"NewModelOn", 8, 1, true, false, false, false, 1, 0, "", "", true},
        // No scanner information read: taken as a new model.
        BackgroundCase{"UnreadModel", 255, 0, false, false, false, false, 1, 0, "", "SetBackgroundCompensation(1)",
                       true},
        BackgroundCase{"OldModelNotArmed", 6, 0, false, false, false, false, 1, 0, "", "", true},
        BackgroundCase{"OldModelCleanAsked", 6, 0, true, true, false, false, 1, 5, "",
                       "SetBackgroundCompensation(1) CaptureImage FingerPresence SetCleanImage", true},
        BackgroundCase{"OldModelButtonOnly", 6, 0, true, false, true, false, 1, 5, "", "SetBackgroundCompensation(1)",
                       true},
        BackgroundCase{"OldModelNotWanted", 2, 1, true, false, false, false, 1, 5, "", "SetBackgroundCompensation(0)",
                       true},
        BackgroundCase{"SwitchFails", 4, 0, true, true, false, false, 1, 5, "SetBackgroundCompensation",
                       "SetBackgroundCompensation(1) SetBackgroundCompensation(0)", false},
        // An unreadable state counts as off and as an old model.
        BackgroundCase{"StateUnreadable", 4, 1, false, false, false, false, 1, 5, "GetBackgroundCompensation", "",
                       true},
        BackgroundCase{"CleanButtonOutsideFull", 4, 0, false, false, false, true, 2, 5, "", "", true},
        BackgroundCase{"CleanButtonFingerOn", 4, 1, false, false, false, true, 1, 40, "", "CaptureImage FingerPresence",
                       true},
        BackgroundCase{"CleanButtonEmpty", 4, 1, false, false, false, true, 1, 10, "",
                       "CaptureImage FingerPresence SetCleanImage", true},
        // A presence that could not be read is no empty platen.
        BackgroundCase{"PresenceUnreadable", 4, 1, false, false, false, true, 1, 0, "FingerPresence",
                       "CaptureImage FingerPresence", true},
        BackgroundCase{"CaptureFails", 4, 1, false, false, false, true, 1, 0, "CaptureImage", "CaptureImage", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::acquisition::testing
