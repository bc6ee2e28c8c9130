#include "tg/sdk/frame/engine_steps.hpp"

#include <memory>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/enhance_ridges.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/extraction/extract_minutiae.hpp"
#include "tg/sdk/frame/current_image_view.hpp"

namespace tg::sdk {
namespace {

// kCreationModeGradient analyses on the gradient path, every other creation
// mode on the iterative one.
int AnalysisMode(const SdkState& s) {
  return s.creationMode == kCreationModeGradient ? analysis::kAnalysisModeGradient : analysis::kAnalysisModeIterative;
}

analysis::EnhanceState& Enhance(SdkState& s) {
  if (!s.enhance) s.enhance = std::make_unique<analysis::EnhanceState>();
  return *s.enhance;
}

extraction::ExtractionState& Extraction(SdkState& s) {
  if (!s.extraction) s.extraction = std::make_unique<extraction::ExtractionState>();
  return *s.extraction;
}

// The current image at 569 dpi for an extraction, through the work copy's
// image area.
int FetchAt569(void*, uint8_t* area, size_t capacity, int& width, int& height) {
  return CurrentImage_AtResolution(analysis::kDpi569, area, capacity, width, height);
}

}  // namespace

void Engine_BuildTables() { analysis::Img_BuildAngleTables(); }

void Engine_PrimeFilterBank(SdkState& s) {
  // The work copy's image is the scratch image of the enhancement.
  analysis::Img_EnhanceRidges(Enhance(s), s.current, s.reference.image, s.params, analysis::Uncovered::kKeep);
}

int Engine_AnalyseCurrent(SdkState& s) {
  const analysis::MapSwitches all{};
  analysis::EnhanceState& engine = Enhance(s);
  const int result =
      analysis::Img_Analyse(s.current, s.params, AnalysisMode(s), all, *engine.analysis, &s.reference, &engine);
  return result == analysis::kAnalyseOk ? kEngineAccepted : kEngineRejected;
}

int Engine_ExtractCurrent(SdkState& s) {
  const extraction::ExtractionEngine engine{Enhance(s), s.reference, s.params, AnalysisMode(s)};
  const int rc = extraction::Ext_ExtractMinutiae(Extraction(s), s.current, engine, {FetchAt569, nullptr});
  if (rc == extraction::kExtractOk) return kExtractDone;
  if (rc == extraction::kExtractTooFewMinutiae) return kExtractTooFew;
  if (rc == extraction::kExtractRejected) return kExtractFailed;
  return kExtractConversionFailed;
}

}  // namespace tg::sdk
