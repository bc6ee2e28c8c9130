#include "tg/templates/context_bridge.hpp"

#include <algorithm>
#include <cmath>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/templates/mask_block.hpp"

namespace tg::templates {
namespace {

using analysis::ExtractedMinutia;
using analysis::FingerWorkContext;
using analysis::kPi;
using analysis::kTwoPi;
namespace kind = analysis::minutia_kind;

constexpr int kAngleUnits = 256;

int To500(float value) { return int(std::lround(value * kScale569To500)); }

uint16_t RecordType(uint8_t contextKind) {
  if (contextKind == kind::kBifurcation) return kTypeBifurcation;
  if (contextKind == kind::kEnding) return kTypeEnding;
  return kTypeOther;
}

// The angle in 256 units per turn; false for an angle that is not a number.
bool AngleUnits(float radians, uint8_t& units) {
  float a = radians;
  if (!(a >= 0.0f && a < kTwoPi)) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
  }
  if (!std::isfinite(a)) return false;
  const long u = std::lround(a * kAngleUnitsPerHalfTurn / kPi);
  units = uint8_t(u >= kAngleUnits ? 0 : u);
  return true;
}

int ToSlot(const ExtractedMinutia& m, int contextHeight, int width, int height, MinutiaSlot& slot) {
  if (!(m.quality >= 0.0f && m.quality <= kContextQualityMax)) return status::kBadArgument;
  uint8_t angle = 0;
  if (!AngleUnits(m.angle, angle)) return status::kBadArgument;
  const int x = To500(float(m.x));
  const int y = To500(float(contextHeight - m.y));
  if (x < 0 || y < 0 || x > width || y > height || x > kMaxCoordinate || y > kMaxCoordinate) {
    return status::kOutOfRange;
  }
  const long quality = std::lround(m.quality * float(kMaxQuality) / kContextQualityMax);
  slot = {Minutia_TypeX(RecordType(m.kind), uint16_t(x)), uint16_t(y), angle, uint8_t(quality)};
  return status::kOk;
}

int BuildView(const FingerWorkContext& context, int width, int height, ViewSlot& view) {
  const int count = std::min<int>(context.minutiaeCount, kMaxViewMinutiae);
  if (count > 0 && !context.minutiae) return status::kBadArgument;
  view.fingerPosition = 0;
  view.viewImpression = 0;
  view.fingerQuality = context.imageQuality;
  view.minutiaeCount = uint8_t(count);
  for (int i = 0; i < count; ++i) {
    const int rc = ToSlot(context.minutiae[i], context.height, width, height, view.minutiae[i]);
    if (rc != status::kOk) return rc;
  }
  return status::kOk;
}

void AppendView(TemplateSet& set, int width, int height, const ViewSlot& view, const ExtendedBlock& block) {
  if (set.viewCount == 0) {
    RecordHeader_New(set.header, uint16_t(width), uint16_t(height));
  } else {
    set.header.width = std::max<uint16_t>(set.header.width, uint16_t(width));
    set.header.height = std::max<uint16_t>(set.header.height, uint16_t(height));
  }
  const int v = set.viewCount;
  set.views[v] = view;
  set.blocks[v] = block;
  set.header.recordLength += View_RecordBytes(set, v);
  ++set.viewCount;
  set.header.viewCount = set.viewCount;
}

// Pixels per inch of a stored resolution: 433 and above are already pixels
// per inch, lower values pixels per centimetre.
float PixelsPerInch(uint16_t xResolution, uint16_t resolution) {
  return xResolution >= kPixelsPerInchFrom ? float(resolution) : float(resolution) * kCentimetresPerInch;
}

struct ViewScale {
  float tx;
  float ty;
  int width;  // of the context
  int height;
};

bool ScaleOf(const RecordHeader& h, ViewScale& s) {
  if (h.xResolution == 0 || h.yResolution == 0) return false;
  s.tx = kWorkingDpi / PixelsPerInch(h.xResolution, h.xResolution);
  s.ty = kWorkingDpi / PixelsPerInch(h.xResolution, h.yResolution);
  s.width = int(std::lround(float(h.width) * s.tx));
  s.height = int(std::lround(float(h.height) * s.ty));
  if (s.width == kOddContextWidth) ++s.width;
  // Every coordinate of the view must land in 16-bit context fields.
  return s.width <= kMaxContextSide && s.height <= kMaxContextSide &&
         float(kMaxCoordinate) * s.tx < float(kMaxContextSide) && float(kMaxCoordinate) * s.ty < float(kMaxContextSide);
}

void FillMinutia(const MinutiaSlot& slot, const RecordHeader& h, const ViewScale& s, ExtractedMinutia& m) {
  m.x = int16_t(float(Minutia_X(slot)) * s.tx);
  m.y = int16_t(float(int(h.height) - int(Minutia_Y(slot))) * s.ty);
  m.angle = float(slot.angle) * kTwoPi / kAngleUnitsPerTurn;
  m.quality = slot.quality <= kQualityFactorLimit ? float(slot.quality * kQualityFactorOnRead) : kContextQualityMax;
  m.kind = Minutia_Type(slot) == kTypeBifurcation ? kind::kBifurcation : kind::kEnding;
}

}  // namespace

int TemplateSet_PutContext(TemplateSet& set, int view, const FingerWorkContext& context) {
  if (view != set.viewCount || view >= kMaxViews) return status::kBadArgument;
  const int width = To500(float(context.width));
  const int height = To500(float(context.height));
  ViewSlot slot{};
  if (const int rc = BuildView(context, width, height, slot); rc != status::kOk) return rc;
  ExtendedBlock block{};
  if (context.qualityValid) MaskBlock_FromContext(context, analysis::Img_AdaptiveQualityThreshold(context), block);
  AppendView(set, width, height, slot, block);
  return status::kOk;
}

int TemplateSet_UnpackView(const TemplateSet& set, int view, FingerWorkContext& context) {
  ViewScale scale{};
  if (view < 0 || view >= set.viewCount || !context.minutiae || !ScaleOf(set.header, scale)) {
    return status::kBadArgument;
  }
  analysis::WorkContext_Reset(context);
  context.width = uint16_t(scale.width);
  context.height = uint16_t(scale.height);
  const ViewSlot& v = set.views[view];
  context.imageQuality = context.meanEnergy = context.meanCoherence = v.fingerQuality;
  const int count = std::min<int>(v.minutiaeCount, kMaxViewMinutiae);
  for (int i = 0; i < count; ++i) FillMinutia(v.minutiae[i], set.header, scale, context.minutiae[i]);
  context.minutiaeCount = uint16_t(count);
  context.minutiaeValid = 1;
  context.fromTemplate = 1;
  context.qualityValid = 0;
  context.meanRidge = 0;
  return MaskBlock_ToContext(set.blocks[view], context);
}

}  // namespace tg::templates
