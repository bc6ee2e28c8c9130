// The orientation vector of every block, (cos 2 phi, sin 2 phi), in two
// float arrays sized for the largest grid. The block gradients and the
// iterative preprocessing fill them; consistency, smoothing and the
// orientation codes read them. Part of an AnalysisScratch.
#pragma once

#include "tg/analysis/limits.hpp"

namespace tg::analysis {

struct BlockVectors {
  float cos2[kMaxBlocks];
  float sin2[kMaxBlocks];
};

}  // namespace tg::analysis
