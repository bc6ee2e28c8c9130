// The whole NFIQ 1 computation: the image at the engine's resolution, its
// analysis and minutiae, the features and the class.
#include <cstring>
#include <new>
#include <vector>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/extraction/extract_minutiae.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {

class Engine {
 public:
  std::vector<uint8_t> pixels = std::vector<uint8_t>(analysis::kMaxImageBytes);
  std::vector<uint8_t> workPixels = std::vector<uint8_t>(analysis::kMaxImageBytes);
  analysis::WorkContextPtr current = analysis::WorkContext_New(pixels.data());
  analysis::WorkContextPtr work = analysis::WorkContext_New(workPixels.data());
  analysis::AnalysisParams params{};
  analysis::EnhanceState enhance;
  extraction::ExtractionState extraction;
};

void EngineDeleter::operator()(Engine* engine) const { delete engine; }

namespace {

// The image at 569 dpi, bottom row first as the engine stores it, into the
// current context; false when it does not fit.
bool LoadAt569(Engine& e, const uint8_t* image, int width, int height, int ppi) {
  int w = 0, h = 0;
  if (ppi == analysis::kDpi500) {
    if (analysis::Img_Convert500To569(image, width, height, nullptr, 0, &w, &h) != 0) return false;
  } else {
    w = int(int64_t(width) * analysis::kDpi569 / ppi);
    h = int(int64_t(height) * analysis::kDpi569 / ppi);
  }
  if (w < 2 || h < 2 || w > analysis::kMaxImageWidth || h > analysis::kMaxImageHeight) return false;
  uint8_t* topFirst = e.workPixels.data();
  const int status = ppi == analysis::kDpi500
                         ? analysis::Img_Convert500To569(image, width, height, topFirst, e.workPixels.size(), &w, &h)
                         : analysis::Img_ResampleBicubic(image, width, height, topFirst, e.workPixels.size(), w, h);
  if (status != 0) return false;
  for (int y = 0; y < h; ++y)
    std::memcpy(e.pixels.data() + size_t(h - 1 - y) * size_t(w), topFirst + size_t(y) * size_t(w), size_t(w));
  analysis::FingerWorkContext& c = *e.current;
  c.width = uint16_t(w);
  c.height = uint16_t(h);
  c.resolution = analysis::kDpi569;
  c.imageValid = 1;
  c.minutiaeValid = 0;
  c.minutiaeCount = 0;
  // Unwritten records keep kind 0, so the records of this extraction are
  // the leading ones with a kind.
  std::memset(c.minutiae, 0, sizeof(analysis::ExtractedMinutia) * analysis::kMaxMinutiae);
  return true;
}

int RecordCount(const analysis::FingerWorkContext& c) {
  int n = 0;
  while (n < analysis::kMaxMinutiae && c.minutiae[n].kind != 0) ++n;
  return n;
}

}  // namespace

EnginePtr Nfiq1_NewEngine() {
  EnginePtr engine;
  try {
    engine.reset(new Engine);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (!engine->current || !engine->work) return nullptr;
  analysis::Params_LoadDefaults(engine->params);
  return engine;
}

int Nfiq1_Compute(Engine& e, const uint8_t* image, int width, int height, int depth, int ppi, Result& result) {
  result = Result{};
  if (image == nullptr || depth != 8 || width < kMinSide || height < kMinSide || ppi < kMinPpi || ppi > kMaxPpi)
    return kNfiq1InvalidImage;
  if (!LoadAt569(e, image, width, height, ppi)) return kNfiq1InvalidImage;
  const extraction::ExtractionEngine engine{e.enhance, *e.work, e.params, analysis::kAnalysisModeGradient};
  const int status = extraction::Ext_ExtractMinutiae(e.extraction, *e.current, engine);
  // Too few minutiae or too little good area (rejected once the minutiae
  // are filtered) are poor prints, not failures.
  const bool followed = e.current->minutiaeValid != 0;
  if (status != extraction::kExtractOk && !(status == extraction::kExtractTooFewMinutiae) &&
      !(status == extraction::kExtractRejected && followed))
    return kNfiq1NoFinger;
  result.features = Nfiq1_Features(*e.current, RecordCount(*e.current));
  if (result.features.foregroundBlocks <= 0) return kNfiq1NoFinger;
  const Classification c = Nfiq1_Classify(result.features);
  result.nfiqClass = c.nfiqClass;
  result.outputs = c.outputs;
  return kNfiq1Ok;
}

}  // namespace tg::nfiq1
