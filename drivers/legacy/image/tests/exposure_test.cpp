/*
 * Tests exposure set-up, exposure check, channel balancing, the limits table and the frame
 * measurements against a simulated scanner. SimExposureScanner keeps its parameters and registers
 * in maps and logs every parameter write. It builds frames either from integration time times gain
 * with vignetting, or from a script of flat levels. Fixture wires the scanner, a fake clock, a
 * ChannelBalance store and a frame buffer into the ExposureContext that each Exposure_ and
 * Element_ call takes. RecordLevel appends reported levels to the global g_levels, which each
 * set-up case clears first.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tg/legacy/exposure.hpp"
#include "tg/legacy/measure.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// A sensor whose grey level follows integration time x gain, with a mild
// vignetting, and whose four channel means follow the balance registers.
class SimExposureScanner : public ExposureScanner {
 public:
  // Start state: lights off, automatic exposure on, gain 5, image mode 1, time 300. The tests
  // check that lights, automatic exposure and image mode end at these values.
  std::map<int, int> params{{kParamLights, 0},    {kParamAutoExposure, 1},      {kParamGain, 5},
                            {kParamImageMode, 1}, {kParamIntegrationTime, 300}, {kParamRefresh, 0}};
  // Registers 39 and 44 shift the means of channels 0 and 3; the balance test expects bit 0x08 of
  // register 15 to be set afterwards.
  std::map<int, int> registers{{15, 0}, {39, 0}, {40, 0}, {41, 0}, {44, 0}};
  // Channel k reads 128 + channelError[k], so channels 1 and 2 sit at 128 and 130 and have no
  // register to move them.
  int channelError[4] = {6, 0, 2, 4};  // offsets of registers 5..8
  // The signed register value is divided with truncation, so at 2 a register of 0x83 (-3) moves
  // its channel by -1.
  int registerDivisor = 2;             // 1: every correction overshoots, the channels never settle
  // With the defaults, the centre level is 0.0157 x 300 x 5 = 23.55.
  double brightness = 0.0157;          // grey per unit of time x gain
  int version = 300;
  // A nonzero value makes SensorVersion fail while still filling in the version.
  int versionStatus = 0;  // what the version read answers
  int target = 220;
  int captures = 0;
  // Every WriteParam call is logged in order, including the one a failure answers.
  std::vector<std::pair<int, int>> writes;
  // Capture n shows script[min(size, n) - 1], so the last level repeats once the script runs out:
  // {0, 210} gives 0, then 210 on every later capture.
  std::vector<int> script;  // flat frames of these levels, one per capture, when given

  // The next write of failId with failValue answers failStatus, once, and
  // changes nothing.
  int failId = -1, failValue = 0, failStatus = 0;

  int ReadParam(int id, int* value) override {
    *value = params[id];
    return 0;
  }
  int WriteParam(int id, int value) override {
    writes.emplace_back(id, value);
    // The write is logged before this check, and std::exchange clears failStatus, so only the
    // first matching write fails.
    if (id == failId && value == failValue && failStatus != 0) return std::exchange(failStatus, 0);
    params[id] = value;
    return 0;
  }
  int ReadElementRegister(int reg, int* value) override {
    // Registers 5..8 are not stored; they report the channel means computed from the current
    // balance registers.
    if (reg >= 5 && reg <= 8) {
      *value = ChannelMean(reg - 5);
      return 0;
    }
    *value = registers[reg];
    return 0;
  }
  int WriteElementRegister(int reg, int value) override {
    registers[reg] = value;
    return 0;
  }
  int SensorVersion(int* v) override {
    *v = version;
    return versionStatus;
  }
  int ExposureTarget(int* t) override {
    *t = target;
    return 0;
  }
  int CaptureFrame(int mode, std::vector<uint8_t>& frame, int* w, int* h) override {
    // Incremented before the script lookup, so the first capture reads script[0].
    ++captures;
    *w = mode == 1 ? 240 : 120;
    *h = mode == 1 ? 200 : 100;
    // Mode 1 gives 240 x 200 = 48000 bytes; any other mode gives 120 x 100.
    frame.resize(size_t(*w) * size_t(*h));
    if (!script.empty()) {
      std::fill(frame.begin(), frame.end(), uint8_t(script[std::min(script.size(), size_t(captures)) - 1]));
      return 0;
    }
    const double level = brightness * params[kParamIntegrationTime] * params[kParamGain];
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x) {
        // dx and dy run over [-0.5, 0.5), so a corner gets factor 1 - 0.4 x 0.5 = 0.8 of the
        // centre level.
        const double dx = (x - *w / 2.0) / *w, dy = (y - *h / 2.0) / *h;
        // (x + y) % 3 takes 0, 1 or 2 off each pixel; the value is clamped to 0..255 before
        // truncating to a byte.
        const double v = level * (1 - 0.4 * (dx * dx + dy * dy)) - (x + y) % 3;
        frame[size_t(y) * *w + x] = uint8_t(std::clamp(v, 0.0, 255.0));
      }
    return 0;
  }

 private:
  // Sign-and-magnitude: bit 7 is the sign and the low 7 bits the size, so 0x81 is -1 and 0x05 is
  // 5.
  static int Signed(int v) { return (v & 0x80) ? -(v & 0x7F) : (v & 0x7F); }
  // For example, register 39 at 0x8C (-12) with divisor 2 gives channel 0 128 + 6 - 6 = 128.
  int ChannelMean(int k) {
    int v = 128 + channelError[k];
    if (k == 0) v += Signed(registers[39]) / registerDivisor;
    if (k == 3) v += Signed(registers[44]) / registerDivisor;
    return v;
  }
};

struct Fixture {
  SimExposureScanner scanner;
  platform::FakeClock clock;
  ChannelBalance balance;
  std::vector<uint8_t> frame;
  // ctx holds pointers into this Fixture's own members, so a copy of a Fixture would still point
  // at the original.
  ExposureContext ctx;
  explicit Fixture(int elementType, int variant = 3) {
    ctx.scanner = &scanner;
    ctx.clock = &clock;
    ctx.balance = &balance;
    ctx.elementType = elementType;
    ctx.protocolVariant = variant;
    ctx.frame = &frame;
  }
};

std::vector<int> g_levels;
// Only the level is kept; the frame pointer and int arguments are ignored.
void RecordLevel(int level, const uint8_t*, int) { g_levels.push_back(level); }

// Each case runs a full set-up and requires the last reported level within target ± 10.
TEST(ExposureSetup, ConvergesAgainstTheSimulatedSensor) {
  struct Case {
    int elementType;
    int variant;
    double brightness;
    int target;
  };
  const Case cases[] = {{11, 3, 0.0157, 220}, {11, 3, 0.008, 220}, {4, 3, 0.04, 190},
                        {19, 3, 0.0025, 220}, {20, 3, 0.02, 220},  {2, 3, 0.3, 190}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "element " << c.elementType << " brightness " << c.brightness);
    Fixture f(c.elementType, c.variant);
    f.scanner.brightness = c.brightness;
    f.scanner.target = c.target;
    g_levels.clear();
    ASSERT_EQ(Exposure_Setup(f.ctx, RecordLevel, 0), 0);
    // At least one level before the final call.
    ASSERT_GE(g_levels.size(), 2u);
    EXPECT_LE(g_levels.size(), 51u);  // at most 50 frames and the final call
    const int last = g_levels.back();
    EXPECT_GE(last, c.target - 10);
    EXPECT_LE(last, c.target + 10);
    // Lights, automatic exposure and image mode as they were.
    EXPECT_EQ(f.scanner.params[kParamLights], 0);
    EXPECT_EQ(f.scanner.params[kParamAutoExposure], 1);
    EXPECT_EQ(f.scanner.params[kParamImageMode], 1);
  }
}

// The integration times the calibration wrote, after the preparation.
std::vector<int> TimesWritten(const SimExposureScanner& s) {
  // Collects every value written to the integration time, in write order.
  std::vector<int> times;
  for (auto [id, value] : s.writes)
    if (id == kParamIntegrationTime) times.push_back(value);
  return times;
}

TEST(ExposureSetup, StepsAtTheBoundaries) {
  struct Case {
    const char* what;
    int elementType;
    int startTime;
    int target;
    std::vector<int> levels;  // the preparation frame first
    std::vector<int> times;
  };
  // Worked steps: 500 to 484 or 516 is one step of 16 for element 11, 548 is three steps up.
  // Element 1 moves 96 to 97 and stops on the reversal. Element 16 moves 200 to 210, overshoots to
  // level 200, and comes back 5 to 205.
  const Case cases[] = {
      {"target - 10 is converged", 11, 500, 220, {0, 210}, {}},
      {"target + 1 steps down", 11, 500, 220, {0, 221, 215}, {484}},
      {"target - 11 steps up", 11, 500, 220, {0, 209, 215}, {516}},
      {"far below: three steps up", 11, 500, 220, {0, 150, 215}, {548}},
      {"reversal with step 1 stops", 1, 96, 190, {0, 100, 250}, {97}},
      {"reversal with step 10 halves it", 16, 200, 190, {0, 150, 200, 185}, {210, 205}},
  };
  for (const Case& c : cases) {
    Fixture f(c.elementType);
    f.scanner.params[kParamIntegrationTime] = c.startTime;
    f.scanner.version = 100;  // gain not adjustable
    f.scanner.target = c.target;
    f.scanner.script = c.levels;
    ASSERT_EQ(Exposure_Setup(f.ctx, nullptr, 0), 0) << c.what;
    EXPECT_EQ(TimesWritten(f.scanner), c.times) << c.what;
  }
}

// Element 5 has no limits row (the limits test also expects 130), yet lights, automatic exposure
// and the non-default mode 2 come back.
TEST(ExposureSetup, UnknownElementAnswers130WithStateRestored) {
  Fixture f(5);
  f.scanner.params[kParamImageMode] = 2;
  EXPECT_EQ(Exposure_Setup(f.ctx, nullptr, 0), 130);
  EXPECT_EQ(f.scanner.params[kParamLights], 0);
  EXPECT_EQ(f.scanner.params[kParamAutoExposure], 1);
  EXPECT_EQ(f.scanner.params[kParamImageMode], 2);
}

// A set-up that fails before it has read the image mode puts back what it
// changed (lights, automatic exposure) and leaves the image mode alone.
TEST(ExposureSetup, AFailureBeforeTheImageModeIsReadLeavesTheModeAlone) {
  Fixture f(11);
  f.scanner.params[kParamImageMode] = 2;
  // The set-up passes the version read's status 7 through as its own answer.
  f.scanner.versionStatus = 7;
  EXPECT_EQ(Exposure_Setup(f.ctx, nullptr, 0), 7);
  // No write to the image mode at all, failed or not.
  for (auto [id, value] : f.scanner.writes) EXPECT_NE(id, kParamImageMode) << "written " << value;
  EXPECT_EQ(f.scanner.params[kParamImageMode], 2);
  EXPECT_EQ(f.scanner.params[kParamLights], 0);
  EXPECT_EQ(f.scanner.params[kParamAutoExposure], 1);
}

TEST(ExposureSetup, TooDarkAtTheLimitsLeavesTheMaxima) {
  Fixture f(11);
  // Even at gain 31 and time 1056 the centre is only about 0.0001 x 1056 x 31 = 3.3, far below
  // 220, yet the set-up still answers 0.
  f.scanner.brightness = 0.0001;
  ASSERT_EQ(Exposure_Setup(f.ctx, nullptr, 0), 0);
  EXPECT_EQ(f.scanner.params[kParamGain], 31);
  EXPECT_EQ(f.scanner.params[kParamIntegrationTime], 1056);
  // One preparation frame, at most 50 exposure frames, 2 more, then the balance passes.
  EXPECT_LE(f.scanner.captures, 1 + 50 + 2 + kMaxBalancePasses);
}

TEST(ExposureCheck, LevelAndChannels) {
  Fixture f(11);
  // 0.0157 x 700 x 20 = 219.8 at the centre passes; halving the gain to 10 gives 109.9, which
  // fails.
  f.scanner.params[kParamIntegrationTime] = 700;
  f.scanner.params[kParamGain] = 20;
  int ok = 0;
  ASSERT_EQ(Exposure_Check(f.ctx, &ok), 0);
  EXPECT_EQ(ok, 1);
  f.scanner.params[kParamGain] = 10;
  ASSERT_EQ(Exposure_Check(f.ctx, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(f.scanner.params[kParamImageMode], 1);
  EXPECT_EQ(f.scanner.params[kParamLights], 0);
}

// The image mode put back at the end of a check or a set-up, when that
// write's transfer fails, is written once more: the scanner does not stay
// in the work mode. A write the scanner refuses is not repeated.
TEST(ExposureRestore, AModePutBackIsWrittenAgainAfterAFailedTransfer) {
  struct Case {
    const char* what;
    bool setup;
    int status;     // of the first write putting the mode back
    int writes;     // of the mode put back
    int modeAfter;  // the scanner's
    int answer;     // the call's
  };
  // The mode starts at 3, so failing writes of 3 hits the put-back. A failed transfer is retried
  // and ends in mode 3 with answer 0. A refusal leaves the work mode and becomes the answer.
  const Case cases[] = {
      {"check, the transfer failed", false, VANTY_ERR_TRANSFER, 2, 3, 0},
      {"check, the scanner refused", false, kStatusParameterUnknown, 1, kImageModePreview, kStatusParameterUnknown},
      {"set-up, the transfer failed", true, VANTY_ERR_TRANSFER, 2, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(11);
    f.scanner.params[kParamIntegrationTime] = 700;
    f.scanner.params[kParamGain] = 20;
    f.scanner.params[kParamImageMode] = 3;
    f.scanner.failId = kParamImageMode;
    f.scanner.failValue = 3;
    f.scanner.failStatus = c.status;
    int ok = 0;
    EXPECT_EQ(c.setup ? Exposure_Setup(f.ctx, nullptr, 0) : Exposure_Check(f.ctx, &ok), c.answer);
    int writes = 0;
    // Counts only writes of exactly mode 3 to the image mode.
    for (auto [id, value] : f.scanner.writes) writes += id == kParamImageMode && value == 3 ? 1 : 0;
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(f.scanner.params[kParamImageMode], c.modeAfter);
  }
}

// With divisor 2 the balance converges, stores the registers and marks the store valid.
TEST(ChannelBalance, ConvergesAndStoresOrGivesUpWithoutStoring) {
  Fixture f(14);
  ASSERT_EQ(Element_BalanceChannels(f.ctx), 0);
  EXPECT_TRUE(f.balance.valid);
  EXPECT_EQ(f.scanner.registers[15] & 0x08, 0x08);
  // The stored bytes are the registers 44, 41, 40, 39 that balance the channels.
  EXPECT_EQ(f.balance.registers[0], f.scanner.registers[44]);
  EXPECT_EQ(f.balance.registers[3], f.scanner.registers[39]);

  Fixture stuck(14);
  stuck.scanner.registerDivisor = 1;
  ASSERT_EQ(Element_BalanceChannels(stuck.ctx), 0);
  EXPECT_FALSE(stuck.balance.valid);
  // Divisor 1 never settles: one capture plus every allowed pass, and the store stays invalid.
  EXPECT_EQ(stuck.scanner.captures, 1 + kMaxBalancePasses);

  // Restore writes the store back.
  Fixture later(14);
  // The fresh fixture's registers start at 0, so matching values can only come from the restore.
  later.balance = f.balance;
  ASSERT_EQ(Element_RestoreBalance(later.ctx), 0);
  EXPECT_EQ(later.scanner.registers[44], f.balance.registers[0]);
  EXPECT_EQ(later.scanner.registers[39], f.balance.registers[3]);
}

TEST(ChannelBalance, SignAndMagnitudeRegisters) {
  struct Case {
    int value, delta, result;
    bool ok;
  };
  // The result is value minus delta in sign-and-magnitude: 5 - 3 = 0x02, 2 - 3 = -1 = 0x81, 0 +
  // 126 = 126. Both 0 + 127 and -126 - 1 fall outside the accepted range and answer false.
  const Case cases[] = {{0x05, 3, 0x02, true},   {0x02, 3, 0x81, true},  {0x81, -3, 0x02, true},
                        {0x00, -126, 126, true}, {0x00, -127, 0, false}, {0xFE, 1, 0, false}};
  for (const Case& c : cases) {
    int out = 0;
    EXPECT_EQ(Element_AdjustRegister(c.value, c.delta, &out), c.ok) << c.value << " by " << c.delta;
    if (c.ok) {
      EXPECT_EQ(out, c.result) << c.value << " by " << c.delta;
    }
  }
}

TEST(ExposureLimits, Table) {
  ExposureLimits lim;
  // Element 5 has no row and answers 130, as in the set-up test.
  EXPECT_EQ(Exposure_LimitsFor(5, 3, false, &lim), 130);
  ASSERT_EQ(Exposure_LimitsFor(12, 3, false, &lim), 0);
  EXPECT_EQ(lim.step, 3);
  ASSERT_EQ(Exposure_LimitsFor(14, 2, false, &lim), 0);
  EXPECT_EQ(lim.timeMax, 1024);
  ASSERT_EQ(Exposure_LimitsFor(20, 3, true, &lim), 0);
  EXPECT_EQ(lim.timeStart, 2560);
  EXPECT_EQ(Exposure_DefaultTarget(19), 220);
  EXPECT_EQ(Exposure_DefaultTarget(4), 190);
}

// A 90 x 60 frame's central ninth is x 30..59, y 20..39; it holds levels 100..149, each 12 times,
// while the 255 border is ignored.
TEST(Measure, BrightnessOnTheCentralNinthOnly) {
  std::vector<uint8_t> frame(90 * 60, 255);  // bright border
  for (int y = 20; y < 40; ++y)
    for (int x = 30; x < 60; ++x) frame[size_t(y) * 90 + x] = uint8_t(100 + (x - 30 + (y - 20) * 30) % 50);
  // 600 central pixels, d = 12: levels 149 and 148 hold 12 each.
  EXPECT_EQ(Measure_BrightnessLevel(frame.data(), 90, 60), 149);
  std::vector<uint8_t> dark(90 * 60, 0);
  // An all-zero frame reports 1, not 0.
  EXPECT_EQ(Measure_BrightnessLevel(dark.data(), 90, 60), 1);
}

// Only the 40 x 20 block at level 50 counts; the level-10 surround is outside the interior.
TEST(Measure, InteriorMeanAndSmallFrames) {
  std::vector<uint8_t> frame(100 * 80, 10);
  for (int y = 30; y < 50; ++y)
    for (int x = 30; x < 70; ++x) frame[size_t(y) * 100 + x] = 50;
  EXPECT_EQ(Measure_InteriorMean(frame.data(), 100, 80), 50);
  // Width 60 gives 0.
  EXPECT_EQ(Measure_InteriorMean(frame.data(), 60, 80), 0);
}

// A checkerboard puts 200 on even x + y and 190 on odd, so the two quadrant means differ by 10.
TEST(Measure, QuadImbalance) {
  std::vector<uint8_t> frame(100 * 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) frame[size_t(y) * 100 + x] = uint8_t(((x + y) % 2) ? 190 : 200);
  QuadMeans q = Measure_QuadImbalance(frame.data(), 100, 100, 50, 50);
  EXPECT_EQ(q.mean[0], 200);
  EXPECT_EQ(q.mean[1], 190);
  EXPECT_EQ(q.imbalance, 10);
  std::fill(frame.begin(), frame.end(), 100);  // no cell above 140
  q = Measure_QuadImbalance(frame.data(), 100, 100, 50, 50);
  EXPECT_EQ(q.mean[0], 128);
  EXPECT_EQ(q.imbalance, 0);
}

// Stripes two pixels wide alternate 0 and 255, giving full contrast in a 10-pixel block; a flat
// frame gives none.
TEST(Measure, BlockContrastAndMaps) {
  std::vector<uint8_t> flat(80 * 60, 90), stripes(80 * 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) stripes[size_t(y) * 80 + x] = uint8_t((x / 2) % 2 ? 255 : 0);
  EXPECT_EQ(Measure_BlockContrast(flat.data(), 80, 40, 30, 10), 0);
  EXPECT_EQ(Measure_BlockContrast(stripes.data(), 80, 40, 30, 10), 255);
  std::vector<uint8_t> map;
  int presence = -1;
  EXPECT_EQ(Measure_ContrastMap(stripes.data(), 80, 60, 0, map, &presence), 108);
  ASSERT_EQ(Measure_ContrastMap(stripes.data(), 80, 60, 20, map, &presence), 0);
  // Centres x = 20, 40 on the one line y = 20, then the line's 0.
  EXPECT_EQ(map, (std::vector<uint8_t>{255, 255, 0}));
  EXPECT_EQ(presence, 255);
}

TEST(Measure, ArrangeScannerContrastMap) {
  // 64 x 44 sensor, block 20: 3 columns, 2 lines.
  std::vector<uint8_t> map = {10, 20, 30, 40, 50, 60};
  // At corner (0,0) the window holds 10, 20, 40, 50, mean 30; the middle column takes all six,
  // mean 35.
  EXPECT_EQ(Measure_ArrangeContrastMap(20, 64, 44, 20, map), 2);
  // Kept as it is, then 3 x 3 means clipped at the edges.
  EXPECT_EQ(map, (std::vector<uint8_t>{30, 35, 40, 30, 35, 40}));
  map = {10, 20, 30, 40, 50, 60};  // column by column: columns (10, 20), (30, 40), (50, 60)
  EXPECT_EQ(Measure_ArrangeContrastMap(11, 64, 44, 20, map), 2);
  EXPECT_EQ(map, (std::vector<uint8_t>{25, 35, 45, 25, 35, 45}));
  EXPECT_EQ(Measure_ArrangeContrastMap(11, 64, 44, 0, map), -108);
}

TEST(Measure, LevelQuartiles) {
  std::vector<uint8_t> frame(1000);
  // Levels change every 5 bytes, so the 1000 bytes cycle through 0..99 twice.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t((i / 5) % 100);  // samples 0..99 twice
  const Quartiles q = Measure_LevelQuartiles(frame.data(), 100, 10);
  // 200 samples, the two at 99 left out: c = 49.
  EXPECT_EQ(q.q1, 25);
  EXPECT_EQ(q.q2, 50);
  EXPECT_EQ(q.q3, 75);
}

}  // namespace
}  // namespace tg::legacy
