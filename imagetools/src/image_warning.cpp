#include "tg/imagetools/image_warning.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "tg/analysis/analyse.hpp"

namespace tg::imagetools {
namespace {

constexpr int kGoodQuality = 35;  // above: no darkness or quality finding
constexpr int kPoorQuality = 20;  // below: a severe one
constexpr int kDarkGrey = 100;    // mean grey below: too dark
constexpr int kLightGrey = 200;   // mean grey above: not dark enough
constexpr float kUpright = 1.57f;
constexpr float kSevereTilt = 0.785f;
constexpr float kTilt = 0.52f;

// Margin rule: the box hugs one border and leaves room at the opposite one.
int MarginFinding(int width, int height, const FingerBox& b) {
  if (b.width == width || b.height == height) return 0;
  const int mx = std::max(0, (width - b.width) / 2), my = std::max(0, (height - b.height) / 2);
  const int left = b.x - b.width / 2, right = width - b.width / 2 - b.x;
  const int top = b.y - b.height / 2, bottom = height - b.height / 2 - b.y;
  const int tx = mx - b.width / 10, ty = my - b.height / 10;
  if (left <= tx && right > mx) return kFindingLeft;
  if (right <= tx && left > mx) return kFindingRight;
  if (top <= ty && bottom > my) return kFindingTop;
  if (bottom <= ty && top > my) return kFindingBottom;
  return 0;
}

}  // namespace

void Seg_EvaluateWarning(int width, int height, const FingerBox& box, int quality, int& severity, int& finding) {
  severity = 0;
  finding = MarginFinding(width, height, box);
  if (finding) {
    severity = 2;
    return;
  }
  if (quality <= kGoodQuality) {
    severity = quality < kPoorQuality ? 2 : 1;
    finding = box.meanGrey < kDarkGrey ? kFindingDark : box.meanGrey > kLightGrey ? kFindingLight : kFindingLowQuality;
    if (severity == 2) return;
  }
  const float tilt = std::fabs(std::fabs(box.angle) - kUpright);
  if (tilt > kSevereTilt) {
    severity = 2;
    finding = kFindingRotation;
  } else if (tilt > kTilt) {
    severity = 1;
    finding = kFindingRotation;
  } else {
    severity = 0;
  }
}

ImageWarning Seg_WarningOf(int severity, int finding) {
  if (severity <= 0) return kWarningNone;
  switch (finding) {
    case kFindingLight:
      return kWarningNotDarkEnough;
    case kFindingDark:
      return kWarningTooDark;
    case kFindingLowQuality:
      return kWarningLowQuality;
    case kFindingBottom:
      return kWarningBottomMargin;
    case kFindingTop:
      return kWarningTopMargin;
    case kFindingLeft:
      return kWarningLeftMargin;
    case kFindingRight:
      return kWarningRightMargin;
    case kFindingRotation:
      return kWarningRotation;
    default:
      return kWarningNone;
  }
}

std::unique_ptr<FingerQuality> FingerQuality_New() {
  std::unique_ptr<FingerQuality> q(new (std::nothrow) FingerQuality);
  if (!q) return nullptr;
  q->context = tg::analysis::WorkContext_New(nullptr);
  q->scratch = tg::analysis::AnalysisScratch_New();
  if (!q->context || !q->scratch) return nullptr;
  tg::analysis::Params_LoadDefaults(q->params);
  return q;
}

int FingerQuality_Measure(FingerQuality& q, uint8_t* crop, int width, int height) {
  // The context holds 16-bit sizes; anything larger is beyond the analysis.
  if (width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return 0;
  tg::analysis::FingerWorkContext& c = *q.context;
  c.image = crop;
  c.width = uint16_t(width);
  c.height = uint16_t(height);
  c.imageValid = 1;
  // The resolution stays 0: the grid keeps the parameters' default block size.
  const int status = tg::analysis::Img_Analyse(c, q.params, tg::analysis::kAnalysisModeGradient,
                                               tg::analysis::MapSwitches{}, *q.scratch);
  c.image = nullptr;
  c.imageValid = 0;
  if (status != tg::analysis::kAnalyseOk || c.meanEnergy == 0) return 0;
  return c.imageQuality;
}

}  // namespace tg::imagetools
