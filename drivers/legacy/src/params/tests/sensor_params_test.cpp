/*
 * Tests of the parameter layer against FakeParamScanner, an in-memory parameter store that records
 * each exchange with the link time-out in force, can fail chosen ids or a chosen capture, and
 * renders flat frames whose level follows the stored integration time. The Params fixture wires it
 * into a ParamContext whose link info each test sets with Link; Settings adds steps state and a
 * save callback that counts its calls. The tests check the exact values sent and reported, the
 * time-out around the background store, the checks behind the background values, geometry bounds
 * and the settings' clamping and write-backs.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "params/sensor_params.hpp"

namespace tg::legacy {
namespace {

// A scanner's parameter store: writes store the value sent and echo it;
// full frames are flat at exposure x brightness.
class FakeParamScanner : public ParamDevice {
 public:
  // Defaults the tests lean on: gain 40 (doubled to 78), integration time 400, automatic exposure
  // on, and a 560 x 872 sensor for the forced element type.
  std::map<int, uint16_t> params{{kParamGain, 40},        {kParamIntegrationTime, 400}, {kParamAutoExposure, 1},
                                 {kParamImageMode, 2},    {kParamExposureTarget, 190},  {kParamSensorHeight, 560},
                                 {kParamSensorWidth, 872}};
  struct Exchanged {
    int id, op;
    uint16_t value;
    // The link time-out in force when the exchange was made, so tests can see the raised value
    // during the background store.
    int timeoutMs;
    bool operator==(const Exchanged&) const = default;
  };
  std::vector<Exchanged> exchanges;
  // A listed id fails with its status before anything is stored, so a refused write leaves the old
  // value.
  std::map<int, int> failId;  // id -> status
  int timeoutMs = 1000;
  uint8_t presence = 0;
  // failCaptureAt counts captures from 1; -1 never matches.
  int captures = 0, failCaptureAt = -1;
  double brightness = 0.5;
  int offset = 0;  // level at exposure 0
  int frameBytes = 800;

  int Exchange(int id, int op, uint16_t value, uint16_t* reply) override {
    exchanges.push_back({id, op, value, timeoutMs});
    if (failId.count(id)) return failId[id];
    // Reads and writes both reply with the stored value, so a write's reply echoes what was sent
    // after any offset or mirroring.
    if (op == kParamWrite) params[id] = value;
    *reply = params[id];
    return 0;
  }
  int LinkTimeoutMs() override { return timeoutMs; }
  void SetLinkTimeoutMs(int ms) override { timeoutMs = ms; }
  // The capture numbered failCaptureAt returns 118; captures keeps counting across calls until a
  // test resets it.
  int Capture() override { return ++captures == failCaptureAt ? 118 : 0; }
  int FingerPresence(uint8_t* p) override {
    *p = presence;
    return 0;
  }
  int TransferFullImage(std::vector<uint8_t>& image) override {
    // Every byte holds the same level, so CentralMean returns it exactly: integration time 250 at
    // brightness 0.5 gives 125, capped at 255.
    const int level = std::min(255, offset + int(params[kParamIntegrationTime] * brightness));
    image.assign(size_t(frameBytes), uint8_t(level));
    return 0;
  }
  // The values written to one id, in order and as sent.
  std::vector<uint16_t> Writes(int id) const {
    std::vector<uint16_t> out;
    for (const Exchanged& e : exchanges)
      if (e.id == id && e.op == kParamWrite) out.push_back(e.value);
    return out;
  }
};

class Params : public testing::Test {
 protected:
  FakeParamScanner scanner;
  platform::FakeClock clock;
  ParamState state;
  // Link info starts zeroed; each test sets it through Link.
  ParamContext ctx{&scanner, &clock, {}, &state};

  void Link(int elementType, int variant, int driver = 5, bool usb = true) {
    ctx.link = {elementType, variant, driver, usb};
  }
  uint16_t Configure(int id, int op, uint16_t value, int expected = 0) {
    // Starts at 0xDEAD so a test sees that Param_Configure wrote the output.
    uint16_t out = 0xDEAD;
    EXPECT_EQ(Param_Configure(ctx, id, op, value, &out), expected) << "id " << id << " op " << op;
    return out;
  }
};

TEST_F(Params, OffsetsAndMirrorsTheExposureValuesOnTheirElementTypes) {
  struct Case {
    const char* what;
    int elementType, variant, id, op;
    uint16_t value, stored, sent, reported;
  };
  // stored is the scanner's value before the call, sent what the single exchange carried, reported
  // what Param_Configure gave back: a stored 170 reads as 200, a mirrored 280 as 100.
  const Case cases[] = {
      {"element 20 writes the target 30 lower", 20, 3, kParamExposureTarget, kParamWrite, 200, 0, 170, 200},
      {"element 20 reads it 30 higher", 20, 3, kParamExposureTarget, kParamRead, 0, 170, 0, 200},
      {"variant 2, element 16 mirrors the exposure", 16, 2, kParamIntegrationTime, kParamWrite, 100, 0, 280, 100},
      {"and reads it mirrored", 16, 2, kParamIntegrationTime, kParamRead, 0, 280, 0, 100},
      {"element 16 on variant 1 does not", 16, 1, kParamIntegrationTime, kParamWrite, 100, 0, 100, 100},
      {"other ids pass as they are", 20, 2, kParamGain, kParamWrite, 77, 0, 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scanner.exchanges.clear();
    Link(c.elementType, c.variant);
    scanner.params[c.id] = c.stored;
    EXPECT_EQ(Configure(c.id, c.op, c.value), c.reported);
    // Exactly one exchange, since none of these cases run a hook or an extra write.
    ASSERT_EQ(scanner.exchanges.size(), 1u);
    EXPECT_EQ(scanner.exchanges[0].value, c.sent);
  }
}

TEST_F(Params, ImageModeFourDoublesTheGainAndModeOneRestoresIt) {
  Link(20, 3, 5, true);
  // state.lastImageMode starts at 1, so the first write of 4 counts as leaving full mode.
  scanner.params[kParamImageMode] = 1;
  Configure(kParamImageMode, kParamWrite, 4);
  EXPECT_EQ(scanner.params[kParamGain], 2 * 40 - 2);
  EXPECT_EQ(state.lastImageMode, 4);
  Configure(kParamImageMode, kParamWrite, 1);
  EXPECT_EQ(scanner.params[kParamGain], 40);
  EXPECT_EQ(state.lastImageMode, 1);
  // The companion gets 1 for mode 4 and 0 for mode 1.
  EXPECT_EQ(scanner.Writes(kParamImageModeCompanion), (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(scanner.Writes(kParamGain), (std::vector<uint16_t>{78, 40}));
  // A serial link has no companion parameter; mode 4 from mode 4 leaves the gain.
  scanner.exchanges.clear();
  // Driver 1 over a serial link writes no companion. lastImageMode is back at 1, so the first mode
  // 4 doubles the gain and the second, finding 4 already last, leaves it.
  Link(20, 3, 1, false);
  Configure(kParamImageMode, kParamWrite, 4);
  Configure(kParamImageMode, kParamWrite, 4);
  EXPECT_TRUE(scanner.Writes(kParamImageModeCompanion).empty());
  EXPECT_EQ(scanner.Writes(kParamGain), (std::vector<uint16_t>{78}));
}

TEST_F(Params, TheBackgroundStoreGetsALongerTimeOutOnVariant2AndLosesItAfter) {
  Link(11, 2);
  // A read never runs the empty-platen check even with that value; it only gets the longer
  // time-out.
  Configure(kParamBackgroundStore, kParamRead, kBackgroundEmptyPlaten);
  scanner.failId[kParamBackgroundStore] = 8;
  // The failed write still ran at 4000 ms, and the time-out is back at 1000 ms afterwards.
  Configure(kParamBackgroundStore, kParamWrite, 2, 8);
  ASSERT_EQ(scanner.exchanges.size(), 2u);
  EXPECT_EQ(scanner.exchanges[0].timeoutMs, 4000);
  EXPECT_EQ(scanner.exchanges[1].timeoutMs, 4000);
  EXPECT_EQ(scanner.timeoutMs, 1000);
  // Variant 3 does not raise the time-out, so the store runs at the base 1000 ms.
  Link(11, 3);
  scanner.failId.clear();
  Configure(kParamBackgroundStore, kParamRead, 0);
  EXPECT_EQ(scanner.exchanges.back().timeoutMs, 1000);
}

TEST_F(Params, CaptureMultiplierFollowsParameter80OnVariants3And5) {
  // Variants 3 and 5 keep the written value; variant 1 leaves the multiplier at 1.
  for (auto [variant, expected] : {std::pair{3, 4}, std::pair{5, 4}, std::pair{1, 1}}) {
    state.captureMultiplier = 1;
    Link(11, variant);
    Configure(kParamCaptureMultiplier, kParamWrite, 4);
    EXPECT_EQ(state.captureMultiplier, expected) << "variant " << variant;
  }
}

TEST_F(Params, TheEmptyPlatenValueIsWrittenOnlyOverAnEmptyPlaten) {
  struct Case {
    uint8_t presence;
    int failCapture;
    int status, captures;
    bool written;
  };
  // Presence 20 is at the limit, so two captures and the write; 21 stops after the first capture
  // with 10011; a failing second capture returns 118 and nothing is written.
  const Case cases[] = {
      {20, -1, 0, 2, true},
      {21, -1, 10011, 1, false},
      {0, 2, 118, 2, false},
  };
  Link(11, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "presence " << int(c.presence));
    scanner.exchanges.clear();
    scanner.captures = 0;
    scanner.presence = c.presence;
    scanner.failCaptureAt = c.failCapture;
    Configure(kParamBackgroundStore, kParamWrite, kBackgroundEmptyPlaten, c.status);
    EXPECT_EQ(scanner.captures, c.captures);
    EXPECT_EQ(scanner.Writes(kParamBackgroundStore).size(), c.written ? 1u : 0u);
  }
}

TEST_F(Params, CalibrationSearchesTheExposureAndRestoresTheScannersValues) {
  struct Case {
    const char* what;
    int elementType;
    uint16_t exposure;
    double brightness;
    int offset;
    int status;
  };
  // Element 11 aims at 85, so from 800 the search ends between exposure 150 and 170, where the
  // flat mean lies in 75..85.
  const Case cases[] = {
      {"reaches its target", 11, 800, 0.5, 0, 0},  // target 85: exposure 150..170 of 100..400
      {"element 20 aims at 40", 20, 400, 0.5, 0, 0},
      {"cannot get dark enough", 11, 800, 10.0, 0, 10011},
      {"an exposure of 0 stops at once", 11, 0, 0.5, 0, 0},
      // Too bright even at exposure 0: the upper bound goes below 0 and the search ends there.
      {"the search reaches 0", 11, 2, 0.5, 200, 10011},
  };
  // With brightness 10 every frame saturates at 255, all six rounds move down to 103 and the final
  // frame is still above 95, giving 10011. Exposure 0 runs one round at 0 with a mean of 0, which
  // is accepted; exposure 2 with offset 200 tries 0, still sees 200 and fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scanner.exchanges.clear();
    scanner.params[kParamIntegrationTime] = c.exposure;
    scanner.params[kParamAutoExposure] = 1;
    scanner.brightness = c.brightness;
    scanner.offset = c.offset;
    // Resetting it keeps the calibration's full-mode write off the hook's gain-restore path.
    state.lastImageMode = 1;
    Link(c.elementType, 3);
    Configure(kParamBackgroundStore, kParamWrite, kBackgroundCalibrate, c.status);
    // The starting exposure and automatic exposure come back whatever the outcome, so the value
    // found is never left on the scanner.
    EXPECT_EQ(scanner.params[kParamIntegrationTime], c.exposure) << "exposure restored";
    EXPECT_EQ(scanner.params[kParamAutoExposure], 1) << "automatic exposure restored";
    const std::vector<uint16_t> tried = scanner.Writes(kParamIntegrationTime);
    // At most six search writes plus the restore; every value stays at or below the start, since
    // the search tops out at half of it and the restore writes the start itself.
    EXPECT_LE(tried.size(), 7u) << "six search rounds and the restore";
    for (uint16_t v : tried) EXPECT_LE(v, c.exposure) << "no value outside the search";
    if (c.status == 0 && c.exposure > 0) {
      const int target = Param_CalibrationTarget(c.elementType);
      // The last search value, the one before the restore; its flat-frame mean must lie in target
      // - 10..target.
      const int found = tried[tried.size() - 2];
      const int mean = int(found * c.brightness);
      EXPECT_GE(mean, target - 10);
      EXPECT_LE(mean, target);
    }
  }
  // A failed capture restores as well, and is returned.
  scanner.exchanges.clear();
  scanner.offset = 0;
  scanner.brightness = 0.5;
  scanner.params[kParamIntegrationTime] = 800;
  scanner.params[kParamAutoExposure] = 1;
  scanner.captures = 0;
  // The first capture, in round one, succeeds and the second fails mid-search.
  scanner.failCaptureAt = 2;
  Link(11, 3);
  Configure(kParamBackgroundStore, kParamWrite, kBackgroundCalibrate, 118);
  EXPECT_EQ(scanner.params[kParamIntegrationTime], 800);
  EXPECT_EQ(scanner.params[kParamAutoExposure], 1);
  // A failed calibration keeps the background value from being sent.
  EXPECT_TRUE(scanner.Writes(kParamBackgroundStore).empty());
}

TEST(SensorSize, IsHeldToTheBuffersAndTheOpticsRanges) {
  struct Case {
    SensorSize g;
    int status;
  };
  // Three sizes in range pass; below-minimum height, height 3001, width 6001, a second height of
  // 561 over the full 560, a second width of 873, a second height of -1 and 0 x 0 each give 10006.
  const Case cases[] = {
      {{11, 560, 872, 280, 436}, 0},     {{20, 1328, 2048, 664, 1024}, 0},  {{442, 1860, 3000, 930, 1500}, 0},
      {{11, 99, 872, 49, 436}, 10006},   {{11, 3001, 872, 0, 0}, 10006},    {{11, 560, 6001, 0, 0}, 10006},
      {{11, 1200, 5001, 0, 0}, 10006},  // over 6,000,000 pixels
      {{11, 560, 872, 561, 436}, 10006}, {{11, 560, 872, 280, 873}, 10006}, {{11, 560, 872, -1, 436}, 10006},
      {{11, 0, 0, 0, 0}, 10006},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sensor_CheckGeometry(c.g), c.status)
        << c.g.width << "x" << c.g.height << ", second " << c.g.secondWidth << "x" << c.g.secondHeight;
}

TEST_F(Params, ForcingAnElementTypeReadsAndChecksTheSensorSize) {
  Link(11, 3);
  SensorSize g;
  // The fake's defaults of 560 x 872 give halves of 280 x 436.
  ASSERT_EQ(Sensor_ForceElementType(ctx, 14, &g), 0);
  EXPECT_EQ(std::tie(g.elementType, g.height, g.width, g.secondHeight, g.secondWidth),
            std::make_tuple(14, 560, 872, 280, 436));
  // Width 870 is rounded up to 872 and halved to 436, ignoring the given second width of 435.
  const ReportedGeometry r = Sensor_Reported({14, 560, 870, 280, 435});
  EXPECT_EQ(std::tie(r.width, r.halfWidth, r.height, r.secondHeight), std::make_tuple(872, 436, 560, 280));

  SensorSize kept = g;
  // A width over 6000 fails the bounds, giving 10006.
  scanner.params[kParamSensorWidth] = 60000;
  EXPECT_EQ(Sensor_ForceElementType(ctx, 19, &g), 10006);
  scanner.params[kParamSensorWidth] = 872;
  scanner.failId[kParamSensorHeight] = 8;
  EXPECT_EQ(Sensor_ForceElementType(ctx, 19, &g), 10006);
  // Both failures leave g as the first call set it.
  EXPECT_EQ(g.elementType, kept.elementType);
}

class Settings : public Params {
 protected:
  ImageStepsState steps;
  int saves = 0;
  int saveStatus = 0;
  // Family 3; save counts each call and returns saveStatus.
  ImageSettingsContext settings{&ctx, &steps, 3, [this] {
                                  ++saves;
                                  return saveStatus;
                                }};
};

TEST_F(Settings, WhiteLevelIsAtLeast200And255OnFamily8) {
  struct Case {
    int family, white, stored, saves;
  };
  // Starting from 255: 150 is raised to 200 and saved, 230 is saved, family 8 stays at 255 with no
  // save, and 0x1E6 keeps its low byte 230.
  for (const Case& c : {Case{3, 150, 200, 1}, Case{3, 230, 230, 1}, Case{8, 210, 255, 0}, Case{3, 0x1E6, 230, 1}}) {
    steps.whiteLevel = 255;
    saves = 0;
    settings.family = c.family;
    EXPECT_EQ(Settings_SetWhiteLevel(settings, c.white), 0);
    EXPECT_EQ(steps.whiteLevel, c.stored) << "family " << c.family << " white " << c.white;
    EXPECT_EQ(saves, c.saves) << "only a change is saved";
  }
  steps.whiteLevel = 120;
  // Reading raises a stored 120 to 200 in the state.
  EXPECT_EQ(Settings_WhiteLevel(settings), 200);
  EXPECT_EQ(steps.whiteLevel, 200);
}

TEST_F(Settings, ExposureTarget) {
  Link(11, 3);
  // A low byte of 0 is refused before any save.
  EXPECT_EQ(Settings_SetExposureTarget(settings, 0x100), 108);
  EXPECT_EQ(saves, 0);
  ASSERT_EQ(Settings_SetExposureTarget(settings, 205), 0);
  EXPECT_EQ(scanner.params[kParamExposureTarget], 205);
  steps.compensationOn = true;
  // Compensation keeps 230 as the white level and sends element 11's default target, 220, in its
  // place.
  ASSERT_EQ(Settings_SetExposureTarget(settings, 230), 0);
  EXPECT_EQ(steps.whiteLevel, 230);
  EXPECT_EQ(scanner.params[kParamExposureTarget], 220) << "element type 11's default target";
  // A refused write far from 190 switches automatic exposure off.
  steps.compensationOn = false;
  // The refused write leaves the scanner's target, and 230 lies 40 from 190, so automatic exposure
  // is switched off.
  scanner.failId[kParamExposureTarget] = 8;
  ASSERT_EQ(Settings_SetExposureTarget(settings, 230), 0);
  EXPECT_EQ(scanner.params[kParamAutoExposure], 0);
  scanner.failId.clear();

  struct Case {
    int family;
    uint16_t scannerValue;
    int reported;
  };
  // Families 3 and 9 keep 200..240 with 220 as replacement, family 2 keeps 150..230 with 190; 190
  // on family 3, 240 on family 2 and 241 on family 9 are replaced.
  for (const Case& c :
       {Case{3, 210, 210}, Case{3, 190, 220}, Case{2, 190, 190}, Case{2, 240, 190}, Case{9, 241, 220}}) {
    settings.family = c.family;
    scanner.params[kParamExposureTarget] = c.scannerValue;
    EXPECT_EQ(Settings_ExposureTarget(settings), c.reported) << "family " << c.family << " value " << c.scannerValue;
    // A replaced value is written back to the scanner; one in range stays as it was.
    EXPECT_EQ(scanner.params[kParamExposureTarget], c.reported);
  }
}

}  // namespace
}  // namespace tg::legacy
