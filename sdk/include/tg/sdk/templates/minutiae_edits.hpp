// Edits of a single template's minutiae in place: removal keeping the order,
// the pruning to a largest count, and the learning update of the qualities
// after a comparison. Plain functions over the context's minutia records
// (569 dpi, quality 0-255).
#pragma once

#include <cstdint>

#include "tg/analysis/work_context.hpp"
#include "tg/matcher/float_matcher.hpp"

namespace tg::sdk {

// Pruning keeps at least this many minutiae.
inline constexpr int kPruneLeast = 10;
// Quality histogram of the pruning: one bin per rounded 0-255 quality.
inline constexpr int kQualityBins = 256;

// Removes the records i < n whose marked[i] is set; the others move down
// keeping their order. Returns how many remain.
int Minutiae_RemoveMarked(analysis::ExtractedMinutia* minutiae, int n, const bool* marked);

// The quality cut of the pruning: walking down from 255, the rounded
// quality at which the histogram's sum reaches max; 0 when it never does.
int Prune_QualityCut(const analysis::ExtractedMinutia* minutiae, int n, int max);

// Keeps at most max of the n minutiae: first those below the quality cut go
// (from the last one backwards, at most n - max of them), then, while too
// many remain, the one farthest from the centroid (the later one of equal
// distances). Returns the new count; nothing changes for n <= max.
int Prune_Minutiae(analysis::ExtractedMinutia* minutiae, int n, int max);

// The learning update of a template after a comparison with it: with step =
// stepPercent x 255 / 100, the quality of each of the n minutiae that is the
// view side of a pair rises by step, every other one falls by step; results
// of 256 and above become 255, results of 0 and below remove the minutia.
// Returns the new count.
int Learning_Update(analysis::ExtractedMinutia* minutiae, int n, const matcher::MinutiaPair* pairs, int pairCount,
                    int stepPercent);

}  // namespace tg::sdk
