// Minutiae extraction from the image of a work context: the image at
// 569 dpi, its preparation (prefilter, block analysis, enhancement), the
// ridge following and the checks on the count and the good area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/extraction_state.hpp"

namespace tg::extraction {

// Results of Ext_ExtractMinutiae besides the status of a failed fetch.
inline constexpr int kExtractOk = 0;
inline constexpr int kExtractTooFewMinutiae = 15;
inline constexpr int kExtractRejected = 16;  // analysis failed or too little good area
// A context at another resolution without a source of the 569 dpi image, or
// a source that delivers no usable size: a failed conversion.
inline constexpr int kExtractConversionFailed = 13;

// Where the image at 569 dpi comes from when the context holds another
// resolution (the SDK delivers its current image at a requested resolution).
// fetch writes the image, bottom row first, into area (capacity bytes) with
// its size, and returns 0 or a failure status, which the extraction returns
// unchanged.
struct ImageAt569 {
  int (*fetch)(void* user, uint8_t* area, size_t capacity, int& width, int& height) = nullptr;
  void* user = nullptr;
};

// The engine the extraction runs on: the ridge preparation's state, the
// work copy (its image is the scratch image, the context itself the scratch
// analysis of the iterative orientation), the parameter block (the first
// filter-bank build writes its defaults there) and the analysis mode.
struct ExtractionEngine {
  analysis::EnhanceState& enhance;
  analysis::FingerWorkContext& workCopy;
  analysis::AnalysisParams& params;
  int mode = analysis::kAnalysisModeIterative;
};

/// Extracts the minutiae of context's image.
///
/// When context.resolution is not 569, the image at 569 dpi is fetched from
/// source (through the work copy's image) and copied into context.image,
/// whose buffer must hold the largest image; width, height and resolution
/// become those of the 569 dpi image. From there on the context's image is
/// the prepared (filtered, enhanced) image, no longer the captured one.
///
/// Returns kExtractOk; kExtractTooFewMinutiae when fewer than
/// params.minExtractedMinutiae (16) minutiae are accepted; kExtractRejected
/// when the context or the work copy has no image, the analysis finds no
/// finger region, or the good-quality region (blocks of quality 133 or more)
/// is smaller than params.minGoodArea (35000 pixels); the fetch's status when
/// it fails (nothing is changed then); kExtractConversionFailed without a
/// source or for a fetched size outside 1..1824 x 1..1708. With
/// kExtractTooFewMinutiae and with a small good area the minutiae found stay
/// in the context (minutiaeCount, minutiaeValid).
///
/// Allocates nothing. Not re-entrant: one extraction at a time per process.
int Ext_ExtractMinutiae(ExtractionState& state, analysis::FingerWorkContext& context, const ExtractionEngine& engine,
                        const ImageAt569& source = {});

}  // namespace tg::extraction
