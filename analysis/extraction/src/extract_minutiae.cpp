#include "tg/extraction/extract_minutiae.hpp"

#include <cstring>

#include "tg/analysis/enhance_prepare.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/extraction/follow_ridges.hpp"

namespace tg::extraction {
namespace {

using analysis::FingerWorkContext;

bool SizeFits(int width, int height) {
  return width >= 1 && height >= 1 && width <= analysis::kMaxImageWidth && height <= analysis::kMaxImageHeight;
}

// The image at 569 dpi into the context, through the work copy's image.
int FetchAt569(FingerWorkContext& context, uint8_t* landing, const ImageAt569& source) {
  if (source.fetch == nullptr) return kExtractConversionFailed;
  int width = 0, height = 0;
  const int status = source.fetch(source.user, landing, analysis::kMaxImageBytes, width, height);
  if (status != 0) return status;
  if (!SizeFits(width, height)) return kExtractConversionFailed;
  std::memcpy(context.image, landing, size_t(width) * size_t(height));
  context.width = uint16_t(width);
  context.height = uint16_t(height);
  context.resolution = analysis::kDpi569;
  return kExtractOk;
}

}  // namespace

int Ext_ExtractMinutiae(ExtractionState& state, FingerWorkContext& context, const ExtractionEngine& engine,
                        const ImageAt569& source) {
  if (context.image == nullptr || engine.workCopy.image == nullptr) return kExtractRejected;
  if (context.resolution != analysis::kDpi569) {
    const int status = FetchAt569(context, engine.workCopy.image, source);
    if (status != kExtractOk) return status;
  }
  if (analysis::Ext_Prepare(engine.enhance, context, engine.workCopy, engine.params, engine.mode) !=
      analysis::kPrepareOk)
    return kExtractRejected;
  Ext_FollowRidges(state, context, engine.params);
  if (context.minutiaeCount < engine.params.minExtractedMinutiae) return kExtractTooFewMinutiae;
  if (analysis::Img_GoodArea(context).goodArea < engine.params.minGoodArea) return kExtractRejected;
  return kExtractOk;
}

}  // namespace tg::extraction
