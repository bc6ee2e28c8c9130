// The lazy scanner channel: the scanner chosen in the driver, opens that
// reuse an open channel, the reopen after a driver error, closing, ending
// the session, and the grab dialog's timer bracket.
#include <gtest/gtest.h>

#include "fake_driver.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

struct Channel : ::testing::Test {
  platform::FakeClock clock{5000};
  FakeDriver driver{&clock};
  LibraryState lib{driver, clock};
};

struct SelectionCase {
  int scannerId;
  const char* calls;  // at the open, after the binding's own session start
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// the padding after scannerId included.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.scannerId; }

class ChannelSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ChannelSelection, TheChosenScannerIsSelectedAtTheOpen) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  LibraryState lib(driver, clock);
  lib.channel.activeScannerId = GetParam().scannerId;
  ASSERT_EQ(BindScanner(lib), QORVISCAN_OK);
  const size_t mark = driver.calls.size();
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(mark), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(Ids, ChannelSelection,
                         ::testing::Values(SelectionCase{905, "SetBlobEx(5,5) Init OpenChannel"},
                                           SelectionCase{900, "SetBlobEx(0,5) Init OpenChannel"},
                                           SelectionCase{899, "SetBlob(899) Init OpenChannel"},
                                           SelectionCase{0, "SetBlob(0) Init OpenChannel"},
                                           // The driver's default device, without a new session.
                                           SelectionCase{kNoScanner, "OpenChannel"}));

TEST_F(Channel, AnOpenChannelIsReusedAndClosedOnce) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("OpenChannel"), 1);
  EXPECT_EQ(CloseScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(CloseScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("CloseStandbyChannel"), 1);
  EXPECT_FALSE(lib.channel.channelOpen);
}

TEST_F(Channel, ARecordedErrorMakesTheNextOpenCloseAndReopen) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  RecordDriverError(lib, 103);
  const size_t mark = driver.calls.size();
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(mark), "CloseStandbyChannel OpenChannel");
  EXPECT_EQ(lib.channel.recordedError, 0);
}

TEST_F(Channel, ErrorsSeenWithTheChannelClosedAreNotKept) {
  ASSERT_EQ(BindScanner(lib), QORVISCAN_OK);
  RecordDriverError(lib, 109);
  EXPECT_EQ(lib.channel.recordedError, 0);
}

TEST_F(Channel, ADriverErrorInOneOperationReopensInTheNext) {
  // The switch write fails; the configuration call leaves the channel open.
  driver.FailOn("SensorConfiguration", 108, 0, 1);
  uint8_t light = QORVISCAN_SWITCH_ON;
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_START_FAILED);
  EXPECT_EQ(lib.channel.recordedError, 108);
  const size_t mark = driver.calls.size();
  uint8_t mode = 0;
  ASSERT_EQ(GetVantyConfig(lib, &mode, nullptr, nullptr, nullptr), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(mark), "CloseStandbyChannel OpenChannel");
}

TEST_F(Channel, FailingOpensGive12AndLeaveTheChannelClosed) {
  driver.FailOn("OpenChannel", 118, 0, 1);
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_FALSE(lib.channel.channelOpen);
  lib.channel.activeScannerId = 901;
  driver.FailOn("Init", 10005, 0, 1);
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(driver.Count("OpenChannel"), 1);  // no open after a failed session start
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
}

// A driver session that does not start (the driver ran out of memory, say)
// binds nothing: the open fails, and the next one starts the session again
// instead of opening a channel of a driver that was never started.
TEST_F(Channel, ASessionThatDoesNotStartIsStartedAgainByTheNextOpen) {
  driver.FailOn("Init", -3, 0, 1);
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_FALSE(lib.channel.bound);
  EXPECT_EQ(driver.Count("OpenChannel"), 0);
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("Init"), 2);
  EXPECT_EQ(driver.loads, 1) << "the resolution is kept";
}

TEST_F(Channel, CloseWithoutCloseChannelEntryGives10) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  lib.driver.CloseChannel = nullptr;
  EXPECT_EQ(CloseScannerChannel(lib), QORVISCAN_DRIVER_UNAVAILABLE);
  EXPECT_FALSE(lib.channel.channelOpen);
  EXPECT_EQ(driver.Count("CloseStandbyChannel"), 0);
}

TEST_F(Channel, CloseReturnsTheDriversStatus) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  driver.FailOn("CloseStandbyChannel", 110);
  EXPECT_EQ(CloseScannerChannel(lib), 110);
  EXPECT_FALSE(lib.channel.channelOpen);
}

TEST_F(Channel, UnbindEndsTheSessionAndKeepsTheDriver) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  ASSERT_EQ(UnbindScanner(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.CallsFrom(driver.calls.size() - 2), "CloseStandbyChannel End");
  EXPECT_FALSE(lib.channel.bound);
  EXPECT_EQ(UnbindScanner(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.Count("End"), 1);
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  EXPECT_EQ(driver.loads, 1);
  EXPECT_EQ(driver.Count("Init"), 2);
}

TEST_F(Channel, TheSlapScannerCannotBeBoundWithoutItsLibraries) {
  lib.channel.activeScannerId = kSlapScannerId;
  EXPECT_EQ(OpenScannerChannel(lib), QORVISCAN_CHANNEL_FAILED);
  EXPECT_EQ(driver.loads, 0);
}

struct RecordingTimer final : GrabTimer {
  std::string log;
  void Kill() override { log += "kill "; }
  void Set(uint32_t ms) override { log += "set" + std::to_string(ms) + " "; }
};

TEST_F(Channel, TheDialogTimerStopsAndStartsWithParallelCapture) {
  RecordingTimer timer;
  lib.timer = &timer;
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  const uint64_t before = clock.NowMs();
  StopGrabTimer(lib);
  EXPECT_EQ(clock.NowMs() - before, kTimerStopPauseMs);
  StartGrabTimer(lib);
  EXPECT_EQ(timer.log, "kill set80 ");
  EXPECT_TRUE(lib.channel.timerRunning);
  EXPECT_EQ(driver.CallsFrom(driver.calls.size() - 2), "EnableParallelism(0) EnableParallelism(1)");
  EXPECT_EQ(clock.NowMs() - before, kTimerStopPauseMs + kTimerStartPauseMs);
}

}  // namespace
}  // namespace tg::acquisition::testing
