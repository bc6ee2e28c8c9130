// The authenticator's users and file.
#include "tg/sdk/authenticator/authenticator_calls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tg/authenticator/database_file.hpp"
#include "tg/platform/replacement_file.hpp"
#include "tg/sdk/authenticator/authenticator_search.hpp"
#include "tg/sdk/authenticator/authenticator_session.hpp"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/session.hpp"
#include "tg/sdk/templates/matching_calls.hpp"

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
constexpr float kLearningThreshold = 0.44f;
constexpr size_t kMaxFileBytes = size_t(1) << 30;

int EnsureSession() { return Sdk_State().initialised ? QORVI_OK : Session_Init(); }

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
  if (const int rc = Authenticator_LoadSingle(x, x.probe.full); rc != QORVI_OK) return rc;
  if (const int rc = Authenticator_LoadMulti(x, slot.full); rc != QORVI_OK) return rc;
  float score = 0.0f;
  if (const int rc = Matching_MatchAndMerge(kLearningThreshold, e.learning, &score); rc != QORVI_OK) return rc;
  e.learning = e.learning > authenticator::kLearningStep ? uint8_t(e.learning - authenticator::kLearningStep) : 0;
  db.dirty = true;
  AuthenticatorProbe learnt;
  if (const int rc = Authenticator_TemplatesFromCurrent(x, learnt); rc != QORVI_OK) return rc;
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

int Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret, int secretLen) {
  AuthenticatorSession& x = Authenticator_Session();
  Database& db = x.db;
  const std::string* known = db.NameOf(appId);
  if (db.Find(userId, appId) >= 0) return QORVI_INVALID_PARAMETER;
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
  db.MakeRoom();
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
  const int i = x.db.Find(userId, appId);
  const std::string* name = x.db.NameOf(appId);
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
  const int i = x.db.Find(userId, appId);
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
  const int j = x.db.Find(userId, appId);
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
  const int i = x.db.Find(userId, appId);
  if (i < 0) return QORVI_REFERENCE_MISSING;
  x.db.RemoveEntry(size_t(i));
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
  // A 32-byte key is always taken: only libcrypto running out of memory
  // refuses it.
  authenticator::AesBlock aes;
  if (!aes.SetKey(key, authenticator::kFileKeyBytes)) return QORVI_NO_MEMORY;
  if (const int rc = EnsureSession(); rc != QORVI_OK) return rc;
  // Thresholds and order as a "lower threshold" call makes them, keeping
  // the caller's choice of threshold.
  if (!x.db.lowerThreshold || !x.db.higherThreshold) Authenticator_DeriveThresholds(x);
  Authenticator_SortIfNeeded(x);
  x.acceptance = authenticator::Threshold_Acceptance(x.mode, x.db.lowerThreshold, x.db.higherThreshold);

  SecretBytes file;
  if (authenticator::AuthFile_Encode(x.db, aes, file) != authenticator::kFileOk) return QORVI_INVALID_RECORD;
  platform::ReplacementFile out(path);
  if (out.Fd() < 0) return QORVI_FILE_UNREADABLE;
  if (!out.Write(file.data(), file.size()) || !out.Commit()) return QORVI_INVALID_RECORD;
  x.db.dirty = false;
  return QORVI_OK;
}

int Authenticator_Load(const uint8_t* key, const char* path, int* userCount) {
  if (!key || !path) return QORVI_INVALID_PARAMETER;
  AuthenticatorSession& x = Authenticator_Session();
  authenticator::AesBlock aes;
  if (!aes.SetKey(key, authenticator::kFileKeyBytes)) return QORVI_NO_MEMORY;  // as for a save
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
    int rc = Authenticator_LoadSingle(x, slot.full);
    if (rc == QORVI_OK) rc = Authenticator_LoadSingle(x, slot.pruned);
    if (rc == QORVI_OK) rc = Authenticator_CompactFromCurrent(Sdk_State(), slot.compact);
    // Memory running out says nothing of the file.
    if (rc != QORVI_OK) return rc == QORVI_NO_MEMORY ? rc : int(QORVI_INVALID_RECORD);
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
