// What is wrong with a finger image, as one ImageWarning: position,
// darkness, quality and rotation of the (leftmost) finger.
#pragma once

#include <memory>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/finder/finger_box.hpp"

namespace tg::imagetools {

using finder::FingerBox;

enum ImageWarning : int {
  kWarningNone = 0,
  kWarningNoFinger = 1,
  kWarningTooManyFingers = 2,
  kWarningNotDarkEnough = 3,
  kWarningTooDark = 4,
  kWarningLowQuality = 5,
  kWarningCleanPlaten = 6,
  kWarningLeftMargin = 7,
  kWarningRightMargin = 8,
  kWarningTopMargin = 9,
  kWarningBottomMargin = 10,
  kWarningRotation = 11,
  kWarningMotion = 12,
};

// Findings of the rules; a finding counts only with a severity above 0.
enum WarningFinding : int {
  kFindingLight = 54,
  kFindingDark = 55,
  kFindingLowQuality = 56,
  kFindingBottom = 58,
  kFindingTop = 59,
  kFindingLeft = 60,
  kFindingRight = 61,
  kFindingRotation = 62,
};

// The rules on a box in pixels of a width x height image: severity 0-2 and
// a finding. quality is 0-100.
void Seg_EvaluateWarning(int width, int height, const FingerBox& box, int quality, int& severity, int& finding);

// The warning of a finding at a severity (kWarningNone at severity 0).
ImageWarning Seg_WarningOf(int severity, int finding);

// The 0-100 quality of a cut-out finger by the block analysis of the
// analysis engine, on its gradient path with the default parameters. Owns
// its work context and scratch.
struct FingerQuality {
  tg::analysis::WorkContextPtr context;
  std::unique_ptr<tg::analysis::AnalysisScratch> scratch;
  tg::analysis::AnalysisParams params{};
};

// Null when memory runs out.
std::unique_ptr<FingerQuality> FingerQuality_New();

// Quality of a crop of width x height pixels (top row first); 0 when the
// analysis finds no finger region or the crop is too large for it.
int FingerQuality_Measure(FingerQuality& quality, uint8_t* crop, int width, int height);

}  // namespace tg::imagetools
