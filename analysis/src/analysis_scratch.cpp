#include "tg/analysis/analysis_scratch.hpp"

#include <new>

namespace tg::analysis {

std::unique_ptr<AnalysisScratch> AnalysisScratch_New() {
  return std::unique_ptr<AnalysisScratch>(new (std::nothrow) AnalysisScratch);
}

}  // namespace tg::analysis
