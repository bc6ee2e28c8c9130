// The enrolment library's own judgement of an image: a 0-100 quality from
// the block analysis of the shared engine (gradient path, the engine's
// default parameters, the block size unscaled), on an analysis context of
// its own. The live-frame handling, the capture sequence and the image
// exports may measure from different threads: measurements on one analyser
// take turns.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::enrollment {

class ContrastAnalyser {
 public:
  // Null when memory runs out.
  static std::unique_ptr<ContrastAnalyser> New();

  // The quality of a grey image (width x height bytes): 0 when no finger
  // region is found, and for images the analysis maps cannot hold.
  int Measure(const uint8_t* image, int width, int height);

 private:
  ContrastAnalyser() = default;

  std::mutex lock_;
  analysis::AnalysisParams params_{};
  analysis::WorkContextPtr context_;
  std::unique_ptr<analysis::AnalysisScratch> scratch_;
};

}  // namespace tg::enrollment
