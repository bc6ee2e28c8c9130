#include "tg/analysis/directional_orientation.hpp"

#include <algorithm>
#include <cstring>

#include "region_tiling.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/block_vectors.hpp"
#include "tg/analysis/consistency_map.hpp"
#include "tg/analysis/orientation_codes.hpp"
#include "tg/analysis/quality_map.hpp"

namespace tg::analysis {
namespace {

// Confidence bytes of the dominant direction.
constexpr int kFlatConfidence = 1;
constexpr int kFullConfidence = 255;
// The window sum a flat histogram gives: 3/16 of the total; the full-
// confidence level lies half as much again above it.
constexpr int kWindowBins = 2 * kDirectionWindow + 1;

bool HasOrientationMaps(const FingerWorkContext& c) {
  return c.orientationMap && c.coherenceMap && c.consistencyMap && c.qualityMap && c.energyMap && c.ridgeMap &&
         c.rowExtents;
}

void SetDominant(FingerWorkContext& c, size_t i, const DirectionTables& t, BlockVectors& v) {
  const DominantDirection d = Img_DominantDirection(c.directionHistograms[i]);
  v.cos2[i] = t.cos2[d.direction];
  v.sin2[i] = t.sin2[d.direction];
  c.coherenceMap[i] = d.confidence;
}

void PixelResponses(EnhanceState& state, const FingerWorkContext& c) {
  const int w = c.width;
  uint8_t* responses = state.responses.get();
  std::memset(responses, 0, size_t(w) * size_t(c.height) * kDirections);
  const int16_t* in = Enhance_WideCopy(state, c.image, w, c.height);
  ForEachRegionRun(c, [&](int y, int x0, int x1) {
    const size_t first = size_t(y) * size_t(w) + size_t(x0);
    Img_PixelDirectionsRow(in + first, x1 - x0, responses + first * kDirections, state.directions, *state.directionRow);
  });
}

void TakeOver(FingerWorkContext& c, const FingerWorkContext& work, size_t i) {
  c.orientationMap[i] = work.orientationMap[i];
  c.coherenceMap[i] = work.coherenceMap[i];
  c.consistencyMap[i] = work.consistencyMap[i];
  std::memcpy(c.directionHistograms[i], work.directionHistograms[i], sizeof c.directionHistograms[i]);
}

}  // namespace

void Img_BlockHistogram(const FingerWorkContext& c, const uint8_t* responses, int col, int row,
                        int32_t histogram[kDirections]) {
  const int cx = c.marginX + col * c.blockSize, cy = c.marginY + row * c.blockSize;
  const int x0 = std::max(cx - kHistogramHalfWindow, 0), x1 = std::min(cx + kHistogramHalfWindow + 1, int(c.width));
  const int y0 = std::max(cy - kHistogramHalfWindow, 0), y1 = std::min(cy + kHistogramHalfWindow + 1, int(c.height));
  int32_t sum[kDirections] = {};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = responses + (size_t(y) * c.width + size_t(x0)) * kDirections;
    for (int x = x0; x < x1; ++x, p += kDirections) {
      for (int k = 0; k < kDirections; ++k) sum[k] += p[k];
    }
  }
  std::copy(sum, sum + kDirections, histogram);
}

DominantDirection Img_DominantDirection(const int32_t h[kDirections]) {
  int64_t best = h[0], total = 0;
  int direction = 0;
  for (int k = 0; k < kDirections; ++k) {
    int64_t window = 0;
    for (int d = -kDirectionWindow; d <= kDirectionWindow; ++d) window += h[(k + d + kDirections) % kDirections];
    if (window > best) {
      best = window;
      direction = k;
    }
    total += h[k];
  }
  const int64_t expected = total * kWindowBins / kDirections;
  const int64_t full = expected * 3 / 2;
  int confidence;
  if (expected >= best) {
    confidence = kFlatConfidence;
  } else if (full < best) {
    confidence = kFullConfidence;
  } else {
    confidence = int((best - expected) * kFullConfidence / (full - expected));
  }
  return DominantDirection{direction, uint8_t(confidence)};
}

void Img_SmoothHistograms(FingerWorkContext& c, int32_t* scratch) {
  const int cols = c.blockCols, rows = c.blockRows;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      int32_t sum[kDirections] = {};
      int count = 0;
      for (int r = std::max(row - 1, 0); r <= std::min(row + 1, rows - 1); ++r) {
        for (int k = std::max(col - 1, 0); k <= std::min(col + 1, cols - 1); ++k) {
          const int32_t* h = c.directionHistograms[BlockIndex(c, k, r)];
          for (int b = 0; b < kDirections; ++b) sum[b] += h[b];
          ++count;
        }
      }
      int32_t* out = scratch + BlockIndex(c, col, row) * kDirections;
      for (int b = 0; b < kDirections; ++b) out[b] = sum[b] / count;
    }
  }
  std::memcpy(c.directionHistograms, scratch, size_t(cols) * size_t(rows) * kDirections * sizeof(int32_t));
}

void Img_DirectionalInit(EnhanceState& state, BlockVectors& v, FingerWorkContext& c, const AnalysisParams& params) {
  if (!HasOrientationMaps(c) || !RegionUsable(c)) return;
  Img_BuildDirectionTables(state.directions, c.width);
  std::memset(c.directionHistograms, 0, sizeof c.directionHistograms);
  // An image the buffers cannot hold gets no responses (flat histograms).
  const bool measured = c.image != nullptr && Enhance_SizeFits(c.width, c.height);
  if (measured) PixelResponses(state, c);
  ForEachRegionBlock(c, [&](int col, int row, size_t i) {
    if (measured) Img_BlockHistogram(c, state.responses.get(), col, row, c.directionHistograms[i]);
    SetDominant(c, i, state.directions, v);
  });
  Img_ConsistencyMap(c, params, v.cos2, v.sin2);
  Img_QualityMap(c, params);
  Img_OrientationCodes(v.cos2, v.sin2, c);
}

namespace {

// The refinement itself, on a work copy that holds the context's analysis.
bool Refine(EnhanceState& state, BlockVectors& v, FingerWorkContext& c, FingerWorkContext& work,
            const AnalysisParams& params) {
  Img_SmoothHistograms(work, state.histogramScratch.get());
  ForEachRegionBlock(work, [&](int, int, size_t i) { SetDominant(work, i, state.directions, v); });
  Img_ConsistencyMap(work, params, v.cos2, v.sin2);
  Img_OrientationCodes(v.cos2, v.sin2, work);
  bool changed = false;
  ForEachRegionBlock(c, [&](int, int, size_t i) {
    if (work.consistencyMap[i] >= c.consistencyMap[i]) return;
    TakeOver(c, work, i);
    changed = true;
  });
  return changed;
}

// After a refinement the work copy differs from the context only where
// refinements write: the orientation and coherence maps and the histograms
// of the grid's blocks (the consistency map is never copied). Copying those
// back gives what a full copy of the analysis gives, without its 3 MB of
// histograms.
void RefreshWorkCopy(FingerWorkContext& work, const FingerWorkContext& c) {
  std::memcpy(work.orientationMap, c.orientationMap, kBlockMapBytes);
  std::memcpy(work.coherenceMap, c.coherenceMap, kBlockMapBytes);
  std::memcpy(work.directionHistograms, c.directionHistograms, size_t(BlockCount(c)) * sizeof c.directionHistograms[0]);
}

bool CanRefine(const FingerWorkContext& c, const FingerWorkContext& work) {
  return HasOrientationMaps(c) && HasOrientationMaps(work) && RegionUsable(c);
}

}  // namespace

bool Img_DirectionalIterate(EnhanceState& state, BlockVectors& vectors, FingerWorkContext& c, FingerWorkContext& work,
                            const AnalysisParams& params) {
  if (!CanRefine(c, work)) return false;
  if (state.directions.width != c.width) Img_BuildDirectionTables(state.directions, c.width);
  WorkContext_CopyAnalysis(work, c);
  return Refine(state, vectors, c, work, params);
}

int Img_IterativeOrientation(EnhanceState& state, BlockVectors& vectors, FingerWorkContext& c,
                             const AnalysisParams& params, FingerWorkContext* workCopy) {
  Img_DirectionalInit(state, vectors, c, params);
  if (workCopy == nullptr || workCopy == &c) return 0;
  int runs = 0;
  while (runs < kMaxRefinements) {
    ++runs;
    bool changed;
    if (runs == 1) {
      changed = Img_DirectionalIterate(state, vectors, c, *workCopy, params);
    } else {
      RefreshWorkCopy(*workCopy, c);
      changed = Refine(state, vectors, c, *workCopy, params);
    }
    if (!changed) break;
  }
  return runs;
}

}  // namespace tg::analysis
