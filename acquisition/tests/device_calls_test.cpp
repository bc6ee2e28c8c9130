// The device operations of the exports: the output resolution, the last
// image again, random bytes drawn in whole challenges, the presence reading
// on an open channel, resume, standby and the clean-on-start request.
#include <gtest/gtest.h>

#include <vector>

#include "fake_driver.hpp"
#include "fake_slap.hpp"
#include "tg/acquisition/device_calls.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

struct DeviceCalls : ::testing::Test {
  platform::FakeClock clock{5000};
  FakeDriver driver{&clock};
  LibraryState lib{driver, clock};
  FakeSlap slap;

  void UseSlapScanner() {
    lib.slap = &slap;
    lib.channel.activeScannerId = kSlapScannerId;
  }
};

struct DpiCase {
  const char* name;
  const char* failing;  // driver entry that fails (or is missing)
  bool missing;
  int status;
  int outputDpi;
  bool channelOpen;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.name; }

class AcquisitionDpi : public DeviceCalls, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(AcquisitionDpi, SetsTheNextAcquisitionsResolutionOr500) {
  const DpiCase& c = GetParam();
  lib.channel.outputDpi = 1000;
  if (c.failing && c.missing) driver.Remove(c.failing);
  if (c.failing && !c.missing) driver.FailOn(c.failing, -1);
  EXPECT_EQ(SetAcquisitionDpi(lib, 1000), c.status) << c.name;
  EXPECT_EQ(lib.channel.outputDpi, c.outputDpi) << c.name;
  EXPECT_EQ(lib.channel.channelOpen, c.channelOpen) << "the channel stays open for the caller's release";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcquisitionDpi,
    ::testing::Values(DpiCase{"accepted", nullptr, false, QORVISCAN_OK, 1000, true},
                      DpiCase{"no SetOutputDPI", "SetOutputDPI", true, QORVISCAN_FUNCTION_MISSING, 500, true},
                      DpiCase{"refused", "SetOutputDPI", false, QORVISCAN_INVALID_ARGUMENT, 500, true},
                      DpiCase{"no channel", "OpenChannel", false, QORVISCAN_CHANNEL_FAILED, 500, false}));

TEST_F(DeviceCalls, ARefusedResolutionIsRecordedForTheNextOpen) {
  driver.FailOn("SetOutputDPI", -1, 0, 1);
  ASSERT_EQ(SetAcquisitionDpi(lib, 569), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(lib.channel.recordedError, -1);
}

struct LastImageCase {
  int driverStatus;  // 0: delivered; -2: entry missing
  int status;
};

class LastImage : public DeviceCalls, public ::testing::WithParamInterface<LastImageCase> {};

TEST_P(LastImage, DriverStatusesBecomeTheLibrarys) {
  const LastImageCase& c = GetParam();
  if (c.driverStatus == -2) driver.Remove("GetLastImageNormal");
  if (c.driverStatus > 0) driver.FailOn("GetLastImageNormal", c.driverStatus);
  std::vector<uint8_t> buffer(QORVISCAN_MAX_IMAGE_BYTES);
  int width = 0, height = 0;
  EXPECT_EQ(GetLastImageNormal(lib, buffer.data(), &width, &height, 1000), c.status) << c.driverStatus;
  EXPECT_FALSE(lib.channel.channelOpen) << "closed again";
  if (c.status == QORVISCAN_OK) {
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(driver.calls.back(), "CloseStandbyChannel");
    EXPECT_EQ(driver.Count("GetLastImageNormal"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, LastImage,
                         ::testing::Values(LastImageCase{0, QORVISCAN_OK},
                                           LastImageCase{103, QORVISCAN_LAST_IMAGE_UNAVAILABLE},
                                           LastImageCase{10014, QORVISCAN_NOT_SUPPORTED},
                                           LastImageCase{108, QORVISCAN_INVALID_ARGUMENT},
                                           LastImageCase{-2, QORVISCAN_FUNCTION_MISSING}));

TEST_F(DeviceCalls, LastImageArgumentsAndTheSlapScanner) {
  std::vector<uint8_t> buffer(16);
  int width = 0, height = 0;
  EXPECT_EQ(GetLastImageNormal(lib, nullptr, &width, &height, 500), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(GetLastImageNormal(lib, buffer.data(), nullptr, &height, 500), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_TRUE(driver.calls.empty());
  UseSlapScanner();
  EXPECT_EQ(GetLastImageNormal(lib, buffer.data(), &width, &height, 500), QORVISCAN_NOT_SUPPORTED);
}

// The driver gives random bytes 16 at a time only: a short request would
// come back as 0, 1, 2, ... and a long one with its tail unwritten.
TEST_F(DeviceCalls, RandomBytesComeInWholeChallenges) {
  std::vector<uint8_t> bytes(41, 0);
  ASSERT_EQ(GetRandom(lib, bytes.data(), 40), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("RandomString"), 3);
  for (const std::string& call : driver.calls) {
    if (call.rfind("RandomString", 0) == 0) {
      EXPECT_EQ(call, "RandomString(16)");
    }
  }
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bytes[size_t(i)], uint8_t(0xA0 + i)) << i;
  EXPECT_EQ(bytes[40], 0) << "nothing past the length";
  EXPECT_FALSE(lib.channel.channelOpen);

  std::vector<uint8_t> few(5, 0);
  ASSERT_EQ(GetRandom(lib, few.data(), 5), QORVISCAN_OK);
  EXPECT_EQ(few[0], uint8_t(0xA0 + 48)) << "the first bytes of a fourth challenge, not 0-4";
}

TEST_F(DeviceCalls, RandomBytesRefusals) {
  uint8_t bytes[16];
  EXPECT_EQ(GetRandom(lib, nullptr, 16), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(GetRandom(lib, bytes, 0), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(GetRandom(lib, bytes, -3), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_TRUE(driver.calls.empty());
  driver.FailOn("RandomString", 101, 1, 1);
  EXPECT_EQ(GetRandom(lib, bytes, 16), QORVISCAN_OK);
  std::vector<uint8_t> more(32);
  EXPECT_EQ(GetRandom(lib, more.data(), 32), QORVISCAN_INVALID_ARGUMENT) << "a failing second challenge";
  EXPECT_FALSE(lib.channel.channelOpen);
  UseSlapScanner();
  EXPECT_EQ(GetRandom(lib, bytes, 16), QORVISCAN_NOT_SUPPORTED);
}

TEST_F(DeviceCalls, PresenceNeedsAnOpenChannelWithoutErrors) {
  uint8_t presence = 77;
  EXPECT_EQ(GetPresence(lib, &presence), QORVISCAN_CHANNEL_FAILED);
  EXPECT_TRUE(driver.calls.empty()) << "the presence reading does not open the channel";
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  RecordDriverError(lib, 103);
  EXPECT_EQ(GetPresence(lib, &presence), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(presence, 77);
  EXPECT_EQ(GetPresence(lib, nullptr), QORVISCAN_INVALID_ARGUMENT);
}

struct PresenceCase {
  const char* failing;
  int status;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << (c.failing ? c.failing : "nothing") << " fails"; }

class Presence : public DeviceCalls, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(Presence, ReadsOneFrameAndLightsTheStatusLeds) {
  const PresenceCase& c = GetParam();
  driver.frames.push_back({GreyImage(500, 500, 255), 200, 0});
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  // Colours asked for earlier wait for the status change of a reading.
  const uint8_t colours[10] = {1};
  lib.leds.grabRunning = true;
  ASSERT_EQ(SetFingerprintLedColor(lib, colours), QORVISCAN_OK);
  lib.leds.grabRunning = false;
  if (c.failing) driver.FailOn(c.failing, 109);
  uint8_t presence = 0;
  EXPECT_EQ(GetPresence(lib, &presence), c.status);
  EXPECT_FALSE(lib.leds.grabRunning) << "cleared in every case";
  if (c.status == QORVISCAN_OK) {
    EXPECT_EQ(presence, 200 * 100 / 255);
    EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{0, 0x9000}));
  } else {
    EXPECT_EQ(lib.channel.recordedError, 109);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, Presence,
                         ::testing::Values(PresenceCase{nullptr, QORVISCAN_OK},
                                           PresenceCase{"CaptureImage", QORVISCAN_CAPTURE_FAILED},
                                           PresenceCase{"FingerPresence", QORVISCAN_START_FAILED}));

TEST_F(DeviceCalls, ResumeLeavesTheChannelOpenAndStandbySwitchesEverythingOff) {
  ASSERT_EQ(ResumeScanner(lib), QORVISCAN_OK);
  EXPECT_TRUE(lib.channel.channelOpen);
  ASSERT_EQ(SetSwitches(lib, QORVISCAN_SWITCH_ON, QORVISCAN_SWITCH_ON, QORVISCAN_SWITCH_ON), QORVISCAN_OK);
  const size_t mark = driver.calls.size();
  EXPECT_EQ(StandbyScanner(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(mark),
            "SensorConfiguration(50,2,0) SensorConfiguration(90,2,0) SensorConfiguration(90,2,32768) "
            "CloseStandbyChannel");
  EXPECT_FALSE(lib.channel.channelOpen);
  driver.FailOn("OpenChannel", 118);
  EXPECT_EQ(ResumeScanner(lib), QORVISCAN_CHANNEL_FAILED);
}

TEST_F(DeviceCalls, CleanOnStartArmsTheBackgroundRule) {
  ASSERT_EQ(CleanImageOnStart(lib, 1, 0), QORVISCAN_OK);
  EXPECT_TRUE(lib.channel.cleanArmed);
  EXPECT_TRUE(lib.channel.cleanRequested);
  EXPECT_FALSE(lib.channel.cleanButton);
  ASSERT_EQ(CleanImageOnStart(lib, 0, 5), QORVISCAN_OK);
  EXPECT_FALSE(lib.channel.cleanRequested);
  EXPECT_TRUE(lib.channel.cleanButton);
  UseSlapScanner();
  EXPECT_EQ(CleanImageOnStart(lib, 1, 1), QORVISCAN_NOT_SUPPORTED);
  EXPECT_TRUE(driver.calls.empty());
}

}  // namespace
}  // namespace tg::acquisition::testing
