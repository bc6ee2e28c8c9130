#include "tg/analysis/gabor_bank.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tg/analysis/angles.hpp"

namespace tg::analysis {
namespace {

void WriteBankDefaults(AnalysisParams& p) {
  p.filterWeightScale = kDefaultFilterWeightScale;
  p.poorBlockDivisor = kDefaultPoorBlockDivisor;
  p.goodBlockDivisorAdd = kDefaultGoodBlockDivisorAdd;
  p.gaussianWidthNumerator = kDefaultGaussianWidthNumerator;
  p.reserved112 = kDefaultReserved112;
  p.filterSign = kDefaultFilterSign;
  p.filterLowestFrequency = kDefaultLowestFrequency;
  p.filterFrequencyStep = kDefaultFrequencyStep;
  p.reserved84 = kDefaultReserved84;
  p.zeroMeanEvenKernels = kDefaultZeroMeanKernels;
}

// Kernel side from the Gaussian width, kept to what the tap lists and the
// guard bands hold (the default bank's sides are 25, 18, 14 and 12).
int KernelSize(float sigma) {
  const float size = sigma * kSizePerSigma / kSizeDivisor;
  if (!(size >= 1.0f)) return 1;  // also NaN
  if (size >= float(kMaxGaborKernelSize)) return kMaxGaborKernelSize;
  return int(size);
}

void SubtractMean(float* kernel, int size) {
  const int n = size * size;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += kernel[i];
  const float mean = sum / float(n);
  for (int i = 0; i < n; ++i) kernel[i] -= mean;
}

// The taps' weights on the grid of displacements dy, dx = -15..15, with the
// span they cover.
struct TapGrid {
  static constexpr int kCentre = kMaxGaborRows / 2;
  int16_t weight[kMaxGaborRows][kMaxGaborRows] = {};
  int dyMin = 0, dyMax = -1, dxMin = 0, dxMax = -1;
  bool empty = true;

  void Set(int dy, int dx, int16_t w) {
    weight[dy + kCentre][dx + kCentre] = w;
    dyMin = empty ? dy : std::min(dyMin, dy);
    dyMax = empty ? dy : std::max(dyMax, dy);
    dxMin = empty ? dx : std::min(dxMin, dx);
    dxMax = empty ? dx : std::max(dxMax, dx);
    empty = false;
  }
};

// The kernel rows of the taps, each rounded up to whole groups of
// kGaborRowGroup weights.
void FillRows(GaborFilter& f, const TapGrid& g) {
  f.rowFirst = g.dyMin;
  f.rowCount = g.dyMax - g.dyMin + 1;
  f.colFirst = g.dxMin;
  f.rowTaps = std::max((g.dxMax - g.dxMin + kGaborRowGroup) / kGaborRowGroup, 1) * kGaborRowGroup;
  std::memset(f.rows, 0, sizeof f.rows);
  for (int i = 0; i < f.rowCount; ++i)
    for (int j = 0; j <= g.dxMax - g.dxMin; ++j)
      f.rows[i][j] = g.weight[g.dyMin + i + TapGrid::kCentre][g.dxMin + j + TapGrid::kCentre];
}

// The nonzero weight of every displacement strictly inside the radius
// (size - 1) / 2, kept as taps (row by row, so that consecutive taps read
// neighbouring pixels) and as kernel rows.
void FillTaps(GaborFilter& f, const float* kernel, const AnalysisParams& p, int width) {
  const int r = (f.size - 1) / 2;
  f.tapCount = 0;
  f.weightSum = 0;
  TapGrid grid;
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dx * dx + dy * dy >= r * r) continue;
      const float k = kernel[(dx + r) * f.size + (dy + r)];
      const long scaled = std::lround(p.filterWeightScale * k) * long(p.filterSign);
      const int32_t w = int32_t(std::clamp(scaled, long(kMinGaborWeight), long(kMaxGaborWeight)));
      if (w == 0) continue;
      f.offset[f.tapCount] = dy * width + dx;
      f.weight[f.tapCount] = int16_t(w);
      grid.Set(dy, dx, int16_t(w));
      ++f.tapCount;
      f.weightSum += w;
    }
  }
  FillRows(f, grid);
}

void BuildFilter(GaborFilter& f, const AnalysisParams& p, int slot, int width) {
  float kernel[kMaxGaborKernelSize * kMaxGaborKernelSize];
  const int index = (slot + kKernelIndexShift) % kGaborSlots;
  Img_GaborKernel(f.size, f.sigmaAcross, f.sigmaAlong, f.frequency, index, kGaborSlots, kernel, nullptr);
  if (p.zeroMeanEvenKernels) SubtractMean(kernel, f.size);
  FillTaps(f, kernel, p, width);
}

}  // namespace

void Img_GaborKernel(int size, float sigmaAcross, float sigmaAlong, float frequency, int directionIndex, int directions,
                     float* even, float* odd) {
  const int h = (size - 1) / 2;
  const float a = float(directionIndex - 1) * kPi / float(directions);
  const float ca = std::cos(a), sa = std::sin(a);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const float along = float(j - h) * ca - float(i - h) * sa;
      const float across = float(j - h) * sa + float(i - h) * ca;
      const float g =
          std::exp(-0.5f * (along * along / (sigmaAlong * sigmaAlong) + across * across / (sigmaAcross * sigmaAcross)));
      const float phase = kTwoPi * frequency * across;
      if (even) even[i * size + j] = g * std::cos(phase);
      if (odd) odd[i * size + j] = g * std::sin(-phase);
    }
  }
}

void Img_BuildGaborBank(GaborBank& bank, AnalysisParams& p, int width) {
  if (p.filterLowestFrequency == 0.0f) WriteBankDefaults(p);
  for (int k = 0; k < kGaborClasses; ++k) {
    const float f = p.filterLowestFrequency + float(k) * p.filterFrequencyStep;
    const float sigma = p.gaussianWidthNumerator / f / kSigmaDivisor;
    const float along[kGaborVariants] = {sigma / p.poorBlockDivisor,
                                         sigma / (p.poorBlockDivisor + p.goodBlockDivisorAdd)};
    for (int v = 0; v < kGaborVariants; ++v) {
      for (int m = 0; m < kGaborSlots; ++m) {
        GaborFilter& filter = bank.filters[v][k][m];
        filter.frequency = f;
        filter.sigmaAcross = sigma;
        filter.sigmaAlong = along[v];
        filter.size = KernelSize(sigma);
        BuildFilter(filter, p, m, width);
      }
    }
  }
  bank.width = width;
}

int Gabor_Slot(uint8_t code) {
  const int m = ((code + 8) >> 4) - 8;
  return (m + kGaborSlots) % kGaborSlots;
}

int Gabor_Class(uint8_t ridge) { return std::min((ridge + kRidgeClassRound) >> kRidgeClassShift, kGaborClasses - 1); }

int Gabor_Variant(uint8_t quality, uint8_t consistency) {
  return int(quality) * int(consistency) / 255 > kShortVariantLevel ? kGaborVariantShort : kGaborVariantLong;
}

}  // namespace tg::analysis
