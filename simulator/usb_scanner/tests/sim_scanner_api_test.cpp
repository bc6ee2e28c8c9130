// The SimScanner_* control functions, seen through a driver session on the
// process-wide simulated bus.
#include <gtest/gtest.h>

#include "sim_scanner.h"
#include "tg/platform/clock.hpp"
#include "tg/sim/sim_scanner_bus.hpp"
#include "tg/sim/sim_wire.hpp"
#include "tg/usb/scanner_count.hpp"
#include "tg/usb/session.hpp"
#include "zelkusb.h"

namespace tg::sim {
namespace {

class SimScannerApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SimScanner_Reset(), SIMSCANNER_OK);
    usb::Session_SetBackend(&SimScanner_Bus());
    usb::Session_SetClock(&clock_);
    ASSERT_EQ(ZELKUSB_Initialize(), ZELKUSB_OK);
    ASSERT_EQ(ZELKUSB_OpenDevice(&link_, nullptr), ZELKUSB_OK);
  }
  void TearDown() override {
    ZELKUSB_Finalize();
    usb::Session_SetBackend(nullptr);
    usb::Session_SetClock(nullptr);
  }
  platform::FakeClock clock_;
  UsbLink* link_ = nullptr;
};

TEST_F(SimScannerApi, FingerAndPresence) {
  uint8_t presence = 99;
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(presence, 0);
  ASSERT_EQ(SimScanner_SetFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(SimScanner_SetPresence(180), SIMSCANNER_OK);
  ASSERT_EQ(ZELKUSB_GetPresence(link_, &presence), ZELKUSB_OK);
  EXPECT_EQ(presence, 180);
  EXPECT_EQ(SimScanner_SetPresence(256), SIMSCANNER_ERR_ARGUMENT);
}

TEST_F(SimScannerApi, FaultsAndTheCommandLog) {
  uint64_t before = 0;
  ASSERT_EQ(SimScanner_CommandCount(&before), SIMSCANNER_OK);
  ASSERT_EQ(SimScanner_FailCommand(wire::kGetLedPanel, 9, 1), SIMSCANNER_OK);
  uint16_t word = 0;
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_OK);
  uint64_t after = 0;
  SimScanner_CommandCount(&after);
  EXPECT_EQ(after - before, 2u);
  int type = 0;
  uint32_t size = 99;
  ASSERT_EQ(SimScanner_GetCommand(-1, &type, &size), SIMSCANNER_OK);
  EXPECT_EQ(type, wire::kGetLedPanel);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(SimScanner_GetCommand(1 << 20, &type, nullptr), SIMSCANNER_ERR_ARGUMENT);
  EXPECT_EQ(SimScanner_FailCommand(0, 9, 1), SIMSCANNER_ERR_ARGUMENT);
  ASSERT_EQ(SimScanner_AnswerBusy(1), SIMSCANNER_OK);
  EXPECT_EQ(ZELKUSB_GetLedPanelSettings(link_, &word), ZELKUSB_OK) << "one busy answer is retried";
  EXPECT_EQ(clock_.TotalSleptMs(), 20u);
}

TEST_F(SimScannerApi, ImageSources) {
  const std::vector<uint8_t> pixels(200 * 200, 33);
  EXPECT_EQ(SimScanner_SetImage(pixels.data(), 200, 200, 500), SIMSCANNER_OK);
  EXPECT_EQ(SimScanner_SetImage(nullptr, 200, 200, 500), SIMSCANNER_ERR_ARGUMENT);
  EXPECT_EQ(SimScanner_SetImage(pixels.data(), 200, 200, 20), SIMSCANNER_ERR_ARGUMENT);
  EXPECT_EQ(SimScanner_SetImageFile("/nonexistent/print.pgm", 500), SIMSCANNER_ERR_FILE);
  EXPECT_EQ(SimScanner_SetGeneratedImage(3, 4), SIMSCANNER_OK);
}

TEST_F(SimScannerApi, UnpluggedScannerIsNotFound) {
  ASSERT_EQ(SimScanner_SetPlugged(0), SIMSCANNER_OK);
  UsbLink* other = nullptr;
  EXPECT_EQ(ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_ERR_NOT_FOUND);
  ASSERT_EQ(SimScanner_SetPlugged(1), SIMSCANNER_OK);
}

TEST_F(SimScannerApi, LegacyScannersShowOnTheBusOnly) {
  struct Case {
    int shown;
    int status;
    int counted;
  };
  // Each step keeps the bus the step before left when the count is refused.
  const Case cases[] = {{2, SIMSCANNER_OK, 2},           {1, SIMSCANNER_OK, 1},
                        {9, SIMSCANNER_ERR_ARGUMENT, 1}, {-1, SIMSCANNER_ERR_ARGUMENT, 1},
                        {3, SIMSCANNER_OK, 3},           {0, SIMSCANNER_OK, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SimScanner_SetLegacyScanners(c.shown), c.status) << c.shown;
    usb::UsbScannerCounts counts;
    usb::CountScannersOnUsb(&counts);
    EXPECT_EQ(counts.previousScanners, c.counted) << c.shown;
    EXPECT_EQ(counts.currentScanners, 1) << c.shown;
  }
  // They are counted, never opened: the current scanner is still the one found.
  ASSERT_EQ(SimScanner_SetLegacyScanners(2), SIMSCANNER_OK);
  ASSERT_EQ(SimScanner_SetPlugged(0), SIMSCANNER_OK);
  UsbLink* other = nullptr;
  EXPECT_EQ(ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_ERR_NOT_FOUND);
  ASSERT_EQ(SimScanner_SetPlugged(1), SIMSCANNER_OK);
  ASSERT_EQ(SimScanner_SetLegacyScanners(0), SIMSCANNER_OK);
}

}  // namespace
}  // namespace tg::sim
