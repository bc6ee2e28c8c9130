// The whole block analysis of a work context: grid, block gradients, finger
// region, smoothing, consistency, quality, orientation codes and ridge fill.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/block_gradients.hpp"
#include "tg/analysis/block_vectors.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

struct AnalysisScratch;
struct EnhanceState;

// Analysis modes. The gradient mode takes the orientation field from the
// block gradients; every other mode takes it from the iterative 16-direction
// preprocessing (the SDK's default mode is 1). The image tools, the
// acquisition library and the enrolment library always use the gradient mode.
inline constexpr int kAnalysisModeIterative = 1;
inline constexpr int kAnalysisModeGradient = 3;

// Results of Img_Analyse.
inline constexpr int kAnalyseOk = 0;
inline constexpr int kAnalyseNoRegion = 16;

/// Analyses the image of context (bottom row first, width x height, at
/// context.resolution dpi; any other value, 0 included, keeps the 569 dpi
/// block size) with params, in the given mode, writing the maps that want
/// switches on (the orientation vectors, the quality and consistency maps and
/// the orientation codes are always written).
///
/// Returns kAnalyseOk, or kAnalyseNoRegion when there is no image, when the
/// image is too small or too large for a block grid the maps can hold
/// (nothing is written then but the grid fields, with an empty grid), or when
/// the segmentation finds no finger region of two block rows or more (the
/// maps are then partly written and imageQuality is not updated).
///
/// The iterative preprocessing runs on engine (the ridge-preparation state the
/// deliverable owns) with workCopy as the scratch context of its refinements
/// (the SDK's work copy); the gradient mode uses neither. Without an engine
/// every mode takes the gradient path. Works in scratch (the caller's, one
/// analysis at a time on each) and in the engine; analyses with their own
/// contexts, scratch and engines may run at once. Allocates nothing.
int Img_Analyse(FingerWorkContext& context, const AnalysisParams& params, int mode, MapSwitches want,
                AnalysisScratch& scratch, FingerWorkContext* workCopy = nullptr, EnhanceState* engine = nullptr);

// Step 7 of the gradient mode: consistency of the raw vectors, the optional
// smoothing of the vectors and of the coherence map, the quality map and the
// orientation codes. smoothCoherence: the coherence map was asked for.
void Img_GradientOrientation(FingerWorkContext& context, const AnalysisParams& params, BlockVectors& vectors,
                             bool smoothCoherence);

}  // namespace tg::analysis
