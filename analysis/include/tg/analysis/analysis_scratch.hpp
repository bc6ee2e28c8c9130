// The working storage of one block analysis at a time: the orientation
// vectors and the rows of the grid pass. Whoever analyses owns one (the
// ridge-preparation state holds one, the acquisition library another), so
// analyses on different scratch objects share no memory and may run on
// different threads at once.
#pragma once

#include <memory>

#include "tg/analysis/block_gradients.hpp"
#include "tg/analysis/block_vectors.hpp"

namespace tg::analysis {

struct AnalysisScratch {
  BlockVectors vectors;
  GradientStrip strip;
};

// A scratch on the heap (2.7 MB, too large for a stack), not cleared: every
// pass writes what it reads. Null when memory runs out.
std::unique_ptr<AnalysisScratch> AnalysisScratch_New();

}  // namespace tg::analysis
