// The block analysis of preview frames and final images: the shared engine
// on its gradient path, the latent measure (dark blocks against bright
// blocks) and the 2:1 halving of Full preview frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/block_gradients.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::acquisition {

// Results of AnalyzeImageBlocks.
inline constexpr int kAnalysisOk = 0;
inline constexpr int kAnalysisNoRegion = 16;

// The maps every frame analysis of a grab writes: energy, coherence and ridge.
inline constexpr analysis::MapSwitches kEveryMap{.energy = true, .coherence = true, .ridge = true};

// Analyses the context's image (width x height at context.resolution) on the
// gradient path with grid and segmentation on, writing the maps wanted, in
// the caller's scratch. Returns kAnalysisOk, or kAnalysisNoRegion when no
// finger region is found; the means and the region area are then 0.
int AnalyzeImageBlocks(analysis::FingerWorkContext& context, const analysis::AnalysisParams& params,
                       analysis::AnalysisScratch& scratch, analysis::MapSwitches want);

// Results of ComputeLatentMeasure.
inline constexpr int kLatentMeasured = 0;  // also when no block reaches the bright level (measure untouched)
inline constexpr int kLatentNoDarkBlock = 1;

// How far the background (the darkest-energy interior blocks) lies above
// the middle of the ridge grey levels (of the brightest-energy interior
// blocks): (g - c) / c. Needs an analysed context.
int ComputeLatentMeasure(const analysis::FingerWorkContext& context, float& measure);

// Resets half and fills its image with every second pixel of every second
// row of source (rows and columns 0, 2, 4, ...), at half the resolution.
// False (half untouched) when the halved image would not fit in
// halfCapacity bytes or source has no image.
bool HalveImage(const analysis::FingerWorkContext& source, analysis::FingerWorkContext& half, size_t halfCapacity);

}  // namespace tg::acquisition
