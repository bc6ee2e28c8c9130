#include "tg/analysis/block_gradients.hpp"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

// The window sums are scaled down by 16 (the gradient masks are 2 x 2 sums),
// the adjacent-sample difference sums by 4.
constexpr int kMomentShift = 4;
constexpr int32_t kMomentHalf = 8;
constexpr int32_t kMomentDivisor = 16;
constexpr int kDifferenceShift = 2;
// Energy: the mean squared gradient of a window relative to 127.5^2.
constexpr float kEnergyNorm = 16256.25f;
// Ridge measure: the level subtracted before scaling.
constexpr float kRidgeOffset = 6.0f;

uint8_t ClampByte(long v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct Direction {
  float sinPhi;
  float cosPhi;
};

// The dominant eigenvector of the gradient moments, turned to the ridge
// direction phi.
Direction RidgeDirection(int32_t gxx, int32_t gyy, int32_t gxy) {
  if (gxy == 0) return gyy < gxx ? Direction{1.0f, 0.0f} : Direction{0.0f, 1.0f};
  const float v = float(gyy - gxx) / (2.0f * float(gxy));
  const float sign = gxy > 0 ? 1.0f : -1.0f;
  const float t = v - sign * std::sqrt(v * v + 1.0f);
  const float norm = std::sqrt(t * t + 1.0f);
  return Direction{t / norm, 1.0f / norm};
}

uint8_t CoherenceByte(int32_t gxx, int32_t gyy, int32_t gxy, int32_t energy) {
  if (energy <= 0) return 0;
  const float fxy = float(gxy);
  const float fd = float(gxx - gyy);
  const float coherence = std::sqrt(4.0f * fxy * fxy + fd * fd) / float(energy);
  // The rounded moments can put the ratio a hair above 1; a byte holds 255.
  return ClampByte(std::lround(coherence * 255.0f));
}

uint8_t EnergyByte(int32_t energy, int halfSize, float scale) {
  const int side = 2 * halfSize - 1;
  const long v = std::lround(float(energy) / (float(side * side) * kEnergyNorm) * scale);
  return ClampByte(v);
}

uint8_t RidgeByte(const BlockSums& s, int32_t energy, Direction d, float scale) {
  const float hx = float(s.hx >> kDifferenceShift);
  const float hy = float(s.hy >> kDifferenceShift);
  const float vx = float(s.vx >> kDifferenceShift);
  const float vy = float(s.vy >> kDifferenceShift);
  const float r = float(energy > 0 ? energy : 1);
  const float across = std::sqrt((hx * hx + hy * hy) / r);
  const float along = std::sqrt((vx * vx + vy * vy) / r);
  const long v = std::lround((std::fabs(d.sinPhi) * across + d.cosPhi * along - kRidgeOffset) * scale);
  return ClampByte(v);
}

// ---- whole-grid pass ----

using Strip = GradientStrip;

// Gradients of one image row over n pixels; above and below point at the
// pixel left of the first one in the rows before and after it.
void RowGradients(const uint8_t* __restrict above, const uint8_t* __restrict below, int n, int32_t* __restrict gx,
                  int32_t* __restrict gy) {
  for (int i = 0; i < n; ++i) {
    const int32_t a = above[i], b = above[i + 2], c = below[i], d = below[i + 2];
    gx[i] = a + c - b - d;
    gy[i] = a + b - c - d;
  }
}

void AddMoments(Strip& st, const int32_t* __restrict gx, const int32_t* __restrict gy, int n) {
  int32_t* __restrict xx = st.xx;
  int32_t* __restrict yy = st.yy;
  int32_t* __restrict xy = st.xy;
  for (int i = 0; i < n; ++i) {
    xx[i] += gx[i] * gx[i];
    yy[i] += gy[i] * gy[i];
    xy[i] += gx[i] * gy[i];
  }
}

void AddHorizontalDifferences(Strip& st, const int32_t* __restrict gx, const int32_t* __restrict gy, int n) {
  int32_t* __restrict hx = st.hx;
  int32_t* __restrict hy = st.hy;
  for (int i = 0; i + 1 < n; ++i) {
    hx[i] += std::abs(gx[i + 1] - gx[i]);
    hy[i] += std::abs(gy[i + 1] - gy[i]);
  }
}

void AddVerticalDifferences(Strip& st, const int32_t* __restrict gx, const int32_t* __restrict gy,
                            const int32_t* __restrict px, const int32_t* __restrict py, int n) {
  int32_t* __restrict vx = st.vx;
  int32_t* __restrict vy = st.vy;
  for (int i = 0; i < n; ++i) {
    vx[i] += std::abs(gx[i] - px[i]);
    vy[i] += std::abs(gy[i] - py[i]);
  }
}

void ClearColumns(Strip& st, int n) {
  for (int32_t* column : {st.xx, st.yy, st.xy, st.hx, st.hy, st.vx, st.vy}) {
    for (int i = 0; i < n; ++i) column[i] = 0;
  }
}

// Column sums of the window rows top..top + side - 1 over the n pixels from
// column left.
void SumStrip(const FingerWorkContext& c, Strip& st, int left, int top, int side, int n) {
  ClearColumns(st, n);
  const size_t stride = c.width;
  for (int k = 0; k < side; ++k) {
    const size_t y = size_t(top + k);
    const uint8_t* above = c.image + (y - 1) * stride + size_t(left - 1);
    const uint8_t* below = c.image + (y + 1) * stride + size_t(left - 1);
    int32_t* gx = st.gx[k & 1];
    int32_t* gy = st.gy[k & 1];
    RowGradients(above, below, n, gx, gy);
    AddMoments(st, gx, gy, n);
    AddHorizontalDifferences(st, gx, gy, n);
    if (k > 0) AddVerticalDifferences(st, gx, gy, st.gx[(k + 1) & 1], st.gy[(k + 1) & 1], n);
  }
}

int32_t SumRange(const int32_t* column, int first, int count) {
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += column[first + i];
  return sum;
}

// Window sums of the block whose window starts at strip column first.
BlockSums WindowSums(const Strip& st, int first, int side) {
  BlockSums s;
  s.xx = SumRange(st.xx, first, side);
  s.yy = SumRange(st.yy, first, side);
  s.xy = SumRange(st.xy, first, side);
  s.hx = SumRange(st.hx, first, side - 1);
  s.hy = SumRange(st.hy, first, side - 1);
  s.vx = SumRange(st.vx, first, side);
  s.vy = SumRange(st.vy, first, side);
  return s;
}

void StoreOutputs(FingerWorkContext& c, size_t i, const BlockOutputs& out, MapSwitches switches, float* cos2,
                  float* sin2) {
  if (switches.energy) c.energyMap[i] = out.energy;
  if (switches.coherence) c.coherenceMap[i] = out.coherence;
  if (switches.ridge) c.ridgeMap[i] = out.ridge;
  cos2[i] = out.cos2;
  sin2[i] = out.sin2;
}

}  // namespace

bool Img_BlockSums(const FingerWorkContext& c, int h, int cx, int cy, BlockSums& sums) {
  if (c.image == nullptr || h < 1 || cx - h < 0 || cy - h < 0 || cx + h >= c.width || cy + h >= c.height) {
    return false;
  }
  const int side = 2 * h - 1;
  const size_t stride = c.width;
  auto at = [&](int x, int y) { return int32_t(c.image[size_t(y) * stride + size_t(x)]); };
  auto gradients = [&](int x, int y, int32_t& gx, int32_t& gy) {
    gx = at(x - 1, y - 1) + at(x - 1, y + 1) - at(x + 1, y - 1) - at(x + 1, y + 1);
    gy = at(x - 1, y - 1) + at(x + 1, y - 1) - at(x - 1, y + 1) - at(x + 1, y + 1);
  };
  BlockSums s;
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      const int x = cx - h + 1 + i, y = cy - h + 1 + j;
      int32_t gx, gy, rx, ry, dx, dy;
      gradients(x, y, gx, gy);
      s.xx += gx * gx;
      s.yy += gy * gy;
      s.xy += gx * gy;
      if (i + 1 < side) {
        gradients(x + 1, y, rx, ry);
        s.hx += std::abs(rx - gx);
        s.hy += std::abs(ry - gy);
      }
      if (j + 1 < side) {
        gradients(x, y + 1, dx, dy);
        s.vx += std::abs(dx - gx);
        s.vy += std::abs(dy - gy);
      }
    }
  }
  sums = s;
  return true;
}

BlockOutputs Img_BlockOutputs(const BlockSums& s, const AnalysisParams& params, MapSwitches switches) {
  const int32_t gxx = s.xx >> kMomentShift;
  const int32_t gyy = s.yy >> kMomentShift;
  // Halves away from zero: a negative sum is divided with truncation.
  const int32_t gxy = s.xy >= 0 ? (s.xy + kMomentHalf) >> kMomentShift : (s.xy - kMomentHalf) / kMomentDivisor;
  const int32_t energy = gxx + gyy;
  const Direction d = RidgeDirection(gxx, gyy, gxy);
  BlockOutputs out;
  out.cos2 = 2.0f * d.cosPhi * d.cosPhi - 1.0f;
  out.sin2 = 2.0f * d.sinPhi * d.cosPhi;
  if (switches.coherence) out.coherence = CoherenceByte(gxx, gyy, gxy, energy);
  if (switches.energy) out.energy = EnergyByte(energy, params.gradientHalfSize, params.energyScale);
  if (switches.ridge) out.ridge = RidgeByte(s, energy, d, params.ridgeScale);
  return out;
}

bool Img_BlockGradients(const FingerWorkContext& context, const AnalysisParams& params, int centreX, int centreY,
                        MapSwitches switches, BlockOutputs& outputs) {
  BlockSums sums;
  if (!Img_BlockSums(context, params.gradientHalfSize, centreX, centreY, sums)) return false;
  outputs = Img_BlockOutputs(sums, params, switches);
  return true;
}

void Img_GridGradients(FingerWorkContext& c, const AnalysisParams& params, MapSwitches switches, GradientStrip& st,
                       float* cos2, float* sin2) {
  const int h = params.gradientHalfSize;
  const int side = 2 * h - 1;
  const int s = c.blockSize;
  const int left = c.marginX - h + 1;
  const int n = s * (c.blockCols - 1) + side;
  for (int row = 0; row < c.blockRows; ++row) {
    SumStrip(c, st, left, c.marginY + row * s - h + 1, side, n);
    for (int col = 0; col < c.blockCols; ++col) {
      const BlockOutputs out = Img_BlockOutputs(WindowSums(st, col * s, side), params, switches);
      StoreOutputs(c, BlockIndex(c, col, row), out, switches, cos2, sin2);
    }
  }
}

}  // namespace tg::analysis
