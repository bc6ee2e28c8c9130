// The Gabor filter bank: its sizes and the parameters it writes back, when
// it is rebuilt, how a block picks its filter, and that each orientation
// slot redraws ridges of its own direction and not the perpendicular ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enhance_test_support.hpp"
#include "tg/analysis/enhance_ridges.hpp"
#include "tg/analysis/gabor_bank.hpp"
#include "tg/sim/grating.hpp"

namespace tg::analysis {
namespace {

using testing::Contexts;
using testing::Correlation;
using testing::DefaultParams;
using testing::kPiD;
using testing::SetGrid;
using testing::SetRegion;

TEST(GaborBank, FirstBuildWritesTheBankParametersAndSizes) {
  AnalysisParams params = DefaultParams();
  ASSERT_EQ(params.filterLowestFrequency, 0.0f);
  auto bank = std::make_unique<GaborBank>();
  Img_BuildGaborBank(*bank, params, 455);
  EXPECT_EQ(bank->width, 455);
  EXPECT_EQ(params.filterLowestFrequency, 0.08f);
  EXPECT_EQ(params.filterFrequencyStep, 0.03f);
  EXPECT_EQ(params.reserved84, 1.0f);
  EXPECT_EQ(params.filterWeightScale, 1500.0f);
  EXPECT_EQ(params.poorBlockDivisor, 0.75f);
  EXPECT_EQ(params.goodBlockDivisorAdd, 0.6f);
  EXPECT_EQ(params.gaussianWidthNumerator, 3.4f);
  EXPECT_EQ(params.reserved112, 1.0f);
  EXPECT_EQ(params.zeroMeanEvenKernels, 1);
  EXPECT_EQ(params.filterSign, -1);
  // Reloading the defaults keeps what the bank wrote.
  Params_LoadDefaults(params);
  EXPECT_EQ(params.filterLowestFrequency, 0.08f);

  const int sizes[kGaborClasses] = {25, 18, 14, 12};
  const float frequencies[kGaborClasses] = {0.08f, 0.11f, 0.14f, 0.17f};
  for (int k = 0; k < kGaborClasses; ++k) {
    for (int m = 0; m < kGaborSlots; ++m) {
      const GaborFilter& lng = bank->filters[kGaborVariantLong][k][m];
      const GaborFilter& shrt = bank->filters[kGaborVariantShort][k][m];
      EXPECT_EQ(lng.size, sizes[k]);
      EXPECT_EQ(shrt.size, sizes[k]);
      EXPECT_NEAR(lng.frequency, frequencies[k], 1e-6);
      EXPECT_FLOAT_EQ(lng.sigmaAlong, lng.sigmaAcross / 0.75f);
      EXPECT_FLOAT_EQ(shrt.sigmaAlong, shrt.sigmaAcross / 1.35f);
      EXPECT_NEAR(lng.sigmaAcross, 3.4 / frequencies[k] / 9, 1e-4);
    }
  }
}

// Every tap lies strictly inside the radius (size - 1) / 2, has a nonzero
// weight and an offset dy x width + dx; the weights sum to weightSum.
TEST(GaborBank, TapsLieInsideTheRadius) {
  AnalysisParams params = DefaultParams();
  auto bank = std::make_unique<GaborBank>();
  const int width = 301;
  Img_BuildGaborBank(*bank, params, width);
  for (const auto& variant : bank->filters) {
    for (const auto& cls : variant) {
      for (const GaborFilter& f : cls) {
        const int r = (f.size - 1) / 2;
        ASSERT_GT(f.tapCount, 0);
        ASSERT_LE(f.tapCount, kMaxGaborTaps);
        int32_t sum = 0;
        for (int t = 0; t < f.tapCount; ++t) {
          const int dy = int(std::lround(double(f.offset[t]) / width));
          const int dx = f.offset[t] - dy * width;
          EXPECT_LT(dx * dx + dy * dy, r * r);
          EXPECT_NE(f.weight[t], 0);
          sum += f.weight[t];
        }
        EXPECT_EQ(sum, f.weightSum);
        // The bank's sign (-1) and zero-mean kernels leave a negative sum:
        // dark ridge centres stay dark.
        EXPECT_LT(f.weightSum, 0);
      }
    }
  }
  EXPECT_EQ(bank->filters[0][0][0].tapCount, 437);
}

TEST(GaborBank, FilterChoiceOfABlock) {
  struct SlotCase {
    int code, slot;
  } slots[] = {{128, 0}, {135, 0}, {136, 1}, {144, 1},  {0, 8},   {7, 8},  {8, 9},
               {248, 8}, {255, 8}, {120, 0}, {119, 15}, {192, 4}, {64, 12}};
  for (const auto& c : slots) EXPECT_EQ(Gabor_Slot(uint8_t(c.code)), c.slot) << "code " << c.code;

  struct ClassCase {
    int ridge, cls;
  } classes[] = {{0, 0}, {31, 0}, {32, 1}, {95, 1}, {96, 2}, {159, 2}, {160, 3}, {223, 3}, {224, 3}, {255, 3}};
  for (const auto& c : classes) EXPECT_EQ(Gabor_Class(uint8_t(c.ridge)), c.cls) << "ridge " << c.ridge;

  // quality x consistency / 255 (integer) must exceed 20 for the short variant.
  struct VariantCase {
    int quality, consistency, variant;
  } variants[] = {{255, 20, kGaborVariantLong},  {255, 21, kGaborVariantShort}, {51, 100, kGaborVariantLong},
                  {100, 53, kGaborVariantLong},  {100, 54, kGaborVariantShort}, {0, 255, kGaborVariantLong},
                  {255, 255, kGaborVariantShort}};
  for (const auto& c : variants) {
    EXPECT_EQ(Gabor_Variant(uint8_t(c.quality), uint8_t(c.consistency)), c.variant)
        << c.quality << " x " << c.consistency;
  }
}

// A full-frame grating stored bottom row first, a grid over the whole image
// and one region; every block gets the same maps.
struct FlatMaps {
  uint8_t orientation, ridge, quality, consistency;
};

void PrepareGrating(Contexts& c, double angle, double period, FlatMaps maps, int size = 200) {
  sim::GratingParams g = testing::Grating(size, size, angle, period);
  g.halfAxisX = g.halfAxisY = 10 * size;
  c.Load(sim::Grating_Render(g));
  FingerWorkContext& k = *c.current;
  const int blocks = (size - 12 - 9) / 10 + 1;
  SetGrid(k, 10, 12, blocks, blocks);
  SetRegion(k, 0, std::vector<std::pair<int, int>>(size_t(blocks), {0, blocks - 1}));
  for (int i = 0; i < blocks * blocks; ++i) {
    k.orientationMap[i] = maps.orientation;
    k.ridgeMap[i] = maps.ridge;
    k.qualityMap[i] = maps.quality;
    k.consistencyMap[i] = maps.consistency;
  }
}

bool Interior(int x, int y) { return x >= 40 && x < 160 && y >= 40 && y < 160; }

// The orientation code of slot m: ridge direction m pi / 16.
uint8_t SlotCode(int m) { return uint8_t((16 * m + 128) & 0xFF); }

double Spread(const GreyImage& image) {
  double sum = 0, squares = 0;
  int n = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!Interior(x, y)) continue;
      sum += image.At(x, y);
      squares += double(image.At(x, y)) * image.At(x, y);
      ++n;
    }
  return std::sqrt(squares / n - (sum / n) * (sum / n));
}

int SlotSteps(int a, int b) {
  const int d = std::abs(a - b) % 16;
  return std::min(d, 16 - d);
}

// Ridges of slot m's direction come out in phase and amplified (the filter
// output saturates towards black ridges and white valleys), as do those of
// the slots up to 3 steps away; the slots within 2 steps of the
// perpendicular pass them only weakly. This pins the axes of the kernel:
// with its rows and columns swapped, slot m would filter the mirrored
// direction -m, and the band of amplifying slots would centre there.
TEST(GaborBank, EachSlotRedrawsRidgesOfItsDirection) {
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  for (int m = 0; m < kGaborSlots; ++m) {
    const double angle = m * kPiD / 16;
    for (int slot = 0; slot < kGaborSlots; ++slot) {
      const int steps = SlotSteps(slot, m);
      if (steps > 3 && steps < 6) continue;
      Contexts c;
      PrepareGrating(c, angle, 9.0, {SlotCode(slot), 80, 0, 0});
      const GreyImage before = c.Image();
      Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kWhiten);
      const GreyImage after = c.Image();
      const double gain = Spread(after) / Spread(before);
      if (steps <= 3) {
        EXPECT_GT(Correlation(before, after, Interior), 0.8) << "slot " << slot << " on ridges of slot " << m;
        EXPECT_GT(gain, 1.5) << "slot " << slot << " on ridges of slot " << m;
      } else {
        EXPECT_LT(gain, 0.5) << "slot " << slot << " on ridges of slot " << m;
      }
    }
  }
}

TEST(GaborBank, RebuiltOnlyWhenTheWidthChanges) {
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  Contexts c;
  PrepareGrating(c, 0.3, 9.0, {SlotCode(2), 80, 0, 0});
  Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kKeep);
  ASSERT_EQ(state.bank->width, 200);
  // Mark a tap: a second image of the same width keeps the bank as it is.
  GaborFilter& f = state.bank->filters[0][1][2];
  const int32_t weight = f.weight[0];
  f.weight[0] = int16_t(weight + 1);
  PrepareGrating(c, 0.3, 9.0, {SlotCode(2), 80, 0, 0});
  Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kKeep);
  EXPECT_EQ(f.weight[0], weight + 1);
  // Another width rebuilds it, offsets included.
  PrepareGrating(c, 0.3, 9.0, {SlotCode(2), 80, 0, 0}, 240);
  Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kKeep);
  EXPECT_EQ(state.bank->width, 240);
  EXPECT_EQ(f.weight[0], weight);
  const int r = (f.size - 1) / 2;
  EXPECT_EQ(f.offset[0] / 240, -(r - 1));  // the first row of taps is r - 1 rows above the centre
}

// A parameter block whose bank fields are already set (filterLowestFrequency not 0).
AnalysisParams BankParams(float lowestFrequency, float frequencyStep, float weightScale) {
  AnalysisParams params = DefaultParams();
  params.filterLowestFrequency = lowestFrequency;
  params.filterFrequencyStep = frequencyStep;
  params.filterWeightScale = weightScale;
  params.poorBlockDivisor = 0.75f;
  params.goodBlockDivisorAdd = 0.6f;
  params.gaussianWidthNumerator = 3.4f;
  params.filterSign = -1;
  params.zeroMeanEvenKernels = 1;
  return params;
}

TEST(GaborBank, ParametersAlreadySetAreKept) {
  AnalysisParams params = BankParams(0.1f, 0.02f, 1000.0f);
  auto bank = std::make_unique<GaborBank>();
  Img_BuildGaborBank(*bank, params, 100);
  EXPECT_EQ(params.filterWeightScale, 1000.0f);
  EXPECT_NEAR(bank->filters[0][1][0].frequency, 0.12f, 1e-6);
  EXPECT_EQ(bank->filters[0][0][0].size, 20);  // 3.4 / 0.1 / 9 x 5.5 = 20.8
}

TEST(GaborBank, KernelSidesStayWithinTheTapLists) {
  // A lowest frequency far below the default would give sides of 100 pixels;
  // the bank keeps them to what its tap lists and guard bands hold.
  AnalysisParams params = BankParams(0.01f, 0.03f, 1500.0f);
  auto bank = std::make_unique<GaborBank>();
  Img_BuildGaborBank(*bank, params, 500);
  const GaborFilter& f = bank->filters[0][0][0];
  EXPECT_EQ(f.size, kMaxGaborKernelSize);
  EXPECT_LE(f.tapCount, kMaxGaborTaps);
}

}  // namespace
}  // namespace tg::analysis
