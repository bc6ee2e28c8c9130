// The filtering of the followed records: close pairs, border and region
// edge, low block quality; then the accepted records first, sorted by block
// quality, and the cap on their count.
#pragma once

#include "tg/analysis/work_context.hpp"
#include "tg/extraction/extraction_state.hpp"
#include "tg/extraction/follow_settings.hpp"

namespace tg::extraction {

// The whole filtering of the context's minutiaeCount records: the steps
// below in order, then minutiaeValid is set.
void Ext_FilterMinutiae(ExtractionState& state, analysis::FingerWorkContext& context, const Bounds& bounds,
                        const FollowSettings& settings);

// Sets every quality to 0; then for each pair (l, i), l < i, in order: both
// unrejected, at most closePairDistance apart and facing each other (angles
// at least pi - closePairAngleMargin apart) reject both (kClosePair); both
// still unrejected and at most 2 pixels apart reject l.
void Ext_RejectClosePairs(analysis::FingerWorkContext& context, const FollowSettings& settings);

// Unrejected records within `border` pixels of the bounds or of the region
// edge become kNearBorder; those in a block of quality below the adaptive
// threshold kLowQualityBlock; the others take their block quality.
void Ext_RejectBorderAndQuality(analysis::FingerWorkContext& context, const Bounds& bounds,
                                const FollowSettings& settings);

// Moves the rejected records (kind 200 and above) behind the others, keeping
// the order within both groups; minutiaeCount becomes the unrejected count.
void Ext_PartitionRejected(ExtractionState& state, analysis::FingerWorkContext& context);

// Sorts the counted records by quality, highest first; equal qualities put
// the record whose x is nearer to width / 2 first, then the one whose y is
// nearer to height / 2, then the earlier one.
void Ext_SortByQuality(ExtractionState& state, analysis::FingerWorkContext& context);

// Beyond maxCount counted records, the rest become kOverMaximumCount and
// the count is maxCount; a count of 100 or more is then cut to 99.
void Ext_CapCount(analysis::FingerWorkContext& context, int maxCount);

}  // namespace tg::extraction
