// The device and acquisition calls over a recording acquisition library:
// the status mapping, the brackets, the busy flag against calls from inside
// a grab, the pending exit from auto-detection, the grabbed image as the
// current image, and the scanner records re-laid for the SDK's callers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_acquisition.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk::test {
namespace {

// The record handed to SDK callers has a fixed binary layout of 68 bytes. Any change to a field's
// size or order stops the build here.
static_assert(sizeof(QorviDeviceInfo) == 68);
static_assert(offsetof(QorviDeviceInfo, width) == 4 && offsetof(QorviDeviceInfo, status) == 16);
static_assert(offsetof(QorviDeviceInfo, serial) == 20 && offsetof(QorviDeviceInfo, model) == 36);
static_assert(offsetof(QorviDeviceInfo, type) == 52 && offsetof(QorviDeviceInfo, label) == 56);

// Each test runs in a session over FakeAcquisition. The fake records each library call by name,
// answers with scripted statuses, images and records, and Log() joins the calls with spaces, as
// the expected strings show.
struct DeviceCalls : SdkSession {
  FakeAcquisition& fake = FakeAcquisition::Install();

  // The language lives outside the session.
  void SetUp() override {
    SdkSession::SetUp();
    // With English set, grabs log language(1); the first grab test sets 0 itself and logs
    // language(0).
    Qorvi_SetLanguage(QORVI_LANGUAGE_ENGLISH);
  }
  void TearDown() override {
    // Restores the automatic language, because the setting outlives the session and would reach
    // the next test.
    Qorvi_SetLanguage(QORVI_LANGUAGE_AUTOMATIC);
    SdkSession::TearDown();
  }

  // A scripted grab image whose pixels tell their row.
  void RowImage(int width, int height) {
    fake.grabImage = GreyImage(width, height, 0);
    for (int y = 0; y < height; ++y) {
      // Pixel value is 4y, plus 1 in column 0. In a 6 × 4 image, row 3 holds 12 and its column 0
      // holds 13, so any pixel shows where it came from.
      for (int x = 0; x < width; ++x) fake.grabImage.pixels[size_t(y) * width + x] = uint8_t(y * 4 + (x == 0));
    }
  }
};

TEST(StatusMapping, AcquisitionStatusesReachTheCaller) {
  struct Case {
    int acquisition, device, grab;
  };
  // Device statuses add 100 to any nonzero status, for example 12 → 112 and 112 → 212. Grab
  // statuses do the same except 1 and 2, which become the cancelled and time-out codes that the
  // grab-status test checks.
  const Case cases[] = {{0, 0, 0},      {1, 101, 16},   {2, 102, 3},    {12, 112, 112},
                        {14, 114, 114}, {18, 118, 118}, {24, 124, 124}, {112, 212, 212}};
  for (const Case& c : cases) {
    EXPECT_EQ(Acquisition_Status(c.acquisition), c.device) << c.acquisition;
    EXPECT_EQ(Acquisition_GrabStatus(c.acquisition), c.grab) << c.acquisition;
  }
}

TEST_F(DeviceCalls, AGrabHandsTheSessionToTheLibraryAndLeavesTheCurrentImage) {
  RowImage(40, 30);
  ASSERT_EQ(Qorvi_SetLanguage(0), QORVI_OK);
  int busyDuringGrab = -1;
  // Records the busy flag as seen from inside the grab.
  fake.duringGrab = [&] { busyDuringGrab = Sdk_State().scannerBusy; };
  float quality = 0.0f;
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomatic(&quality, 35, 6.0f, 0.5f), QORVI_OK);
  // Times go to the library in tenths of a second: 6.0 s → 60 and 0.5 s → 5. Mode 6 is the mute
  // grab, and 35 is the presence threshold.
  EXPECT_EQ(fake.Log(), "init language(0) grab(6,35,-1,-1,0,5,60) release");
  // The library gets the session's own context and parameters, so the grab writes its image
  // straight into the current image.
  EXPECT_EQ(fake.context, reinterpret_cast<QorviscanWorkContext*>(&Sdk_State().current));
  EXPECT_EQ(fake.params, reinterpret_cast<const QorviscanAnalysisParams*>(&Sdk_State().params));
  EXPECT_EQ(busyDuringGrab, 1);
  EXPECT_EQ(Sdk_State().scannerBusy, 0);
  // The fake's quality reaches the caller unchanged.
  EXPECT_EQ(quality, 0.75f);
  const analysis::FingerWorkContext& c = Sdk_State().current;
  EXPECT_EQ(c.imageValid, 1u);
  EXPECT_EQ(c.width, 40);
  // Rotation is off, so the first pixel is still row 0, column 0, which holds 1.
  EXPECT_EQ(c.image[0], 1) << "not turned";
  // The image is the current image of the other calls.
  NewBuffer out;
  int dpi = 0;
  ASSERT_EQ(Qorvi_Fing_SaveToMemory(&out, QORVI_KIND_500, &dpi), QORVI_OK);
  EXPECT_EQ(out->width, 40);
  EXPECT_EQ(out->height, 30);
}

TEST_F(DeviceCalls, EveryGrabExportAsksForItsMode) {
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* logged;
  };
  int parent = 0;
  const GrabCallback none = nullptr;
  // Modes are 4 for automatic and callback grabs, 5 for supervised ones and 6 for the mute grab.
  // Only the call given &parent logs 1 in the fifth place. A presence of 65536 + 30 reaches the
  // library as 30.
  const Case cases[] = {
      {"automatic", [&] { return Qorvi_Fing_AcquireAutomatic(&parent, 10, 20, nullptr, 40, 8.0f, 1.5f); },
       "grab(4,40,10,20,1,15,80)"},
      {"supervised", [&] { return Qorvi_Fing_AcquireSupervised(nullptr, -1, 5, nullptr); }, "grab(5,0,-1,5,0,0,0)"},
      {"callback", [&] { return Qorvi_Fing_CallBackAcquireAutomatic(nullptr, 65536 + 30, 3.0f, 0.5f, none); },
       "callbackGrab(4,30,5,30)"},
      {"callback supervised", [&] { return Qorvi_Fing_CallBackAcquireSupervised(nullptr, none); },
       "callbackGrab(5,0,0,0)"},
      {"mute", [&] { return Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 2.0f, 0.3f); }, "grab(6,20,-1,-1,0,3,20)"}};
  for (const Case& c : cases) {
    fake.calls.clear();
    EXPECT_EQ(c.call(), QORVI_OK) << c.name;
    EXPECT_EQ(fake.Log(), std::string("init language(1) ") + c.logged + " release") << c.name;
  }
}

TEST_F(DeviceCalls, GrabStatusesAndTheImageOfAFailedGrab) {
  struct Case {
    int acquisition, status;
  };
  // Each failed grab leaves no current image, clears the busy flag and still ends with a release.
  for (const Case& c : {Case{1, QORVI_CANCELLED}, Case{2, QORVI_TIMEOUT}, Case{14, 114}, Case{13, 113}}) {
    fake.statuses["grab"] = c.acquisition;
    EXPECT_EQ(Qorvi_Fing_AcquireAutomatic(nullptr, -1, -1, nullptr, 40, 5.0f, 0.5f), c.status) << c.acquisition;
    EXPECT_EQ(Sdk_State().current.imageValid, 0u);
    EXPECT_EQ(Sdk_State().scannerBusy, 0);
    EXPECT_EQ(fake.calls.back(), "release");
  }
  fake.calls.clear();
  fake.statuses = {{"init", 10}};
  // A failing init returns 110, and the bracket still releases.
  EXPECT_EQ(Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 5.0f, 0.5f), 110);
  EXPECT_EQ(fake.Log(), "init release") << "a failed start releases";
}

TEST_F(DeviceCalls, DeviceCallsFromInsideAGrabFindTheScannerBusy) {
  std::vector<int> inside;
  fake.duringGrab = [&] {
    uint8_t percent = 0;
    int count = 0;
    QorviDeviceInfo info;
    // Every call here must find the scanner busy. CheckExitAutodetection is the exception: it must
    // return OK, which the ternary maps to the expected busy status.
    inside = {Qorvi_Dev_Enumerate(&count),
              Qorvi_Dev_GetNext(&info),
              Qorvi_Dev_GetActive(&info),
              Qorvi_Dev_SetActive(0),
              Qorvi_Dev_Presence(&percent),
              Qorvi_Dev_Resume(),
              Qorvi_Dev_Standby(),
              Qorvi_Dev_EnterAutoDetection(),
              Qorvi_Dev_ExitAutoDetection(),
              Qorvi_Dev_SetAcquisitionDPI(500),
              Qorvi_Dev_SetAcquisitionTarget(1),
              Qorvi_Dev_SetFakeDetection(1, 0),
              Qorvi_Dev_ActivateCleaning(1, 0),
              Qorvi_Dev_EnlightIndicationLed(48),
              Qorvi_Fing_EnableAcquisitionRollMode(1, 0),
              Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 2.0f, 0.5f),
              CheckExitAutodetection() == QORVI_OK ? QORVI_SCANNER_BUSY : -1,
              Dev_GetRandom(nullptr, 0)};
  };
  fake.calls.clear();
  ASSERT_EQ(Qorvi_Fing_CallBackAcquireAutomatic(nullptr, 20, 5.0f, 0.5f, nullptr), QORVI_OK);
  ASSERT_EQ(inside.size(), 18u);
  for (size_t i = 0; i < inside.size(); ++i) EXPECT_EQ(inside[i], QORVI_SCANNER_BUSY) << i;
  // The log shows that none of the calls made inside the grab reached the library.
  EXPECT_EQ(fake.Log(), "init language(1) callbackGrab(4,20,5,50) release") << "nothing reached the library";
}

// The callback the library calls for a frame: it tries the scanner too.
int gInsideCallback = -1;
// Handed to the library as the frame callback; it calls back into the SDK during the grab.
int TryTheScanner(int, int, uint8_t*, uint16_t, uint16_t) {
  int count = 0;
  gInsideCallback = Qorvi_Dev_Enumerate(&count);
  return 0;
}

TEST_F(DeviceCalls, TheCallbackReachesTheLibraryUnchanged) {
  gInsideCallback = -1;
  ASSERT_EQ(Qorvi_Fing_CallBackAcquireSupervised(nullptr, TryTheScanner), QORVI_OK);
  // The callback runs while the busy flag is set, so its enumerate is refused.
  EXPECT_EQ(gInsideCallback, QORVI_SCANNER_BUSY);
}

TEST_F(DeviceCalls, APendingExitIsDiscardedByGrabsAndPerformedByTheList) {
  // Asking to exit only sets a pending flag and makes no library call.
  ASSERT_EQ(Qorvi_Dev_ExitAutoDetection(), QORVI_OK);
  EXPECT_TRUE(fake.calls.empty()) << "only asked for";
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 2.0f, 0.5f), QORVI_OK);
  // A grab clears the pending flag without running the exit.
  EXPECT_EQ(fake.Log(), "init language(1) grab(6,20,-1,-1,0,5,20) release");
  EXPECT_EQ(Sdk_State().autoDetectionExitPending, 0);

  ASSERT_EQ(Qorvi_Dev_ExitAutoDetection(), QORVI_OK);
  fake.calls.clear();
  int count = 0;
  ASSERT_EQ(Qorvi_Dev_Enumerate(&count), QORVI_OK);
  // Enumerate runs the pending exit first: a config with the second setting 2, an LED reset, then
  // release, and only then the list.
  EXPECT_EQ(fake.Log(), "init config(-1,2,2,2) leds(0000000000) release enumerate");
  EXPECT_EQ(count, 1);

  // A failing exit does not stop the call.
  ASSERT_EQ(Qorvi_Dev_ExitAutoDetection(), QORVI_OK);
  fake.calls.clear();
  fake.statuses["config"] = 13;
  ASSERT_EQ(Qorvi_Dev_SetActive(905), QORVI_OK);
  // With the config refused, no LED call follows, and setActive still runs and succeeds.
  EXPECT_EQ(fake.Log(), "init config(-1,2,2,2) release setActive(905)");
}

TEST_F(DeviceCalls, EnterAutoDetectionLeavesTheScannerLit) {
  ASSERT_EQ(Qorvi_Dev_ExitAutoDetection(), QORVI_OK);
  ASSERT_EQ(Qorvi_Dev_EnterAutoDetection(), QORVI_OK);
  // Entering sets the second setting to 1 and releases nothing, so the channel stays open for
  // detection.
  EXPECT_EQ(fake.Log(), "init config(-1,1,2,2)") << "no release; the pending exit is discarded";
  EXPECT_EQ(Sdk_State().autoDetectionExitPending, 0);
  fake.statuses["config"] = 12;
  // A refused enter returns its status plus 100.
  EXPECT_EQ(Qorvi_Dev_EnterAutoDetection(), 112);
}

struct BracketCase {
  const char* name;
  std::map<std::string, int> statuses;
  const char* logged;
  int status;
};

// GoogleTest names every case by printing its parameter; without this it
// would print the struct's bytes, padding included.
void PrintTo(const BracketCase& c, std::ostream* os) { *os << c.name; }

// Runs ConfigurationInABracket once for each BracketCase, with the DeviceCalls fixture around it.
class Brackets : public DeviceCalls, public ::testing::WithParamInterface<BracketCase> {};

TEST_P(Brackets, ConfigurationInABracket) {
  const BracketCase& c = GetParam();
  fake.statuses = c.statuses;
  // HALF logs as 2 and ON as 1; the null settings log as −1, meaning unchanged.
  uint8_t preview = QORVI_PREVIEW_HALF, light = QORVI_SWITCH_ON;
  // A refused config outranks a failed release (113 rather than 110). A failed init skips the
  // config but still releases.
  EXPECT_EQ(Qorvi_Dev_SetConfig(&preview, &light, nullptr, nullptr), c.status) << c.name;
  EXPECT_EQ(fake.Log(), c.logged) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Brackets,
    ::testing::Values(BracketCase{"all well", {}, "init config(2,1,-1,-1) release", 0},
                      BracketCase{"no start", {{"init", 12}}, "init release", 112},
                      BracketCase{"refused", {{"config", 13}, {"release", 10}}, "init config(2,1,-1,-1) release", 113},
                      BracketCase{"release fails", {{"release", 10}}, "init config(2,1,-1,-1) release", 110}));

TEST_F(DeviceCalls, ConfigurationReadsAndSessionOnlyChecks) {
  // With all outputs null, the library is still asked, and the log shows zeros for the absent
  // pointers.
  ASSERT_EQ(Qorvi_Dev_GetConfig(nullptr, nullptr, nullptr, nullptr), QORVI_OK) << "all null";
  EXPECT_EQ(fake.Log(), "init getConfig(0,0,0,0) release");
  // Sets the flag by hand to show which calls skip the busy check.
  Sdk_State().scannerBusy = 1;
  uint8_t light = 0;
  EXPECT_EQ(Qorvi_Dev_GetConfig(nullptr, &light, nullptr, nullptr), QORVI_OK) << "no busy check";
  EXPECT_EQ(light, 1);
  const uint8_t colours[QORVI_LED_FINGERS] = {1};
  fake.statuses["leds"] = 112;
  // The LED status comes back exactly as the library gave it, without the 100 offset.
  EXPECT_EQ(Qorvi_Dev_SetFingerprintLedColor(colours), 112) << "unchanged";
  int target = 0;
  EXPECT_EQ(Qorvi_H_VEYRA_GetAcquisitionTarget(&target), QORVI_OK);
  EXPECT_EQ(target, 1);
  EXPECT_EQ(Qorvi_H_VEYRA_GetAcquisitionTarget(nullptr), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Dev_ForceScannerConnection(), QORVI_OK);
  // Clears the flag set above so later calls are not refused.
  Sdk_State().scannerBusy = 0;
}

TEST_F(DeviceCalls, ScannerRecordsAreCopiedFieldByField) {
  auto* bytes = reinterpret_cast<uint8_t*>(&fake.device);
  // Byte i of the fake record holds 0x80 + i, so every byte of the result shows which source
  // offset it came from.
  for (size_t i = 0; i < sizeof fake.device; ++i) bytes[i] = uint8_t(0x80 + i);
  QorviDeviceInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(Qorvi_Dev_GetNext(&info), QORVI_OK);
  const auto* b = reinterpret_cast<const uint8_t*>(&info);
  // Source bytes 0..3 read as a little-endian id.
  EXPECT_EQ(info.scannerId, int32_t(0x83828180));
  EXPECT_EQ(info.width, 0x8584) << "zero-extended";
  EXPECT_EQ(info.height, 0x8786);
  EXPECT_EQ(info.resolution, 0x8988);
  EXPECT_EQ(info.status, 0x8B8A);
  // Source offsets show a different layout: serial from 12, label from 44, model from 28, type
  // from 56.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[20 + i], 0x80 + 12 + i) << "serial";
  for (int i = 0; i < 15; ++i) EXPECT_EQ(b[36 + i], 0x80 + 28 + i) << "model";
  // Only 15 model bytes are copied, so the SDK's model field always ends in a zero byte.
  EXPECT_EQ(b[51], 0) << "the model name ends within its field";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[52 + i], 0x80 + 56 + i) << "type bytes";
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[56 + i], 0x80 + 44 + i) << "label";
  // GetNext makes no init or release around its call.
  EXPECT_EQ(fake.Log(), "next");

  fake.calls.clear();
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(Qorvi_Dev_GetActive(&info), QORVI_OK);
  EXPECT_EQ(fake.Log(), "init active release");
  EXPECT_EQ(info.height, 0x8786);

  fake.calls.clear();
  fake.statuses = {{"active", 24}};
  std::memset(&info, 0xEE, sizeof info);
  EXPECT_EQ(Qorvi_Dev_GetActive(&info), 124);
  EXPECT_EQ(fake.Log(), "init active release") << "a failure releases first";
  // After a failure the record is zeroed, so no stale 0xEE bytes remain.
  EXPECT_EQ(info.scannerId, 0) << "zeroed";
  fake.statuses = {{"next", 24}};
  // Status 24 from next reaches the caller as 124, the end of the list.
  EXPECT_EQ(Qorvi_Dev_GetNext(&info), 124) << "the end of the list";
  EXPECT_EQ(Qorvi_Dev_GetNext(nullptr), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Dev_GetActive(nullptr), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Dev_Enumerate(nullptr), QORVI_INVALID_PARAMETER);
}

TEST_F(DeviceCalls, PresenceWithSwitch3OffAndTheScannerBusy) {
  int busy = -1;
  // The hook checks the busy flag at the moment presence reaches the library.
  fake.hook = [&](const std::string& name) {
    if (name == "presence") busy = Sdk_State().scannerBusy;
  };
  uint8_t percent = 0;
  ASSERT_EQ(Qorvi_Dev_Presence(&percent), QORVI_OK);
  EXPECT_EQ(percent, 42);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(Sdk_State().scannerBusy, 0);
  // Presence sets the fourth setting to 2 before the call and back to 1 after, with no init or
  // release.
  EXPECT_EQ(fake.Log(), "config(-1,-1,-1,2) presence config(-1,-1,-1,1)") << "no bracket: the channel stays open";
  fake.calls.clear();
  fake.statuses = {{"presence", 12}};
  EXPECT_EQ(Qorvi_Dev_Presence(&percent), 112);
  // The fourth setting is restored even when presence fails.
  EXPECT_EQ(fake.Log(), "config(-1,-1,-1,2) presence config(-1,-1,-1,1)") << "switch 3 comes back on";
  EXPECT_EQ(Qorvi_Dev_Presence(nullptr), QORVI_INVALID_PARAMETER);
}

TEST_F(DeviceCalls, StandbyLetsTheScannerGoOnFailure) {
  ASSERT_EQ(Qorvi_Dev_Resume(), QORVI_OK);
  ASSERT_EQ(Qorvi_Dev_Standby(), QORVI_OK);
  EXPECT_EQ(fake.Log(), "init resume release init standby release");
  fake.calls.clear();
  fake.statuses = {{"standby", 12}};
  EXPECT_EQ(Qorvi_Dev_Standby(), 112);
  // A failed standby unloads the library instead of releasing it.
  EXPECT_EQ(fake.Log(), "init standby unload");
}

TEST_F(DeviceCalls, SettingsPassedOnAndTheirStatuses) {
  EXPECT_EQ(Qorvi_Dev_SetAcquisitionDPI(1000), QORVI_OK);
  // 1000 dpi makes no library call at all.
  EXPECT_TRUE(fake.calls.empty()) << "1000 changes nothing";
  fake.statuses = {{"dpi", 18}, {"clean", 124}, {"enlight", 18}, {"roll", 24}, {"fake", 0}};
  EXPECT_EQ(Qorvi_Dev_SetAcquisitionDPI(569), 18) << "unchanged";
  EXPECT_EQ(Qorvi_Dev_ActivateCleaning(1, 1), 124) << "unchanged";
  EXPECT_EQ(Qorvi_Dev_EnlightIndicationLed(1008), 18) << "unchanged";
  // Any refusal of roll mode becomes PROCESSING_FAILED, whatever status the library gave.
  EXPECT_EQ(Qorvi_Fing_EnableAcquisitionRollMode(1, 7), QORVI_PROCESSING_FAILED) << "any refusal";
  // 256 reaches the library as 1, so it is treated as on. Its low byte alone would have been 0.
  EXPECT_EQ(Qorvi_Dev_SetFakeDetection(256, 3), QORVI_OK);
  EXPECT_EQ(Qorvi_Dev_SetAcquisitionTarget(2), QORVI_OK);
  EXPECT_EQ(fake.Log(), "dpi(569) clean(1,1) enlight(1008) roll(1,7) fake(1,3) setTarget(2)");
  // 57 becomes 0.57: quality on a 0..100 scale maps to 0..1.
  EXPECT_FLOAT_EQ(Qorvi_H_NormalizeQuality(57), 0.57f);
}

TEST_F(DeviceCalls, TheRotationTurnsGrabbedImagesButNotFastOnes) {
  RowImage(6, 4);
  ASSERT_EQ(Qorvi_Dev_SetAcquisitionRotation(2), QORVI_OK);
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 2.0f, 0.5f), QORVI_OK);
  const analysis::FingerWorkContext& c = Sdk_State().current;
  // Turned 180 degrees, the first pixel comes from row 3, column 5, which holds 12.
  EXPECT_EQ(c.image[0], 3 * 4) << "turned by 180 degrees";
  // The last pixel comes from row 0, column 0, which holds 1.
  EXPECT_EQ(c.image[6 * 4 - 1], 1);

  std::vector<uint8_t> image(QORVI_MAX_IMAGE_BYTES, 0xEE);
  int width = 0, height = 0;
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomaticFast(image.data(), &width, &height, nullptr, 20, 2.0f, 0.5f), QORVI_OK);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(height, 4);
  // The fast grab ignores the rotation: output row y is source row 3 − y with columns kept in
  // order.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(image[size_t(y) * 6 + 1], (3 - y) * 4) << "rows reversed, not turned";
  // Exactly 6 × 4 bytes are written, and the byte after them keeps its fill.
  EXPECT_EQ(image[24], 0xEE);
  // A fast grab leaves no current image, so a later save has nothing to export.
  EXPECT_EQ(c.imageValid, 0u) << "not the current image";
  EXPECT_EQ(c.fromAcquisition, 0u);
  NewBuffer out;
  EXPECT_EQ(Qorvi_Fing_SaveToMemory(&out, QORVI_KIND_500, nullptr), QORVI_NO_IMAGE);
  EXPECT_EQ(Qorvi_Fing_MuteAcquireAutomaticFast(nullptr, &width, &height, nullptr, 20, 2.0f, 0.5f),
            QORVI_INVALID_PARAMETER);
}

TEST_F(DeviceCalls, TheAuthenticatorsGrabAndRandomBytes) {
  RowImage(6, 4);
  int quality100 = 0;
  ASSERT_EQ(Dev_GrabForApplication(7, "door", 30, 6, &quality100), QORVI_OK);
  EXPECT_EQ(fake.Log(), "init language(1) simpleGrab(7,30,6) release");
  EXPECT_EQ(fake.appName, "door");
  // The fake's quality of 0.75 comes back as 75 on the 0..100 scale.
  EXPECT_EQ(quality100, 75);
  EXPECT_EQ(Sdk_State().current.imageValid, 1u);
  fake.statuses = {{"simpleGrab", 2}};
  // A simple grab's status 2 maps to the time-out code, the same as for other grabs.
  EXPECT_EQ(Dev_GrabForApplication(7, nullptr, 30, 6, &quality100), QORVI_TIMEOUT);

  fake.calls.clear();
  fake.statuses = {{"random", 18}};
  uint8_t bytes[8];
  // Random bytes return the library's status unchanged, while a failed init still gains 100.
  EXPECT_EQ(Dev_GetRandom(bytes, 8), 18) << "unchanged";
  EXPECT_EQ(fake.Log(), "init random(8) release");
  fake.statuses = {{"init", 12}};
  EXPECT_EQ(Dev_GetRandom(bytes, 8), 112);

  // Ending the session removes the context a grab would write into.
  Qorvi_End();
  EXPECT_EQ(Dev_GrabForApplication(7, "door", 30, 6, &quality100), QORVI_NOT_INITIALISED)
      << "no session, no context to grab into";
}

TEST(DeviceCallsWithoutSession, Return20) {
  FakeAcquisition& fake = FakeAcquisition::Install();
  uint8_t value = 0;
  int count = 0;
  QorviDeviceInfo info;
  const int statuses[] = {Qorvi_Fing_AcquireAutomatic(nullptr, 0, 0, nullptr, 20, 5.0f, 0.5f),
                          Qorvi_Fing_MuteAcquireAutomatic(nullptr, 20, 5.0f, 0.5f),
                          Qorvi_Fing_CallBackAcquireSupervised(nullptr, nullptr),
                          Qorvi_Fing_EnableAcquisitionRollMode(1, 0),
                          Qorvi_Dev_Enumerate(&count),
                          Qorvi_Dev_GetNext(&info),
                          Qorvi_Dev_SetConfig(nullptr, &value, nullptr, nullptr),
                          Qorvi_Dev_Presence(&value),
                          Qorvi_Dev_Standby(),
                          Qorvi_Dev_SetAcquisitionDPI(1000),
                          Qorvi_Dev_SetFingerprintLedColor(&value),
                          Qorvi_Dev_ExitAutoDetection(),
                          Qorvi_Dev_ForceScannerConnection()};
  // Every call reports NOT_INITIALISED, and nothing reaches the fake.
  for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(statuses[i], QORVI_NOT_INITIALISED) << i;
  EXPECT_TRUE(fake.calls.empty());
  // Clears the acquisition port once the test is done.
  Acquisition_SetPort(nullptr);
}

}  // namespace
}  // namespace tg::sdk::test
