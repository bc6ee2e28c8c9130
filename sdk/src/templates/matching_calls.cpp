// The comparison calls: the current minutiae against each view of the
// multi-template with the floating-point matcher, the learning merge of a
// one-view multi-template into the single template, and the minutiae pairs
// of the last comparison.
#include "tg/sdk/templates/matching_calls.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "tg/sdk/frame/engine_steps.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/templates/minutiae_edits.hpp"
#include "tg/sdk/templates/multi_template_calls.hpp"
#include "tg/sdk/templates/template_state.hpp"
#include "tg/templates/context_bridge.hpp"

namespace tg::sdk {
namespace {

using analysis::FingerWorkContext;

// The merge leaves a strong probe as it is when the stored view is weak.
constexpr float kKeepProbeScore = 0.8f;
constexpr int kWeakViewQuality = 60;
constexpr int kWeakViewMinutiae = 30;

matcher::FloatMatcher& Matcher(SdkState& s) {
  if (!s.matcher) s.matcher = std::make_unique<matcher::FloatMatcher>();
  return *s.matcher;
}

int UnpackIntoProbe(int view, FingerWorkContext& probe, void* set) {
  return templates::TemplateSet_UnpackView(*static_cast<const templates::TemplateSet*>(set), view, probe);
}

// The comparison's pruning marks the minutiae it drops in their context
// (kinds 210 and 211). On the current side those are the single template's
// own minutiae, whose kinds become the types of a saved record: they are put
// back once the comparison is over.
class KindsKept {
 public:
  explicit KindsKept(FingerWorkContext& c)
      : context_(c), count_(std::min<int>(c.minutiaeCount, analysis::kMaxMinutiae)) {
    for (int i = 0; i < count_; ++i) kinds_[size_t(i)] = c.minutiae[i].kind;
  }
  ~KindsKept() {
    for (int i = 0; i < count_; ++i) context_.minutiae[i].kind = kinds_[size_t(i)];
  }
  KindsKept(const KindsKept&) = delete;
  KindsKept& operator=(const KindsKept&) = delete;

 private:
  FingerWorkContext& context_;
  int count_;
  std::array<uint8_t, analysis::kMaxMinutiae> kinds_{};
};

// Every view in order into the scratch context against the current minutiae,
// best view kept, stopping at the first match. QORVI_REFERENCE_MISSING when a
// view cannot be unpacked.
int CompareViews(SdkState& s) {
  matcher::FloatMatcher& m = Matcher(s);
  const KindsKept kinds(s.current);
  const int rc = matcher::Eng_MatchViews(m, s.current, s.scratch, s.multiTemplate.viewCount, UnpackIntoProbe,
                                         &s.multiTemplate, s.params);
  return rc == matcher::kViewsDone ? QORVI_OK : QORVI_REFERENCE_MISSING;
}

// A current image not yet extracted is extracted first; it is no current
// image afterwards. QORVI_PROCESSING_FAILED when its analysis fails.
int EnsureMinutiae(SdkState& s) {
  if (s.current.minutiaeValid) return QORVI_OK;
  const int rc = Engine_ExtractCurrent(s);
  if (rc == kExtractConversionFailed) return QORVI_PROCESSING_FAILED;
  s.current.imageValid = 0;
  s.current.fromAcquisition = 0;
  return rc == kExtractFailed ? QORVI_PROCESSING_FAILED : QORVI_OK;
}

// Step 2 of the merge: a probe better than a weak stored view stays.
bool KeepProbe(float score, const templates::ViewSlot& view, const FingerWorkContext& probe) {
  const bool weak = view.fingerQuality < kWeakViewQuality || view.minutiaeCount < kWeakViewMinutiae;
  return score > kKeepProbeScore && weak && probe.imageQuality > view.fingerQuality &&
         probe.minutiaeCount > view.minutiaeCount;
}

}  // namespace

int Matching_Match(float threshold, float* score) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!score || !std::isfinite(threshold)) return QORVI_INVALID_PARAMETER;
  if (!s.current.imageValid && !s.current.minutiaeValid) return QORVI_NO_IMAGE;
  if (!s.multiTemplatePresent) return QORVI_REFERENCE_MISSING;
  s.params.matchThreshold = threshold;
  if (const int rc = EnsureMinutiae(s); rc != QORVI_OK) return rc;
  if (const int rc = CompareViews(s); rc != QORVI_OK) return rc;
  *score = s.matcher->matchScore;
  return QORVI_OK;
}

int Matching_MatchAndMerge(float threshold, int stepPercent, float* score) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!score || s.multiTemplate.viewCount > 1) return QORVI_INVALID_PARAMETER;
  if (const int rc = Matching_Match(threshold, score); rc != QORVI_OK) return rc;
  if (s.multiTemplate.viewCount != 1) return QORVI_REFERENCE_MISSING;
  if (threshold > *score) return QORVI_PROCESSING_FAILED;
  if (KeepProbe(*score, s.multiTemplate.views[0], s.current)) return QORVI_OK;
  if (const int rc = MultiTemplate_Extract(kNoFinger, 0); rc != QORVI_OK) return rc;
  // The view is now the current single template, its minutiae in view order:
  // the view side of each pair indexes them.
  const matcher::FloatMatcher& m = *s.matcher;
  FingerWorkContext& c = s.current;
  const int count = c.minutiaeCount;
  if (count <= 0 || m.pairCount >= count) return QORVI_OK;
  c.minutiaeCount = uint16_t(Learning_Update(c.minutiae, count, m.pairs.data(), m.pairCount, stepPercent));
  return QORVI_OK;
}

int Matching_GetPairs(int* count, int* refIndex, int* probeIndex) {
  if (!count || !refIndex || !probeIndex) return QORVI_INVALID_PARAMETER;
  const SdkState& s = Sdk_State();
  const int n = s.matcher ? std::clamp(s.matcher->pairCount, 0, matcher::kMaxPairs) : 0;
  for (int k = 0; k < n; ++k) {
    refIndex[k] = s.matcher->pairs[size_t(k)].view;
    probeIndex[k] = s.matcher->pairs[size_t(k)].current;
  }
  *count = n;
  return QORVI_OK;
}

}  // namespace tg::sdk
