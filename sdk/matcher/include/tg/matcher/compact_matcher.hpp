// The fixed-point matcher: compares two compact templates of at most 20
// minutiae in Q14 integer arithmetic and scores them 0-100. The
// authenticator database pre-selects its candidates with it.
//
// The comparison allocates nothing and keeps no state between calls: its
// tables, accumulator and lists live on the stack, so any number of threads
// may compare at once.
#pragma once

#include <cstdint>

#include "tg/matcher/compact_template.hpp"

namespace tg::matcher {

// Results of a comparison.
inline constexpr int kCompactCompared = 0;
// No alignment, too few pairs, or a score below the lowest pairing score.
inline constexpr int kCompactNotMatched = 6;

// What a comparison needs besides the two templates.
struct CompactCompareInputs {
  uint8_t currentQuality = 0;    // imageQuality of the SDK's current work context, 0-100
  uint8_t scratchQuality = 0;    // imageQuality of its scratch work context, 0-100
  float minPairingScore = 0.0f;  // AnalysisParams::minPairingScore (offset 352)
};

struct CompactResult {
  int result = kCompactNotMatched;  // kCompactCompared or kCompactNotMatched
  int score = 0;                    // 0-100; 0 whenever no final pairing was made
};

// Compares probe with reference. Result kCompactCompared with score 0 means
// that the neighbourhood descriptors did not agree; kCompactNotMatched that
// no alignment or too few pairs were found (score 0), or that the score
// stayed below inputs.minPairingScore (score as computed). A count above 20
// counts as 20; coordinates may take any 16-bit value.
CompactResult Compact_Compare(const CompactMatchTemplate& probe, const CompactMatchTemplate& reference,
                              const CompactCompareInputs& inputs);

}  // namespace tg::matcher
