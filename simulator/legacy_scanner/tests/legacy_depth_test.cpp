// The imaging depth of the simulated legacy scanner, checked through the
// driver's own image code: raw frames of every element type turn upright
// under the driver's orientation, exposure and gain scale the brightness,
// the phase offsets show in the phase means, the rolling finger's contact
// band moves, the stored background unpacks to the empty platen, and every
// image type crosses the link through a session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "legacy_rig.hpp"
#include "protocol/opcodes.hpp"
#include "tg/legacy/background.hpp"
#include "tg/legacy/measure.hpp"
#include "tg/legacy/orient.hpp"

namespace tg::legacy::testing {
namespace {

using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;

ImageStepsState StateFor(const LegacyProfile& p) {
  ImageStepsState st;
  st.scanner.elementType = p.elementType;
  st.scanner.family = p.family;
  st.scanner.protocolVariant = p.variant;
  st.scanner.sensorWidth = p.width;
  st.scanner.sensorHeight = p.height;
  st.scanner.previewWidth = p.width / 2;
  st.scanner.previewHeight = p.height / 2;
  return st;
}

// The raw image of a type turned upright by the driver (no image steps).
std::vector<uint8_t> Upright(const LegacyProfile& p, const std::vector<uint8_t>& raw, int kind) {
  ImageStepsState st = StateFor(p);
  int w = 0, h = 0;
  Image_FrameSize(st.scanner, kind, &w, &h);
  std::vector<uint8_t> out(size_t(w) * h);
  EXPECT_EQ(Image_Orient(st, raw.data(), raw.size(), out.data(), out.size(), kind, nullptr), 0);
  return out;
}

int Mean(const std::vector<uint8_t>& v) {
  return v.empty() ? 0 : int((std::accumulate(v.begin(), v.end(), uint64_t{0}) + v.size() / 2) / v.size());
}

struct LayoutCase {
  int elementType;
  int variant;
  int tolerance;  // element types 4 and 7 read a compressed range
};

class RawLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every image type of the element type, oriented by the driver, is the
// scanner's upright frame sampled at the type's size.
TEST_P(RawLayout, TurnsUprightUnderTheDriversOrientation) {
  LegacyProfile p;
  p.elementType = GetParam().elementType;
  p.variant = GetParam().variant;
  p.width = 96;
  p.height = 120;
  LegacyScanner s(p);
  s.SetFingerOn(true);
  const std::vector<uint8_t> full = s.Frame();
  const int sizes[5][2] = {{}, {96, 120}, {48, 60}, {48, 120}, {24, 30}};
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE("image type " + std::to_string(kind));
    const int w = sizes[kind][0], h = sizes[kind][1];
    std::vector<uint8_t> raw = s.Image(kind);
    ASSERT_EQ(raw.size(), size_t(w) * h);
    std::vector<uint8_t> got = Upright(p, raw, kind);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int want = full[size_t(y * 120 / h) * 96 + size_t(x * 96 / w)];
        int have = got[size_t(y) * w + x];
        if (want > 0 && std::abs(want - have) > GetParam().tolerance) {
          FAIL() << "first differing pixel at (" << x << ", " << y << "): " << have << ", want " << want;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(ElementTypes, RawLayout,
                         ::testing::Values(LayoutCase{0, 1, 0}, LayoutCase{4, 1, 1}, LayoutCase{7, 3, 1},
                                           LayoutCase{5, 1, 0}, LayoutCase{8, 1, 0}, LayoutCase{14, 3, 0},
                                           LayoutCase{14, 2, 0}, LayoutCase{9, 2, 0}, LayoutCase{15, 2, 0},
                                           LayoutCase{16, 2, 0}, LayoutCase{11, 2, 0}, LayoutCase{19, 5, 0},
                                           LayoutCase{20, 3, 0}, LayoutCase{11, 1, 0}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return "type" + std::to_string(info.param.elementType) + "_variant" +
                                  std::to_string(info.param.variant);
                         });

// A scanner behind the fake FTDI bridge (fake clock), opened.
struct FtdiScanner {
  explicit FtdiScanner(LegacyProfile p) : rig(Transport::kFtdi, p) { EXPECT_EQ(rig.Open(), 0); }
  Protocol& Proto() { return rig.session->Protocol(); }
  uint16_t Parameter(uint8_t id, uint8_t op, uint16_t value) {
    uint16_t out = 0;
    EXPECT_EQ(Proto_SendParameter(Proto(), id, op, value), 0);
    EXPECT_EQ(Proto_ReadParameter(Proto(), &out), 0);
    return out;
  }
  // Capture, then transfer an image of the type chosen by parameter 30.
  std::vector<uint8_t> Transfer(int type) {
    Parameter(30, 2, uint16_t(type));
    const LegacyProfile& p = rig.scanner.Profile();
    EXPECT_EQ(Proto_SendCapture(Proto()), 0);
    EXPECT_EQ(Proto_ReadCapture(Proto()), 0);
    size_t size = Proto_ImageSize(type, p.width, p.height, p.elementType);
    std::vector<uint8_t> image(Proto_Padded(size));
    uint8_t nonce[16] = {9};
    EXPECT_EQ(Proto_SendTransfer(Proto(), nonce), 0);
    EXPECT_EQ(Proto_ReadImage(Proto(), image.size(), image.data(), nullptr), 0);
    image.resize(size);
    return image;
  }
  std::vector<uint8_t> UprightFull() { return Upright(rig.scanner.Profile(), Transfer(1), 1); }
  LegacyRig rig;
};

LegacyProfile SmallProfile(int elementType) {
  LegacyProfile p;
  p.elementType = elementType;
  p.width = 128;
  p.height = 160;
  p.secondWidth = 64;
  p.secondHeight = 80;
  return p;
}

TEST(SimulatedLegacyImages, EveryImageTypeCrossesTheLinkThroughASession) {
  LegacyProfile p = SmallProfile(14);
  p.variant = 3;
  FtdiScanner f(p);
  f.rig.scanner.SetFingerOn(true);
  for (int type = 1; type <= 4; ++type) {
    SCOPED_TRACE("image type " + std::to_string(type));
    std::vector<uint8_t> got = f.Transfer(type);
    EXPECT_EQ(got, f.rig.scanner.Image(type));
    EXPECT_GT(Mean(got), 0);
  }
}

// The plain grab of protocol variant 2 brings the image of the scanner's
// image mode (parameter 30); type 3 is for element type 14 only.
TEST(SimulatedLegacyImages, EveryImageTypeComesByThePlainGrab) {
  LegacyProfile p = SmallProfile(16);
  p.variant = 2;
  p.family = 5;
  FtdiScanner f(p);
  f.rig.scanner.SetFingerOn(true);
  for (int type : {1, 2, 4}) {
    SCOPED_TRACE("image type " + std::to_string(type));
    f.Parameter(30, 2, uint16_t(type));
    const size_t size = Proto_ImageSize(type, 128, 160, 16);
    std::vector<uint8_t> image(Proto_Padded(size) + 8);
    uint8_t nonce[16] = {};
    size_t length = 0;
    ASSERT_EQ(Proto_SendGrab(f.Proto(), nonce), 0);
    ASSERT_EQ(Proto_ReadGrab(f.Proto(), Proto_Padded(size) + 6, size - 2, image.data(), image.size(), &length), 0);
    ASSERT_EQ(length, size + 2);
    image.resize(size);
    EXPECT_EQ(image, f.rig.scanner.Image(type));
  }
}

// Brightness follows exposure (parameter 25) x gain (parameter 28) against
// the reference; the two read the reference until written.
TEST(SimulatedLegacyImages, BrightnessScalesWithExposureTimesGain) {
  FtdiScanner f(SmallProfile(0));
  EXPECT_EQ(f.Parameter(25, 1, 0), 100);
  EXPECT_EQ(f.Parameter(28, 1, 0), 32);
  const int reference = Mean(f.UprightFull());
  ASSERT_GT(reference, 150);
  struct Case {
    uint16_t exposure, gain;
    double factor;
  } cases[] = {{50, 32, 0.5}, {100, 16, 0.5}, {25, 64, 0.5}, {100, 8, 0.25}, {80, 40, 1.0}, {10, 32, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("exposure " + std::to_string(c.exposure) + " gain " + std::to_string(c.gain));
    f.Parameter(25, 2, c.exposure);
    f.Parameter(28, 2, c.gain);
    EXPECT_NEAR(Mean(f.UprightFull()), reference * c.factor, 1.5);
  }
}

// Element type 5 reaches an interior mean of 160 or 110 by its gain; lowering
// the gain by 5 from 160 darkens the frame in proportion.
TEST(SimulatedLegacyImages, ElementFiveFramesOfAGivenInteriorMean) {
  FtdiScanner f(SmallProfile(5));
  std::vector<uint8_t> frame = f.UprightFull();
  const int base = Measure_InteriorMean(frame.data(), 128, 160);
  ASSERT_GT(base, 100);
  for (int target : {160, 110}) {
    SCOPED_TRACE("mean " + std::to_string(target));
    const uint16_t gain = uint16_t(std::lround(32.0 * target / base));
    f.Parameter(28, 2, gain);
    frame = f.UprightFull();
    const int m = Measure_InteriorMean(frame.data(), 128, 160);
    EXPECT_NEAR(m, target, target / 32.0 + 1);
    f.Parameter(28, 2, uint16_t(gain - 5));
    frame = f.UprightFull();
    EXPECT_NEAR(Measure_InteriorMean(frame.data(), 128, 160), m * (gain - 5.0) / gain, 1.5);
  }
}

TEST(SimulatedLegacyImages, AutomaticExposureBringsTheEmptyPlatenToTheTarget) {
  FtdiScanner f(SmallProfile(0));
  f.Parameter(25, 2, 30);  // far too dark by hand
  f.Parameter(40, 2, 150);
  f.Parameter(54, 2, 1);
  EXPECT_NEAR(Mean(f.UprightFull()), 150, 1);
  f.Parameter(54, 2, 0);
  EXPECT_LT(Mean(f.UprightFull()), 80);
}

// Sensing-element registers 5 to 8 offset the four read-out phases.
TEST(SimulatedLegacyImages, PhaseOffsetsShowInThePhaseMeans) {
  FtdiScanner f(SmallProfile(0));
  const int8_t offsets[4] = {6, -4, 0, 10};
  for (int i = 0; i < 4; ++i) {
    uint8_t a = 0, b = 0;
    ASSERT_EQ(Proto_SendElement(f.Proto(), uint8_t(5 + i), 2, uint8_t(offsets[i]), 0), 0);
    ASSERT_EQ(Proto_ReadElement(f.Proto(), &a, &b), 0);
  }
  std::vector<uint8_t> frame = f.UprightFull();
  QuadMeans q = Measure_QuadImbalance(frame.data(), 128, 160, 64, 80);
  ASSERT_GT(q.imbalance, 0);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(q.mean[i] - q.mean[0], offsets[i] - offsets[0], 1) << "phase " << i;
}

// The column of the finger as the host finds it: contrast-weighted block
// centres.
int FingerColumn(const std::vector<uint8_t>& frame, int w, int h) {
  double sum = 0, weight = 0;
  for (int y = 16; y < h - 16; y += 16)
    for (int x = 16; x < w - 16; x += 16) {
      int c = Measure_BlockContrast(frame.data(), w, x, y, 8);
      if (c < 60) continue;
      sum += double(x) * c;
      weight += c;
    }
  return weight == 0 ? -1 : int(sum / weight);
}

// A rolled finger lays down a print much wider than the finger pressed
// flat (0.8 of the platen here), and its contact band, half as wide as that
// print, rolls across it from the print's left edge to its right edge, one
// step per capture: the finger's column starts and ends outside the middle
// half of the platen, where a host sees a roll begin.
TEST(SimulatedLegacyImages, RollingFingerRollsItsContactBandAcrossTheRolledPrint) {
  LegacyProfile p = SmallProfile(0);
  p.width = 320;
  p.height = 240;
  FtdiScanner f(p);
  int left = 0, right = 0;
  f.rig.scanner.RolledPrintEdges(&left, &right);
  EXPECT_NEAR(right - left, 0.8 * 320, 2);
  const int half = (right - left) / 4;
  f.rig.scanner.StartRoll(4);
  std::vector<int> columns;
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("capture " + std::to_string(k));
    std::vector<uint8_t> frame = f.UprightFull();
    const int centre = left + std::min(k, 3) * (right - left) / 3;  // it stays at the end
    EXPECT_EQ(f.rig.scanner.RollCentre(), centre);
    columns.push_back(FingerColumn(frame, 320, 240));
    EXPECT_LE(std::abs(columns.back() - centre), half);
    // Outside the band the platen is empty.
    for (int x : {centre - half - 24, centre + half + 24}) {
      if (x < 16 || x >= 304) continue;
      EXPECT_LT(Measure_BlockContrast(frame.data(), 320, x, 120, 8), 20) << "column " << x;
    }
  }
  EXPECT_LT(columns.front(), 320 / 4);
  EXPECT_GT(columns.back(), 320 * 3 / 4);
  f.rig.scanner.StopRoll();
  EXPECT_EQ(f.rig.scanner.RollCentre(), -1);
  EXPECT_EQ(FingerColumn(f.UprightFull(), 320, 240), -1);

  // The whole rolled print at once: ridges from one edge to the other.
  f.rig.scanner.ShowRolledPrint(true);
  std::vector<uint8_t> frame = f.UprightFull();
  for (int x : {left + 24, 160, right - 24}) EXPECT_GT(Measure_BlockContrast(frame.data(), 320, x, 120, 8), 60) << x;
}

std::vector<uint8_t> ReadBlock(FtdiScanner& f, uint32_t block, uint32_t length) {
  std::vector<uint8_t> data(length);
  size_t moved = 0;
  EXPECT_EQ(Proto_SendCodeTransfer(f.Proto(), 1, 12, block, length, nullptr), 0);
  const int r = Proto_ReadCodeTransfer(f.Proto(), 1, length, data.data(), data.size(), &moved);
  EXPECT_TRUE(r == 0 || (r == 40 && moved < length)) << r;
  data.resize(moved);
  return data;
}

// Writing parameter 82 with 0x8000 stores the empty platen as block means
// (code-transfer kind 12) and answers its mean, as does reading it with
// 0x8000; the blocks unpacked and oriented by the driver give back the
// empty platen.
TEST(SimulatedLegacyImages, StoredBackgroundUnpacksToTheEmptyPlaten) {
  for (int elementType : {0, 20, 5}) {
    SCOPED_TRACE("element type " + std::to_string(elementType));
    LegacyProfile p = SmallProfile(elementType);
    p.width = 256;
    p.height = 192;
    FtdiScanner f(p);
    EXPECT_EQ(f.Parameter(82, 1, 0x8000), 0);
    EXPECT_TRUE(ReadBlock(f, 0, 2).empty());
    const int state = f.Parameter(82, 2, 0x8000);
    std::vector<uint8_t> platen = f.UprightFull();
    EXPECT_NEAR(state, Mean(platen), 1);
    EXPECT_EQ(f.Parameter(82, 1, 0x8000), state);
    EXPECT_EQ(f.Parameter(82, 2, 0x9000), 0);

    const int b = elementType == 20 ? 32 : 8;
    std::vector<uint8_t> head = ReadBlock(f, 0, 2);
    ASSERT_EQ(head.size(), 2u);
    const uint16_t n = uint16_t(head[0] | head[1] << 8);  // little-endian profile
    EXPECT_EQ(n, (256 / b) * (192 / b));
    std::vector<uint8_t> blocks = ReadBlock(f, 1, n);
    ASSERT_EQ(blocks.size(), n);
    std::vector<uint8_t> dark = ReadBlock(f, 2, 2);
    EXPECT_EQ(dark, (std::vector<uint8_t>{0, 0}));

    // Raw lines: W lines of H for element types 0 and 5, H lines of W for 20.
    const bool transposed = elementType != 20;
    const int lineLength = transposed ? 192 : 256, lines = transposed ? 256 : 192;
    std::vector<uint8_t> raw(size_t(lineLength) * lines);
    int blockMean = 0, top = 0;
    Background_FromBlocks(blocks.data(), lineLength, lines, b, 0, false, raw.data(), &blockMean, &top);
    EXPECT_NEAR(blockMean, state, 1);
    std::vector<uint8_t> model = Upright(p, raw, 1);
    for (int y = b; y < 192 - b; y += 7)
      for (int x = b; x < 256 - b; x += 7)
        ASSERT_NEAR(model[size_t(y) * 256 + x], platen[size_t(y) * 256 + x], 3) << "at (" << x << ", " << y << ")";
  }
}

// A scanner set up with its background holds the empty platen's, even with
// a finger on: the same blocks a store request over an empty platen keeps.
TEST(SimulatedLegacyImages, BackgroundSetUpIsTheEmptyPlatens) {
  LegacyProfile p = SmallProfile(0);
  FtdiScanner requested(p), setUp(p);
  const int state = requested.Parameter(82, 2, 0x8000);
  setUp.rig.scanner.SetFingerOn(true);
  setUp.rig.scanner.StoreBackground();
  EXPECT_EQ(setUp.Parameter(82, 1, 0x8000), state);
  EXPECT_EQ(ReadBlock(setUp, 1, 4096), ReadBlock(requested, 1, 4096));
}

// The block-contrast map comes in the element type's order: arranged by the
// driver it is the same map for every element type.
TEST(SimulatedLegacyImages, ContrastMapArrivesInTheElementTypesOrder) {
  auto arranged = [](int elementType) {
    FtdiScanner f(SmallProfile(elementType));
    f.rig.scanner.SetFingerOn(true);
    const size_t size = Proto_ContrastMapSize(128, 160, 16);
    std::vector<uint8_t> map(size);
    EXPECT_EQ(Proto_SendContrastMap(f.Proto(), 16), 0);
    EXPECT_EQ(Proto_ReadContrastMap(f.Proto(), map.data(), size), 0);
    EXPECT_EQ(Measure_ArrangeContrastMap(elementType, 128, 160, 16, map), (160 - 24) / 16 + 1);
    return map;
  };
  const std::vector<uint8_t> upright = arranged(20);
  ASSERT_GT(*std::max_element(upright.begin(), upright.end()), 0);
  for (int elementType : {0, 5, 14, 15, 19})
    EXPECT_EQ(arranged(elementType), upright) << "element type " << elementType;
}

// Sensor height and width read from parameters 33 and 34.
TEST(SimulatedLegacyImages, SensorSizeParameters) {
  FtdiScanner f(SmallProfile(0));
  EXPECT_EQ(f.Parameter(33, 1, 0), 160);
  EXPECT_EQ(f.Parameter(34, 1, 0), 128);
}

}  // namespace
}  // namespace tg::legacy::testing
