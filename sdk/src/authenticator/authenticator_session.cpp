// The authenticator's session, its probe and the probe's scores.
#include "tg/sdk/authenticator/authenticator_session.hpp"

#include <algorithm>
#include <cstring>

#include "tg/matcher/compact_matcher.hpp"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/sdk/index/index_calls.hpp"
#include "tg/sdk/templates/extraction_calls.hpp"
#include "tg/sdk/templates/matching_calls.hpp"
#include "tg/sdk/templates/minutiae_edits.hpp"
#include "tg/sdk/templates/multi_template_calls.hpp"
#include "tg/sdk/templates/single_template_calls.hpp"
#include "tg/sdk/templates/single_template_edits.hpp"
#include "tg/sdk/templates/template_state.hpp"

namespace tg::sdk {
namespace {

using authenticator::UserEntry;
using authenticator::UserSlot;

constexpr int kPrunedMinutiae = matcher::kCompactMaxMinutiae;
constexpr int kWeakGrabValue = 20, kWeakMinutiae = 12, kWeakQuality = 10;
constexpr float kScoreScale = 100.0f;
// An angle in 256 units per turn becomes degrees, then 255 direction units: angle 64 gives 90
// degrees and then 63.
constexpr int kDegreesPerTurn = 360;
constexpr int kAngleUnitsPerTurn = 256;
constexpr int kDirectionUnits = 255;

// Rounds up to a multiple of 10: 21 gives 30, 30 stays 30, 0 stays 0.
int RoundUp10(int v) { return (v + 9) / 10 * 10; }

// The current single template as a record (as Qorvi_SM_SaveToMemory writes it).
// The work buffer's block is given back after every use: nothing of it
// outlives the call.
struct WorkBlock {
  QorviBuffer& buf;
  ~WorkBlock() { Buffer_Delete(buf); }
};

// Writes the current single template as a record into the work buffer and copies its length bytes
// out; out changes only on success.
int SaveSingle(AuthenticatorSession& x, int withExtData, std::vector<uint8_t>& out) {
  WorkBlock block{x.work};
  if (const int rc = SingleTemplate_Save(&x.work, QORVI_FORMAT_RECORD, withExtData); rc != QORVI_OK) return rc;
  const BufferData data = Buffer_Data(x.work);
  if (!data || x.work.length < 0) return QORVI_NO_MEMORY;
  out.assign(data.data, data.data + x.work.length);
  return QORVI_OK;
}

// Grows the work buffer to the record's size, copies it in and sets length; callers hold a
// WorkBlock so the block is freed afterwards.
int PutRecord(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  if (const int rc = Buffer_MakeRoom(x.work, record.size()); rc != QORVI_OK) return rc;
  std::memcpy(Buffer_Data(x.work).data, record.data(), record.size());
  x.work.length = int32_t(record.size());
  return QORVI_OK;
}

// The probe is loaded as the single template and the user record as the multi template, so each
// call overwrites both. The match value is scaled by 100 and clamped: 0.734 gives 73, 1.5 gives
// 100; score reads 0 after any failure.
int Compare(AuthenticatorSession& x, const std::vector<uint8_t>& probe, const std::vector<uint8_t>& user, int* score) {
  *score = 0;
  if (const int rc = Authenticator_LoadSingle(x, probe); rc != QORVI_OK) return rc;
  if (const int rc = Authenticator_LoadMulti(x, user); rc != QORVI_OK) return rc;
  float value = 0.0f;
  constexpr float kNoDecision = 1.0f;
  if (const int rc = Matching_Match(kNoDecision, &value); rc != QORVI_OK) return rc;
  *score = std::clamp(int(value * kScoreScale), 0, 100);
  return QORVI_OK;
}

}  // namespace

int Authenticator_LoadSingle(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  WorkBlock block{x.work};
  if (const int rc = PutRecord(x, record); rc != QORVI_OK) return rc;
  return SingleTemplate_Load(&x.work, QORVI_FORMAT_RECORD);
}
int Authenticator_LoadMulti(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  WorkBlock block{x.work};
  if (const int rc = PutRecord(x, record); rc != QORVI_OK) return rc;
  return MultiTemplate_Load(&x.work, QORVI_FORMAT_RECORD);
}

// Order matters: the full record, with extended data, is saved before SingleTemplate_Prune cuts
// the current template, and the pruned record after it. Any failure becomes
// QORVI_REFERENCE_MISSING and leaves p partly filled.
int Authenticator_TemplatesFromCurrent(AuthenticatorSession& x, AuthenticatorProbe& p) {
  SdkState& s = Sdk_State();
  if (SaveSingle(x, 1, p.full) != QORVI_OK) return QORVI_REFERENCE_MISSING;
  index::ViewKeys keys;
  if (SingleTemplate_Prune(kPrunedMinutiae) != QORVI_OK || SaveSingle(x, 0, p.pruned) != QORVI_OK ||
      Index_CurrentKeys(s, keys) != QORVI_OK || Authenticator_CompactFromCurrent(s, p.compact) != QORVI_OK) {
    return QORVI_REFERENCE_MISSING;
  }
  p.qualityKey = keys.qualityKey;
  p.ridgeKey = keys.ridgeKey;
  return QORVI_OK;
}

int Authenticator_CompactFromCurrent(SdkState& s, matcher::CompactMatchTemplate& compact) {
  float quality = 0.0f;
  if (const int rc = SingleTemplate_GetQuality(&quality); rc != QORVI_OK) return rc;

  // The compact template is made from the minutiae pruned to 20; the current
  // template gets its own minutiae back afterwards.
  analysis::FingerWorkContext& c = s.current;
  // n is capped at kMaxMinutiae so the copy never reads past the minutiae array.
  const int n = std::min<int>(c.minutiaeCount, analysis::kMaxMinutiae);
  const std::vector<analysis::ExtractedMinutia> kept(c.minutiae, c.minutiae + n);
  const uint16_t count = c.minutiaeCount;
  c.minutiaeCount = uint16_t(Prune_Minutiae(c.minutiae, n, matcher::kCompactMaxMinutiae));
  const int rc = SingleTemplate_Stage(s);
  // The minutiae are restored before rc is checked, so a failed stage still leaves the current
  // template's minutiae as they were.
  std::copy(kept.begin(), kept.end(), c.minutiae);
  c.minutiaeCount = count;
  if (rc != QORVI_OK) return rc;

  const templates::ViewSlot& v = s.singleTemplate.views[0];
  const int m = std::min<int>(v.minutiaeCount, matcher::kCompactMaxMinutiae);
  int sx = 0, sy = 0;
  for (int i = 0; i < m; ++i) {
    sx += templates::Minutia_X(v.minutiae[i]);
    sy += templates::Minutia_Y(v.minutiae[i]);
  }
  // Coordinates are stored relative to their mean: x 100, 120, 140 give -20, 0, 20. With no
  // minutiae the mean is 0 and count is 0.
  const int mx = m ? sx / m : 0, my = m ? sy / m : 0;
  compact = {};
  compact.count = uint8_t(m);
  for (int i = 0; i < m; ++i) {
    const templates::MinutiaSlot& p = v.minutiae[i];
    const int degrees = p.angle * kDegreesPerTurn / kAngleUnitsPerTurn;
    compact.minutiae[i] = {int16_t(templates::Minutia_X(p) - mx), int16_t(templates::Minutia_Y(p) - my),
                           uint8_t(degrees * kDirectionUnits / kDegreesPerTurn), p.quality};
  }
  return QORVI_OK;
}

// Timeouts repeat the grab without limit; any other error returns at once. The threshold is
// rounded up, so 35 asks for 40. x.probe is replaced only when every step succeeds.
int Authenticator_ProbeGrab(AuthenticatorSession& x, int mode, int threshold, const char* name) {
  bool repeated = false;
  int quality = 0;
  for (;;) {
    const int rc = Dev_GrabForApplication(mode, name, RoundUp10(threshold), kAuthGrabTimeout, &quality);
    if (rc == QORVI_OK) break;
    if (rc != QORVI_TIMEOUT) return rc;
    repeated = true;
  }
  // A grab without a quality makes no probe: the last one must not stand in
  // for it.
  if (quality <= 0) return QORVI_IMAGE_REJECTED;
  const int grabValue = RoundUp10(quality);
  if (const int rc = SingleTemplate_CreateFromImage(); rc != QORVI_OK) return rc;
  // After a timeout, a grab value below 20, that is quality 1 to 10, is rejected only with fewer
  // than 12 minutiae and quality below 10.
  if (repeated && grabValue < kWeakGrabValue) {
    int minutiae = 0;
    float q = 0.0f;
    SingleTemplate_GetNumMinutiae(&minutiae);
    SingleTemplate_GetQuality(&q);
    if (minutiae < kWeakMinutiae && q < kWeakQuality) return QORVI_IMAGE_REJECTED;
  }
  AuthenticatorProbe probe;
  if (const int rc = Authenticator_TemplatesFromCurrent(x, probe); rc != QORVI_OK) return rc;
  // Capped at 255 to fit the byte field.
  probe.grabValue = uint8_t(std::min(grabValue, 255));
  x.probe = std::move(probe);
  return QORVI_OK;
}

// One session per process, built on the first call and shared by the callers in these files.
AuthenticatorSession& Authenticator_Session() {
  static AuthenticatorSession session;
  return session;
}

int Score_Compact(const AuthenticatorSession& x, size_t i) {
  const SdkState& s = Sdk_State();
  // Uses the image qualities of the current and scratch contexts and the pairing setting from
  // shared SDK state.
  const matcher::CompactCompareInputs inputs{s.current.imageQuality, s.scratch.imageQuality, s.params.minPairingScore};
  const UserSlot& slot = x.db.slots[x.db.entries[i].slot];
  const matcher::CompactResult r = matcher::Compact_Compare(x.probe.compact, slot.compact, inputs);
  // An unmatched result scores 0; otherwise the score is capped at 255.
  return r.result == matcher::kCompactNotMatched ? 0 : std::min(r.score, 255);
}

int Score_Pruned(AuthenticatorSession& x, size_t i, int* score) {
  return Compare(x, x.probe.pruned, x.db.slots[x.db.entries[i].slot].pruned, score);
}

int Score_Full(AuthenticatorSession& x, size_t i, int* score) {
  return Compare(x, x.probe.full, x.db.slots[x.db.entries[i].slot].full, score);
}

// Makes a stored user the probe for impostor passes. With pruneTo at least kPrunedMinutiae the
// stored pruned record is reused; otherwise it is loaded, pruned further and saved, and the
// compact template rebuilt from it. grabValue is left unchanged.
int Authenticator_ProbeFromUser(AuthenticatorSession& x, size_t i, int pruneTo) {
  const UserEntry& e = x.db.entries[i];
  const UserSlot& slot = x.db.slots[e.slot];
  x.probe.full = slot.full;
  x.probe.compact = slot.compact;
  x.probe.qualityKey = e.qualityKey;
  x.probe.ridgeKey = e.ridgeKey;
  if (pruneTo >= kPrunedMinutiae) {
    x.probe.pruned = slot.pruned;
    return QORVI_OK;
  }
  if (const int rc = Authenticator_LoadSingle(x, slot.pruned); rc != QORVI_OK) return rc;
  if (const int rc = SingleTemplate_Prune(pruneTo); rc != QORVI_OK) return rc;
  if (const int rc = SaveSingle(x, 0, x.probe.pruned); rc != QORVI_OK) return rc;
  return Authenticator_CompactFromCurrent(Sdk_State(), x.probe.compact);
}

}  // namespace tg::sdk
