// The authenticator's probe, scores, users and file.
#include "tg/sdk/authenticator/authenticator_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tg/authenticator/database_file.hpp"
#include "tg/matcher/compact_matcher.hpp"
#include "tg/platform/replacement_file.hpp"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/session.hpp"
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

using authenticator::Database;
using authenticator::SecretBytes;
using authenticator::UserEntry;
using authenticator::UserSlot;

constexpr int kPrunedMinutiae = matcher::kCompactMaxMinutiae;
constexpr int kGrabModeEnrolment = QORVISCAN_MODE_ENROLMENT;
constexpr int kGrabModeVerification = QORVISCAN_MODE_VERIFICATION;
constexpr int kVerificationLeast = 20;
constexpr int kWeakGrabValue = 20, kWeakMinutiae = 12, kWeakQuality = 10;
constexpr float kLearningThreshold = 0.44f;
constexpr float kScoreScale = 100.0f;
constexpr size_t kMaxFileBytes = size_t(1) << 30;
constexpr int kDegreesPerTurn = 360;
constexpr int kAngleUnitsPerTurn = 256;
constexpr int kDirectionUnits = 255;

int RoundUp10(int v) { return (v + 9) / 10 * 10; }

int EnsureSession() { return Sdk_State().initialised ? QORVI_OK : Session_Init(); }

// The current single template as a record (as Qorvi_SM_SaveToMemory writes it).
// The work buffer's block is given back after every use: nothing of it
// outlives the call.
struct WorkBlock {
  QorviBuffer& buf;
  ~WorkBlock() { Buffer_Delete(buf); }
};

int SaveSingle(AuthenticatorSession& x, int withExtData, std::vector<uint8_t>& out) {
  WorkBlock block{x.work};
  if (const int rc = SingleTemplate_Save(&x.work, QORVI_FORMAT_RECORD, withExtData); rc != QORVI_OK) return rc;
  const BufferData data = Buffer_Data(x.work);
  if (!data || x.work.length < 0) return QORVI_NO_MEMORY;
  out.assign(data.data, data.data + x.work.length);
  return QORVI_OK;
}

int PutRecord(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  if (const int rc = Buffer_MakeRoom(x.work, record.size()); rc != QORVI_OK) return rc;
  std::memcpy(Buffer_Data(x.work).data, record.data(), record.size());
  x.work.length = int32_t(record.size());
  return QORVI_OK;
}
int LoadSingle(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  WorkBlock block{x.work};
  if (const int rc = PutRecord(x, record); rc != QORVI_OK) return rc;
  return SingleTemplate_Load(&x.work, QORVI_FORMAT_RECORD);
}
int LoadMulti(AuthenticatorSession& x, const std::vector<uint8_t>& record) {
  WorkBlock block{x.work};
  if (const int rc = PutRecord(x, record); rc != QORVI_OK) return rc;
  return MultiTemplate_Load(&x.work, QORVI_FORMAT_RECORD);
}

// From the current single template: the full record, its keys, the pruned
// record and the compact template of the pruned minutiae.
int TemplatesFromCurrent(AuthenticatorSession& x, AuthenticatorProbe& p) {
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

}  // namespace

int Authenticator_CompactFromCurrent(SdkState& s, matcher::CompactMatchTemplate& compact) {
  float quality = 0.0f;
  if (const int rc = SingleTemplate_GetQuality(&quality); rc != QORVI_OK) return rc;

  // The compact template is made from the minutiae pruned to 20; the current
  // template gets its own minutiae back afterwards.
  analysis::FingerWorkContext& c = s.current;
  const int n = std::min<int>(c.minutiaeCount, analysis::kMaxMinutiae);
  const std::vector<analysis::ExtractedMinutia> kept(c.minutiae, c.minutiae + n);
  const uint16_t count = c.minutiaeCount;
  c.minutiaeCount = uint16_t(Prune_Minutiae(c.minutiae, n, matcher::kCompactMaxMinutiae));
  const int rc = SingleTemplate_Stage(s);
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
  if (repeated && grabValue < kWeakGrabValue) {
    int minutiae = 0;
    float q = 0.0f;
    SingleTemplate_GetNumMinutiae(&minutiae);
    SingleTemplate_GetQuality(&q);
    if (minutiae < kWeakMinutiae && q < kWeakQuality) return QORVI_IMAGE_REJECTED;
  }
  AuthenticatorProbe probe;
  if (const int rc = TemplatesFromCurrent(x, probe); rc != QORVI_OK) return rc;
  probe.grabValue = uint8_t(std::min(grabValue, 255));
  x.probe = std::move(probe);
  return QORVI_OK;
}

namespace {

int Compare(AuthenticatorSession& x, const std::vector<uint8_t>& probe, const std::vector<uint8_t>& user, int* score) {
  *score = 0;
  if (const int rc = LoadSingle(x, probe); rc != QORVI_OK) return rc;
  if (const int rc = LoadMulti(x, user); rc != QORVI_OK) return rc;
  float value = 0.0f;
  constexpr float kNoDecision = 1.0f;
  if (const int rc = Matching_Match(kNoDecision, &value); rc != QORVI_OK) return rc;
  *score = std::clamp(int(value * kScoreScale), 0, 100);
  return QORVI_OK;
}

void EndSearch(AuthenticatorSession& x) {
  x.searching = false;
  x.searchOrder.clear();
  x.cursor = 0;
}

// A secret of the caller: null only when empty; together with the templates
// it must fit a slot's chunk of the file.
bool SecretFits(const void* secret, int length, size_t templateBytes) {
  if (length < 0 || (length > 0 && !secret)) return false;
  return templateBytes + size_t(length) <= authenticator::kMaxChunkBytes;
}

int CopySecret(const SecretBytes& secret, void* out, int cap, int* length) {
  if (!out || !length || cap < 0 || size_t(cap) < secret.size()) return QORVI_NO_MEMORY;
  if (!secret.empty()) std::memcpy(out, secret.data(), secret.size());
  *length = int(secret.size());
  return QORVI_OK;
}

// The learning update of user i after a verification with the probe.
int Learn(AuthenticatorSession& x, size_t i) {
  Database& db = x.db;
  UserEntry& e = db.entries[i];
  UserSlot& slot = db.slots[e.slot];
  if (const int rc = LoadSingle(x, x.probe.full); rc != QORVI_OK) return rc;
  if (const int rc = LoadMulti(x, slot.full); rc != QORVI_OK) return rc;
  float score = 0.0f;
  if (const int rc = Matching_MatchAndMerge(kLearningThreshold, e.learning, &score); rc != QORVI_OK) return rc;
  e.learning = e.learning > authenticator::kLearningStep ? uint8_t(e.learning - authenticator::kLearningStep) : 0;
  db.dirty = true;
  AuthenticatorProbe learnt;
  if (const int rc = TemplatesFromCurrent(x, learnt); rc != QORVI_OK) return rc;
  // A template grown past what the file can hold is not taken.
  if (learnt.full.size() + learnt.pruned.size() + slot.secret.size() > authenticator::kMaxChunkBytes) return QORVI_OK;
  const uint8_t oldKey = db.sortMode == authenticator::kSortByRidgeKey ? e.ridgeKey : e.qualityKey;
  slot.full = std::move(learnt.full);
  slot.pruned = std::move(learnt.pruned);
  e.fullLength = uint16_t(slot.full.size());
  e.prunedLength = uint16_t(slot.pruned.size());
  e.qualityKey = learnt.qualityKey;
  e.ridgeKey = learnt.ridgeKey;
  const uint8_t newKey = db.sortMode == authenticator::kSortByRidgeKey ? e.ridgeKey : e.qualityKey;
  if (newKey != oldKey) {
    db.sortMode = authenticator::kSortNone;
    EndSearch(x);
  }
  return QORVI_OK;
}

bool ReadWholeFile(const char* path, SecretBytes& out, bool& opened) {
  opened = false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  opened = true;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxFileBytes;
  if (ok) {
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (ok && done < out.size()) {
      const ssize_t got = read(fd, out.data() + done, out.size() - done);
      ok = got > 0;
      if (ok) done += size_t(got);
    }
  }
  close(fd);
  return ok;
}

}  // namespace

AuthenticatorSession& Authenticator_Session() {
  static AuthenticatorSession session;
  return session;
}

int Score_Compact(const AuthenticatorSession& x, size_t i) {
  const SdkState& s = Sdk_State();
  const matcher::CompactCompareInputs inputs{s.current.imageQuality, s.scratch.imageQuality, s.params.minPairingScore};
  const UserSlot& slot = x.db.slots[x.db.entries[i].slot];
  const matcher::CompactResult r = matcher::Compact_Compare(x.probe.compact, slot.compact, inputs);
  return r.result == matcher::kCompactNotMatched ? 0 : std::min(r.score, 255);
}

int Score_Pruned(AuthenticatorSession& x, size_t i, int* score) {
  return Compare(x, x.probe.pruned, x.db.slots[x.db.entries[i].slot].pruned, score);
}

int Score_Full(AuthenticatorSession& x, size_t i, int* score) {
  return Compare(x, x.probe.full, x.db.slots[x.db.entries[i].slot].full, score);
}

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
  if (const int rc = LoadSingle(x, slot.pruned); rc != QORVI_OK) return rc;
  if (const int rc = SingleTemplate_Prune(pruneTo); rc != QORVI_OK) return rc;
  if (const int rc = SaveSingle(x, 0, x.probe.pruned); rc != QORVI_OK) return rc;
  return Authenticator_CompactFromCurrent(Sdk_State(), x.probe.compact);
}

int Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret, int secretLen) {
  AuthenticatorSession& x = Authenticator_Session();
  Database& db = x.db;
  const std::string* known = db.nameOf(appId);
  if (db.find(userId, appId) >= 0) return QORVI_INVALID_PARAMETER;
  if (!known && (!appName || std::strlen(appName) >= authenticator::kNameLimit)) return QORVI_INVALID_PARAMETER;
  if (!SecretFits(secret, secretLen, 0)) return QORVI_INVALID_PARAMETER;
  if (const int rc = EnsureSession(); rc != QORVI_OK) return rc;
  const std::string name = known ? *known : appName;
  if (const int rc = Authenticator_ProbeGrab(x, kGrabModeEnrolment, kEnrolmentGrabThreshold, name.c_str());
      rc != QORVI_OK) {
    return rc;
  }
  if (!SecretFits(secret, secretLen, x.probe.full.size() + x.probe.pruned.size())) return QORVI_INVALID_PARAMETER;

  if (!known) db.names.insert(db.names.begin(), {appId, name});
  db.makeRoom();
  UserSlot slot;
  slot.full = x.probe.full;
  slot.pruned = x.probe.pruned;
  slot.compact = x.probe.compact;
  const auto* bytes = static_cast<const uint8_t*>(secret);
  slot.secret.assign(bytes, bytes + secretLen);
  UserEntry e;
  e.userId = userId;
  e.appId = appId;
  e.grabValue = x.probe.grabValue;
  e.qualityKey = x.probe.qualityKey;
  e.ridgeKey = x.probe.ridgeKey;
  e.slot = uint32_t(db.slots.size());
  e.fullLength = uint16_t(slot.full.size());
  e.prunedLength = uint16_t(slot.pruned.size());
  e.secretLength = uint16_t(secretLen);
  e.learning = authenticator::kLearningStart;
  db.slots.push_back(std::move(slot));
  db.entries.push_back(e);
  db.sortMode = authenticator::kSortNone;
  db.dirty = true;
  EndSearch(x);

  if (db.lowerThreshold || db.higherThreshold) {
    // The new user against the others of its application.
    int highest = 0, count = 0;
    const size_t me = db.entries.size() - 1;
    if (Authenticator_ProbeFromUser(x, me, kPrunedMinutiae) == QORVI_OK) {
      for (size_t i = 0; i < me; ++i) {
        if (db.entries[i].appId != appId || db.entries[i].userId == userId) continue;
        Authenticator_CompareWithProbe(x, i, highest, count);
      }
    }
    if (highest > std::max(db.lowerThreshold, db.higherThreshold)) {
      uint8_t lower = 0, higher = 0;
      Thresholds_Map(highest, count, lower, higher);
      if ((lower && lower != db.lowerThreshold) || (higher && higher != db.higherThreshold)) {
        db.lowerThreshold = lower;
        db.higherThreshold = higher;
      }
      x.acceptance = authenticator::Threshold_Acceptance(x.mode, db.lowerThreshold, db.higherThreshold);
    }
  }
  return QORVI_OK;
}

int Authenticator_Verify(int userId, int appId, void* secretOut, int cap, int* secretLen) {
  AuthenticatorSession& x = Authenticator_Session();
  const int i = x.db.find(userId, appId);
  const std::string* name = x.db.nameOf(appId);
  if (i < 0 || !name) return QORVI_INVALID_PARAMETER;
  if (const int rc = EnsureSession(); rc != QORVI_OK) return rc;
  const int grabValue = x.db.entries[size_t(i)].grabValue;
  const int threshold = grabValue > 18 ? grabValue + 1 : kVerificationLeast;
  const std::string shown = *name;
  if (const int rc = Authenticator_ProbeGrab(x, kGrabModeVerification, threshold, shown.c_str()); rc != QORVI_OK)
    return rc;
  int score = 0;
  if (Score_Full(x, size_t(i), &score) != QORVI_OK || score < x.acceptance) return QORVI_TEMPLATE_INVALID;
  const UserEntry& e = x.db.entries[size_t(i)];
  if (const int rc = CopySecret(x.db.slots[e.slot].secret, secretOut, cap, secretLen); rc != QORVI_OK) return rc;
  if (e.learning > 0 && score > kCandidateScore) return Learn(x, size_t(i));
  return QORVI_OK;
}

int Authenticator_ChangeSecret(int userId, int appId, const void* newSecret, int newLen) {
  AuthenticatorSession& x = Authenticator_Session();
  const int i = x.db.find(userId, appId);
  if (i < 0) return QORVI_INVALID_PARAMETER;
  const UserEntry& before = x.db.entries[size_t(i)];
  if (!SecretFits(newSecret, newLen, size_t(before.fullLength) + before.prunedLength)) return QORVI_INVALID_PARAMETER;
  {
    SecretBytes scratch(kSecretScratchBytes);
    int length = 0;
    if (Authenticator_Verify(userId, appId, scratch.data(), int(scratch.size()), &length) != QORVI_OK) {
      return QORVI_TEMPLATE_INVALID;
    }
  }
  // The learning update may have grown the templates.
  const int j = x.db.find(userId, appId);
  UserEntry& e = x.db.entries[size_t(j)];
  if (!SecretFits(newSecret, newLen, size_t(e.fullLength) + e.prunedLength)) return QORVI_INVALID_PARAMETER;
  SecretBytes& secret = x.db.slots[e.slot].secret;
  authenticator::Secret_Wipe(secret);
  const auto* bytes = static_cast<const uint8_t*>(newSecret);
  secret.assign(bytes, bytes + newLen);
  e.secretLength = uint16_t(newLen);
  x.db.dirty = true;
  return QORVI_OK;
}

int Authenticator_DeleteUser(int userId, int appId) {
  AuthenticatorSession& x = Authenticator_Session();
  const int i = x.db.find(userId, appId);
  if (i < 0) return QORVI_REFERENCE_MISSING;
  x.db.removeEntry(size_t(i));
  x.db.dirty = true;
  EndSearch(x);
  return QORVI_OK;
}

int Authenticator_DeleteAll() {
  AuthenticatorSession& x = Authenticator_Session();
  x.db = Database{};  // the old slots go, their secrets wiped
  x.db.dirty = true;
  x.mode = authenticator::ThresholdMode::kDefault;
  x.acceptance = authenticator::kDefaultThreshold;
  x.probe = AuthenticatorProbe{};
  EndSearch(x);
  return EnsureSession();
}

int Authenticator_IsSaveRequired(int* dirty) {
  if (!dirty) return QORVI_INVALID_PARAMETER;
  *dirty = Authenticator_Session().db.dirty ? 1 : 0;
  return QORVI_OK;
}

int Authenticator_Save(const uint8_t* key, const char* path) {
  if (!path || !authenticator::FileKey_Acceptable(key)) return QORVI_INVALID_PARAMETER;
  AuthenticatorSession& x = Authenticator_Session();
  authenticator::AesBlock aes;
  if (!aes.setKey(key, authenticator::kFileKeyBytes)) return QORVI_INVALID_RECORD;
  if (const int rc = EnsureSession(); rc != QORVI_OK) return rc;
  // Thresholds and order as a "lower threshold" call makes them, keeping
  // the caller's choice of threshold.
  if (!x.db.lowerThreshold || !x.db.higherThreshold) Authenticator_DeriveThresholds(x);
  Authenticator_SortIfNeeded(x);
  x.acceptance = authenticator::Threshold_Acceptance(x.mode, x.db.lowerThreshold, x.db.higherThreshold);

  SecretBytes file;
  if (authenticator::AuthFile_Encode(x.db, aes, file) != authenticator::kFileOk) return QORVI_INVALID_RECORD;
  platform::ReplacementFile out(path);
  if (out.fd() < 0) return QORVI_FILE_UNREADABLE;
  if (!out.write(file.data(), file.size()) || !out.commit()) return QORVI_INVALID_RECORD;
  x.db.dirty = false;
  return QORVI_OK;
}

int Authenticator_Load(const uint8_t* key, const char* path, int* userCount) {
  if (!key || !path) return QORVI_INVALID_PARAMETER;
  AuthenticatorSession& x = Authenticator_Session();
  authenticator::AesBlock aes;
  if (!aes.setKey(key, authenticator::kFileKeyBytes)) return QORVI_INVALID_RECORD;
  SecretBytes file;
  bool opened = false;
  if (!ReadWholeFile(path, file, opened)) return opened ? QORVI_INVALID_RECORD : QORVI_FILE_UNREADABLE;
  if (const int rc = EnsureSession(); rc != QORVI_OK) return rc;

  Database fresh;
  if (authenticator::AuthFile_Decode(file.data(), file.size(), aes, fresh) != authenticator::kFileOk) {
    return QORVI_INVALID_RECORD;
  }
  // Every template must read, and the pruned one gives the compact template.
  for (UserSlot& slot : fresh.slots) {
    if (LoadSingle(x, slot.full) != QORVI_OK || LoadSingle(x, slot.pruned) != QORVI_OK ||
        Authenticator_CompactFromCurrent(Sdk_State(), slot.compact) != QORVI_OK) {
      return QORVI_INVALID_RECORD;
    }
  }
  x.db = std::move(fresh);
  EndSearch(x);
  x.acceptance = authenticator::Threshold_Acceptance(x.mode, x.db.lowerThreshold, x.db.higherThreshold);
  Authenticator_SortIfNeeded(x);  // a file saved unordered is ordered now, and due to be saved
  if (userCount) *userCount = int(x.db.entries.size());
  return QORVI_OK;
}

int Authenticator_GetTrueRandom(uint8_t* out) {
  if (!out) return QORVI_INVALID_PARAMETER;
  constexpr int kRandomBytes = 16;
  int rc = EnsureSession();
  if (rc == QORVI_OK) rc = Dev_GetRandom(out, kRandomBytes);
  // The pattern of a failure: all zeros.
  if (rc != QORVI_OK) std::memset(out, 0, kRandomBytes);
  return rc;
}

}  // namespace tg::sdk
