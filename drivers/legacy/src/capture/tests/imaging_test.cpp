/*
 * Tests the imaging calls against FakeImagingScanner: compensation on and off, a background from
 * frames or left to the scanner, the empty-platen store and calibration, the clean image, rolled
 * capture, presence scaling and exposure. The fixture wires one scanner into both ctx.device and
 * ctx.params, so parameters written by one call are what the next call reads. Each looping test
 * resets the counters, log and parameters its cases depend on. The reader set up in the fixture
 * reports an empty store, so no background ever comes from the scanner's store.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capture/imaging.hpp"

namespace tg::legacy {
namespace {

// A family-3 scanner (element type 11, 872 x 560) behind the calls: a
// parameter store, captures, presence, frames of a flat level and the
// exposure control, with every step logged.
class FakeImagingScanner : public ImagingDevice {
 public:
  static constexpr int kW = 872, kH = 560;
  // Starting values that the calls must restore, such as lights bits 0x01 and image mode 2. A
  // background state of 100 sends SetCompensation down the empty-platen path.
  std::map<int, uint16_t> params{{kParamLights, 0x01},
                                 {kParamImageMode, 2},
                                 {kParamAutoExposure, 1},
                                 {kParamIntegrationTime, 400},
                                 {kParamBackgroundStore, 100}};
  // A listed id fails with its status, for reads or for writes only.
  std::map<int, int> failRead, failWrite;
  int calibrateStatus = 0;
  // Its low byte, 0xA5, becomes backgroundState; this write is never stored in params.
  uint16_t storeReply = 0x01A5;  // what writing the empty-platen value answers
  // The presence every check reports, and the flat level of every transferred frame.
  uint8_t presence = 0;
  uint8_t level = 30;
  int transferStatus = 0;
  bool exposureOk = true;
  int captures = 0, transfers = 0, setups = 0, saves = 0;
  std::vector<std::string> log;

  // Each exchange is logged as r<id> or w<id>=<value> before any failure, so the log also shows
  // failed steps. A failing calibration write and the empty-platen write never reach params.
  int Exchange(int id, int op, uint16_t value, uint16_t* reply) override {
    log.push_back((op == kParamWrite ? "w" : "r") + std::to_string(id) +
                  (op == kParamWrite ? "=" + std::to_string(value) : ""));
    if (op == kParamRead && failRead.count(id)) return failRead[id];
    if (op == kParamWrite && failWrite.count(id)) return failWrite[id];
    if (op == kParamWrite && id == kParamBackgroundStore && value == kBackgroundCalibrate && calibrateStatus != 0)
      return calibrateStatus;
    if (op == kParamWrite && id == kParamBackgroundStore && value == kBackgroundEmptyPlaten) {
      *reply = storeReply;
      return 0;
    }
    if (op == kParamWrite) params[id] = value;
    *reply = params[id];
    return 0;
  }
  int LinkTimeoutMs() override { return 1000; }
  void SetLinkTimeoutMs(int) override {}
  int Capture() override {
    ++captures;
    log.push_back("capture");
    return 0;
  }
  int FingerPresence(uint8_t* p) override {
    *p = presence;
    return 0;
  }
  // The image type is ignored; a failing transfer is still counted and logged.
  int TransferImage(int, std::vector<uint8_t>& frame) override {
    ++transfers;
    log.push_back("transfer");
    if (transferStatus != 0) return transferStatus;
    frame.assign(size_t(kW) * kH, level);
    return 0;
  }
  int CheckExposure(int* ok) override {
    *ok = exposureOk;
    return 0;
  }
  int ExposureSetup() override {
    ++setups;
    return 0;
  }
  int SaveSettings() override {
    ++saves;
    return 0;
  }
};

class Imaging : public testing::Test {
 protected:
  FakeImagingScanner scanner;
  platform::FakeClock clock;
  ParamState paramState;
  ImagingState state;
  ImagingContext ctx;

  void SetUp() override {
    // Reduced sizes 436 x 280, and a white level of 230 that the clean-image test meets again.
    state.steps.scanner = {11, 3, 3, FakeImagingScanner::kW, FakeImagingScanner::kH, 436, 280, false};
    state.steps.whiteLevel = 230;
    ctx.device = &scanner;
    // The same scanner as ctx.device, with link element type 11 to match the sensor.
    ctx.params = {&scanner, &clock, {11, 3, 5, true}, &paramState};
    ctx.state = &state;
    // An empty store that succeeds: every download finds nothing.
    ctx.readStored = [](int, uint8_t*, uint32_t, uint32_t* moved) {
      *moved = 0;  // nothing stored
      return 0;
    };
  }
};

// With compensation on and a background taken, switching on again makes no exchange at all.
// Switching off clears both flags and saves the settings once.
TEST_F(Imaging, CompensationOffClearsTheBackgroundAndOnKeepsATakenOne) {
  state.steps.compensationOn = state.steps.backgroundTaken = true;
  ASSERT_EQ(Imaging_SetCompensation(ctx, true), 0);
  EXPECT_TRUE(scanner.log.empty());
  ASSERT_EQ(Imaging_SetCompensation(ctx, false), 0);
  EXPECT_FALSE(state.steps.compensationOn);
  EXPECT_FALSE(state.steps.backgroundTaken);
  EXPECT_EQ(scanner.saves, 1);
}

TEST_F(Imaging, WithoutABackgroundStoreTheBackgroundComesFromAFrame) {
  struct Case {
    const char* what;
    uint8_t presence, level;
    int transferStatus;
    int status, captures;
    bool taken;
  };
  // The store state cannot be read (status 8), so the background comes from frames: two captures
  // on an empty platen, three when presence 60 shows a finger. A failed transfer returns its 118
  // and leaves no background, yet compensation stays on.
  const Case cases[] = {
      {"empty platen", 0, 220, 0, 0, 2, true},
      {"a finger on it: two more captures and a model", 60, 120, 0, 0, 3, true},
      {"transfer fails", 0, 220, 118, 118, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh steps state per case, so a background taken by one case cannot short-cut the next.
    state.steps = ImageStepsState();
    state.steps.scanner = {11, 3, 3, FakeImagingScanner::kW, FakeImagingScanner::kH, 436, 280, false};
    scanner.captures = 0;
    scanner.params[kParamLights] = 0x01;
    scanner.failRead[kParamBackgroundStore] = 8;
    scanner.presence = c.presence;
    scanner.level = c.level;
    scanner.transferStatus = c.transferStatus;
    EXPECT_EQ(Imaging_SetCompensation(ctx, true), c.status);
    EXPECT_EQ(scanner.captures, c.captures);
    EXPECT_EQ(state.steps.backgroundTaken, c.taken);
    EXPECT_TRUE(state.steps.compensationOn);
    EXPECT_EQ(scanner.params[kParamLights], 0x01) << "configuration bits restored";
  }
}

TEST_F(Imaging, ABackgroundStateOf160LeavesTheBackgroundToTheScanner) {
  // With state 170 the call takes no background and does not fail. It records 170 as
  // backgroundState and leaves automatic exposure on. The log entry w40=220 appears exactly once,
  // and only when automatic exposure started off.
  for (uint16_t autoExposure : {0, 1}) {
    scanner.log.clear();
    scanner.params[kParamBackgroundStore] = 170;
    scanner.params[kParamAutoExposure] = autoExposure;
    ASSERT_EQ(Imaging_SetCompensation(ctx, true), 0);
    EXPECT_TRUE(state.steps.compensationOn);
    EXPECT_FALSE(state.steps.backgroundTaken);
    EXPECT_EQ(state.backgroundState, 170);
    EXPECT_EQ(scanner.params[kParamAutoExposure], 1);
    EXPECT_EQ(scanner.params[kParamImageMode], 2) << "image mode restored";
    const bool targetWritten = std::count(scanner.log.begin(), scanner.log.end(), "w40=220") == 1;
    EXPECT_EQ(targetWritten, autoExposure == 0) << "automatic exposure " << autoExposure;
  }
}

TEST_F(Imaging, BelowIt_TheScannerStoresTheEmptyPlatenAndCalibrates) {
  struct Case {
    const char* what;
    bool exposureOk;
    int calibrate;
    int status, setups;
  };
  // With state 100 the call checks for an empty platen, stores it and calibrates. A bad exposure
  // brings one ExposureSetup first; a calibration status of 8 still returns 0, while 5 is
  // returned. In every case the lights bits are restored and compensation ends on.
  const Case cases[] = {
      {"exposure right", true, 0, 0, 0},
      {"exposure set up first", false, 0, 0, 1},
      {"calibration unknown to the scanner is tolerated", true, 8, 0, 0},
      {"calibration failure", true, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.steps.compensationOn = state.steps.backgroundTaken = false;
    scanner.setups = 0;
    scanner.log.clear();
    scanner.params[kParamBackgroundStore] = 100;
    scanner.params[kParamLights] = 0x01;
    scanner.exposureOk = c.exposureOk;
    scanner.calibrateStatus = c.calibrate;
    EXPECT_EQ(Imaging_SetCompensation(ctx, true), c.status);
    EXPECT_EQ(scanner.setups, c.setups);
    EXPECT_EQ(scanner.params[kParamLights], 0x01) << "configuration bits restored";
    EXPECT_EQ(state.backgroundState, 0xA5) << "the low byte of the store's reply";
    EXPECT_TRUE(state.steps.compensationOn);
    const auto store = std::find(scanner.log.begin(), scanner.log.end(), "w82=32768");
    ASSERT_NE(store, scanner.log.end());
    EXPECT_EQ(*(store - 1), "capture") << "the empty-platen check ran before the store";
  }
}

TEST_F(Imaging, TheCleanImageRefusesAFingerAndKeepsTheReference) {
  state.steps.compensationOn = state.steps.backgroundTaken = true;
  scanner.presence = 21;
  // Presence 21 is refused with 7 before any transfer, with lights and image mode as they were; 20
  // is accepted below.
  EXPECT_EQ(Imaging_SetCleanImage(ctx), 7);
  EXPECT_EQ(scanner.params[kParamLights], 0x01);
  EXPECT_EQ(scanner.params[kParamImageMode], 2);
  EXPECT_EQ(scanner.transfers, 0);

  struct Case {
    uint8_t level;
    int cleanLevel;
  };
  // A 180 frame gives a clean level of 180, while 215 gives 230, the fixture's white level.
  for (const Case& c : {Case{180, 180}, Case{215, 230}}) {
    scanner.presence = 20;
    scanner.level = c.level;
    ASSERT_EQ(Imaging_SetCleanImage(ctx), 0);
    EXPECT_EQ(state.steps.cleanLevel, c.cleanLevel) << "frame level " << int(c.level);
    EXPECT_EQ(state.steps.cleanImage.size(), size_t(FakeImagingScanner::kW) * FakeImagingScanner::kH);
    EXPECT_EQ(scanner.params[kParamLights], 0x01);
    EXPECT_EQ(scanner.params[kParamImageMode], 2);
  }
}

TEST_F(Imaging, RolledCaptureOnFamilies3And4KeepsTheCleanLevelOnlyIfItWasThere) {
  state.steps.scanner.family = 2;
  // Family 2 is refused with 103. On family 3, starting a roll sets the clean level from the 180
  // frame whatever it was, with direction 0 and the composite at 255. Stopping keeps 180 when a
  // clean level (170) existed before, and leaves 0 when there was none.
  EXPECT_EQ(Imaging_StartRolled(ctx), 103);
  state.steps.scanner.family = 3;
  state.steps.compensationOn = state.steps.backgroundTaken = true;
  scanner.level = 180;
  for (int before : {0, 170}) {
    state.steps.cleanLevel = before;
    ASSERT_EQ(Imaging_StartRolled(ctx), 0);
    EXPECT_TRUE(state.rollMode);
    EXPECT_EQ(state.steps.cleanLevel, 180);
    EXPECT_EQ(state.roll.direction, 0);
    EXPECT_EQ(state.roll.composite.at(1000), 255);
    ASSERT_EQ(Imaging_StopRolled(ctx), 0);
    EXPECT_FALSE(state.rollMode);
    EXPECT_EQ(state.steps.cleanLevel, before == 0 ? 0 : 180) << "clean level before the roll " << before;
  }
}

TEST(ImagingPresence, FamiliesWithSmallSensorsReportMore) {
  struct Case {
    int family, presence, reported;
  };
  // The factor 2.2 is truncated and capped: 100 gives 220, 3 gives 6 (from 6.6), and 200 gives 255
  // instead of 440. Families 3 and 2 report the presence unchanged.
  for (const Case& c : {Case{6, 100, 220}, Case{9, 200, 255}, Case{7, 3, 6}, Case{3, 100, 100}, Case{2, 255, 255}})
    EXPECT_EQ(Imaging_ScalePresence(c.family, c.presence), c.reported) << "family " << c.family;
}

TEST_F(Imaging, ExposureCallsSuspendCompensation) {
  struct Case {
    int family;
    bool on, after;
  };
  // After ExposureSetup, compensation is on for family 3 even when it was off; on family 2 it
  // stays off when off and on when on. CheckExposure keeps compensation that was on and passes the
  // scanner's ok through.
  for (const Case& c : {Case{3, false, true}, Case{2, false, false}, Case{2, true, true}}) {
    state.steps.scanner.family = c.family;
    state.steps.compensationOn = c.on;
    ASSERT_EQ(Imaging_ExposureSetup(ctx), 0);
    EXPECT_EQ(state.steps.compensationOn, c.after) << "family " << c.family << " on " << c.on;
  }
  state.steps.compensationOn = true;
  int ok = 0;
  ASSERT_EQ(Imaging_CheckExposure(ctx, &ok), 0);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(state.steps.compensationOn);
}

}  // namespace
}  // namespace tg::legacy
