// The orientation field of the default analysis mode: per-pixel direction
// responses summed into a 16-bin histogram per region block, the dominant
// direction of each histogram, and refinement iterations in which smoothed
// histograms replace a block's direction where they make it agree better
// with its neighbours.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/block_vectors.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

struct DominantDirection {
  int direction;       // k: the ridge direction k pi / 16
  uint8_t confidence;  // 1 (no better than a flat histogram) .. 255
};

// The 16 bins of block (col, row): the sums of the response bytes (16 per
// pixel, row-major over the context's image) of the 15 x 15 pixels around
// the block centre; pixels outside the image add nothing.
void Img_BlockHistogram(const FingerWorkContext& context, const uint8_t* responses, int col, int row,
                        int32_t histogram[kDirections]);

// The direction whose window of 3 bins (h[k-1] + h[k] + h[k+1], cyclic) is
// largest (the first one above h[0], else 0), and how far that window lies
// above the 3/16 share of the whole histogram.
DominantDirection Img_DominantDirection(const int32_t histogram[kDirections]);

// Every block of the grid gets, bin by bin, the integer mean of its own
// histogram and those of its existing 8 neighbours, all computed from the old
// histograms (scratch: kMaxBlocks x 16 values).
void Img_SmoothHistograms(FingerWorkContext& context, int32_t* scratch);

// The first orientation field: direction tables for the image width, the
// responses of every pixel of the region tiling, each region block's
// histogram and dominant direction (orientation vector in vectors,
// confidence as coherence byte), then the consistency map, the quality map
// and the orientation codes.
void Img_DirectionalInit(EnhanceState& state, BlockVectors& vectors, FingerWorkContext& context,
                         const AnalysisParams& params);

// One refinement: the analysis is copied to workCopy, whose histograms are
// smoothed and whose region blocks take their dominant directions; every
// region block of context whose consistency on workCopy is lower than its
// own takes workCopy's orientation code, coherence, consistency and
// histogram. Returns true when a block changed.
bool Img_DirectionalIterate(EnhanceState& state, BlockVectors& vectors, FingerWorkContext& context,
                            FingerWorkContext& workCopy, const AnalysisParams& params);

/// The orientation step of every analysis mode but the gradient mode, run by
/// the block analysis once the finger region is found and the maps outside
/// it are cleared: Img_DirectionalInit, then up to 4 refinements, stopping
/// after the first one that changes nothing. Leaves what the gradient mode's
/// orientation step leaves: the region blocks' orientation vectors, coherence
/// bytes, the consistency and quality maps with imageQuality, and the
/// orientation codes. workCopy (the SDK's work copy, with its maps) is the
/// scratch analysis of the refinements; without one only the first field is
/// made. The image must be one the analysis accepted (a grid with a region).
/// Returns the number of refinements run (0..4).
int Img_IterativeOrientation(EnhanceState& state, BlockVectors& vectors, FingerWorkContext& context,
                             const AnalysisParams& params, FingerWorkContext* workCopy);

}  // namespace tg::analysis
