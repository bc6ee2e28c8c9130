#include "tg/analysis/enhance_ridges.hpp"

#include <algorithm>
#include <cstring>

#include "region_tiling.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/gabor_bank.hpp"

namespace tg::analysis {
namespace {

bool HasEnhancementMaps(const FingerWorkContext& c) {
  return c.orientationMap && c.ridgeMap && c.qualityMap && c.consistencyMap && c.rowExtents;
}

const GaborFilter& BlockFilter(const GaborBank& bank, const FingerWorkContext& c, int col, int row) {
  const size_t i = BlockIndex(c, col, row);
  return bank.filters[Gabor_Variant(c.qualityMap[i], c.consistencyMap[i])][Gabor_Class(c.ridgeMap[i])]
                     [Gabor_Slot(c.orientationMap[i])];
}

uint8_t FilterOutput(int32_t sum, int32_t weightSum) {
  if (weightSum == 0) return uint8_t(kZeroSumOutput);
  return uint8_t(std::clamp(sum / weightSum, 0, 255));
}

// Filter sums of two neighbouring pixels from p (the first pixel's kernel
// origin: rowFirst rows up, colFirst columns left): each kernel row is a dot
// product of 16-bit weights and 16-bit pixels over consecutive columns, which
// the compiler turns into pairwise multiply-adds with 32-bit sums. Integer
// sums, so the order of the terms does not change them; the zero weights of
// the rows add nothing. The loops stay loops: fully unrolled (as -O3 would
// do), gcc no longer vectorises them and the filter runs five times slower.
template <int Taps>
void PairSums(const GaborFilter& f, const int16_t* p, int stride, int32_t& first, int32_t& second) {
  int32_t a = 0, b = 0;
  for (int r = 0; r < f.rowCount; ++r, p += stride) {
    const int16_t* w = f.rows[r];
#pragma GCC unroll 1
    for (int i = 0; i < Taps; ++i) a += int32_t(w[i]) * int32_t(p[i]);
#pragma GCC unroll 1
    for (int i = 0; i < Taps; ++i) b += int32_t(w[i]) * int32_t(p[i + 1]);
  }
  first = a;
  second = b;
}

// The pixels of one tile, two at a time along each row (a tile of odd width
// computes one sum past its end, from the image or its guard bands, and
// drops it).
template <int Taps>
void FilterTileRows(const GaborFilter& f, const int16_t* in, int width, const RegionTile& t, uint8_t* out) {
  for (int y = t.y0; y < t.y1; ++y) {
    const int16_t* origin = in + ptrdiff_t(y + f.rowFirst) * width + f.colFirst;
    uint8_t* row = out + ptrdiff_t(y) * width;
    for (int x = t.x0; x < t.x1; x += 2) {
      int32_t first, second;
      PairSums<Taps>(f, origin + x, width, first, second);
      row[x] = FilterOutput(first, f.weightSum);
      if (x + 1 < t.x1) row[x + 1] = FilterOutput(second, f.weightSum);
    }
  }
}

void FilterTile(const GaborFilter& f, const int16_t* in, int width, const RegionTile& t, uint8_t* out) {
  static_assert(kGaborRowStride == 4 * kGaborRowGroup);
  switch (f.rowTaps) {
    case kGaborRowGroup:
      return FilterTileRows<kGaborRowGroup>(f, in, width, t, out);
    case 2 * kGaborRowGroup:
      return FilterTileRows<2 * kGaborRowGroup>(f, in, width, t, out);
    case 3 * kGaborRowGroup:
      return FilterTileRows<3 * kGaborRowGroup>(f, in, width, t, out);
    default:
      return FilterTileRows<4 * kGaborRowGroup>(f, in, width, t, out);
  }
}

void CopyTile(const uint8_t* from, int width, const RegionTile& t, uint8_t* to) {
  for (int y = t.y0; y < t.y1; ++y) {
    const size_t base = size_t(y) * size_t(width) + size_t(t.x0);
    std::memcpy(to + base, from + base, size_t(t.x1 - t.x0));
  }
}

}  // namespace

void Img_EnhanceRidges(EnhanceState& state, FingerWorkContext& c, uint8_t* scratch, AnalysisParams& params,
                       Uncovered uncovered) {
  const int w = c.width, h = c.height;
  if (c.image == nullptr || scratch == nullptr || !Enhance_SizeFits(w, h)) return;
  GaborBank& bank = *state.bank;
  if (bank.width != w) Img_BuildGaborBank(bank, params, w);
  const size_t bytes = size_t(w) * size_t(h);
  std::memset(scratch, 0, bytes);
  const bool filter = HasEnhancementMaps(c);
  if (filter) {
    const int16_t* in = Enhance_WideCopy(state, c.image, w, h);
    ForEachRegionTile(c,
                      [&](const RegionTile& t) { FilterTile(BlockFilter(bank, c, t.col, t.row), in, w, t, scratch); });
  }
  if (uncovered == Uncovered::kWhiten) std::memset(c.image, kGuardLevel, bytes);
  if (filter) ForEachRegionTile(c, [&](const RegionTile& t) { CopyTile(scratch, w, t, c.image); });
}

void Img_EnhancePasses(EnhanceState& state, FingerWorkContext& c, uint8_t* scratch, AnalysisParams& params, int mode) {
  const int passes = mode == kAnalysisModeGradient ? 1 : 2;
  for (int pass = 0; pass < passes; ++pass) Img_EnhanceRidges(state, c, scratch, params, Uncovered::kWhiten);
}

}  // namespace tg::analysis
