// The search for minutiae over the whole finger region: a grid of start
// points, each ridge followed in both directions from the first start point
// that reaches it, a record for every ridge that ends or runs into a marked
// ridge, then the filtering, sorting and cap of the records.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/extraction_state.hpp"
#include "tg/extraction/follow_settings.hpp"
#include "tg/extraction/ridge_follow.hpp"

namespace tg::extraction {

/// Finds the minutiae of the context's prepared (analysed and enhanced)
/// 569 dpi image and leaves them in the context: minutiaeCount accepted
/// records first (sorted by block quality), the rejected candidates behind
/// them, minutiaeValid set. A context without an image, a minutiae buffer or
/// a finger region, or with an image larger than the largest one, is left
/// with no minutiae. Allocates nothing.
void Ext_FollowRidges(ExtractionState& state, analysis::FingerWorkContext& context,
                      const analysis::AnalysisParams& params);

// Follows the ridge through start point s (forward, then backward from the
// same ridge point) and records what both follows find. Nothing when the
// disc around s is marked, the section there has no minimum, or its ridge
// point is marked.
void Ext_FollowFromStart(ExtractionState& state, const FollowView& view, Point s, analysis::FingerWorkContext& context);

// Appends the record of a follow that ended (an ending, placed 3 pixels
// beyond the last point) or merged (a bifurcation at the last point), when
// the trace holds at least settings.minSteps steps. The direction is the mean
// of the last step's and of the two before; the angle points back along it.
void Ext_RecordMinutia(int result, const Trace& trace, const FollowSettings& settings,
                       analysis::FingerWorkContext& context);

}  // namespace tg::extraction
