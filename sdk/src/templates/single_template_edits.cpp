// Reading and editing the current single template: its minutiae count,
// quality and minutiae, removal of one minutia, pruning to a largest count;
// the creation mode and the size limits of the formats.
#include "tg/sdk/templates/single_template_edits.hpp"

#include <algorithm>
#include <array>

#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/templates/minutiae_edits.hpp"
#include "tg/sdk/templates/template_state.hpp"

namespace tg::sdk {
namespace {

// Creation modes as Qorvi_SM_SetCreationMode takes them.
constexpr int kModeArgumentDefault = 1;
constexpr int kModeArgumentGradient = 2;

// Qorvi_SM_GetMaxSize by TemplateFormat.
constexpr int kMaxSizeNormalCard = 750;
constexpr int kMaxSizeCompactCard = 550;
constexpr int kMaxSizeRecord = 850;

constexpr int kDegreesPerTurn = 360;
constexpr int kAngleUnitsPerTurn = 256;

// A session holding a single template.
int NeedTemplate(const SdkState& s) {
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return Template_Present(s) ? QORVI_OK : QORVI_NO_TEMPLATE;
}

// The counted minutiae, as far as the context's records go.
int Counted(const SdkState& s) { return std::min<int>(s.current.minutiaeCount, analysis::kMaxMinutiae); }

bool InRange(int index, const SdkState& s) { return index >= 0 && index < Counted(s); }

// A view minutia as Qorvi_SM_GetMinutia reports it (MinutiaPoint).
templates::MinutiaPoint ToPoint(const templates::MinutiaSlot& m) {
  return {templates::Minutia_X(m), templates::Minutia_Y(m), m.angle * kDegreesPerTurn / kAngleUnitsPerTurn, m.quality};
}

}  // namespace

int SingleTemplate_SetCreationMode(int mode) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (mode == kModeArgumentDefault) {
    s.creationMode = kCreationModeDefault;
  } else if (mode == kModeArgumentGradient) {
    s.creationMode = kCreationModeGradient;
  } else {
    return QORVI_INVALID_PARAMETER;
  }
  return QORVI_OK;
}

int SingleTemplate_GetNumMinutiae(int* count) {
  const SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!count) return QORVI_INVALID_PARAMETER;
  if (const int rc = NeedTemplate(s); rc != QORVI_OK) return rc;
  *count = s.current.minutiaeCount;
  return QORVI_OK;
}

int SingleTemplate_GetQuality(float* quality) {
  const SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!quality) return QORVI_INVALID_PARAMETER;
  if (const int rc = NeedTemplate(s); rc != QORVI_OK) return rc;
  *quality = float(s.current.imageQuality);
  return QORVI_OK;
}

// The minutia goes through the same conversion as a saved template, so the
// caller sees exactly what a record would hold.
int SingleTemplate_GetMinutia(int index, int* x, int* y, int* angle, int* quality) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!x || !y || !angle || !quality) return QORVI_INVALID_PARAMETER;
  if (const int rc = NeedTemplate(s); rc != QORVI_OK) return rc;
  if (!InRange(index, s)) return QORVI_INVALID_PARAMETER;
  if (const int rc = SingleTemplate_Stage(s); rc != QORVI_OK) return rc;
  const templates::ViewSlot& view = s.singleTemplate.views[0];
  if (index >= view.minutiaeCount) return QORVI_INVALID_PARAMETER;
  const templates::MinutiaPoint p = ToPoint(view.minutiae[index]);
  *x = p.x;
  *y = p.y;
  *angle = p.angle;
  *quality = p.quality;
  return QORVI_OK;
}

int SingleTemplate_DeleteMinutia(int index) {
  SdkState& s = Sdk_State();
  if (const int rc = NeedTemplate(s); rc != QORVI_OK) return rc;
  if (!InRange(index, s)) return QORVI_INVALID_PARAMETER;
  std::array<bool, analysis::kMaxMinutiae> marked{};
  marked[size_t(index)] = true;
  s.current.minutiaeCount = uint16_t(Minutiae_RemoveMarked(s.current.minutiae, Counted(s), marked.data()));
  return QORVI_OK;
}

int SingleTemplate_Prune(int max) {
  if (max < kPruneLeast) return QORVI_INVALID_PARAMETER;
  int n = 0;
  if (const int rc = SingleTemplate_GetNumMinutiae(&n); rc != QORVI_OK) return rc;
  if (n <= max) return QORVI_OK;
  analysis::FingerWorkContext& c = Sdk_State().current;
  c.minutiaeCount = uint16_t(Prune_Minutiae(c.minutiae, n, max));
  return QORVI_OK;
}

int SingleTemplate_GetMaxSize(int format, int* size) {
  if (!Sdk_State().initialised) return QORVI_NOT_INITIALISED;
  if (!size) return QORVI_INVALID_PARAMETER;
  switch (templates::RecordFormat_FromTemplateFormat(format)) {
    case templates::RecordFormat::NormalCard:
      *size = kMaxSizeNormalCard;
      break;
    case templates::RecordFormat::CompactCard:
      *size = kMaxSizeCompactCard;
      break;
    default:
      *size = kMaxSizeRecord;
  }
  return QORVI_OK;
}

}  // namespace tg::sdk
