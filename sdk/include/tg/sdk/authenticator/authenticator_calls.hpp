// The authenticator behind the Qorvi_Authenticator_* exports: users of
// applications enrolled from grabs, verified with the release of their
// secret and a learning update of their template, found 1:N from a grab,
// thresholds derived from impostor comparisons, and the database kept in an
// authenticator file. Statuses as qorvi.h documents them.
#pragma once

#include <cstdint>
#include <vector>

#include "qorvi.h"
#include "tg/authenticator/database.hpp"

namespace tg::sdk {

struct SdkState;

// The probe: templates of the last grab (or of a user during the threshold
// derivation).
struct AuthenticatorProbe {
  std::vector<uint8_t> full;
  std::vector<uint8_t> pruned;
  matcher::CompactMatchTemplate compact{};
  uint8_t qualityKey = 0;
  uint8_t ridgeKey = 0;
  uint8_t grabValue = 0;
};

struct AuthenticatorSession {
  authenticator::Database db;
  authenticator::ThresholdMode mode = authenticator::ThresholdMode::kDefault;
  int acceptance = authenticator::kDefaultThreshold;
  AuthenticatorProbe probe;
  // The search: users' table positions in visiting order, valid until the
  // table changes.
  bool searching = false;
  int32_t searchApp = 0;
  std::vector<uint32_t> searchOrder;
  size_t cursor = 0;
  QorviBuffer work{};  // templates on their way in and out of the template calls (freed after each)
};

AuthenticatorSession& Authenticator_Session();

// The grab's time-out argument, seconds.
inline constexpr int kAuthGrabTimeout = 6;
inline constexpr int kEnrolmentGrabThreshold = 80;
inline constexpr int kSearchGrabThreshold = 70;
// Compact score from which a searched user becomes a candidate, and the
// score above which the impostor comparison goes on to the next matcher.
inline constexpr int kCandidateScore = 44;
inline constexpr int kSecretScratchBytes = 4000;

// The thresholds the highest impostor score a and the number of
// comparisons b give (0: not derived).
void Thresholds_Map(int a, int b, uint8_t& lower, uint8_t& higher);

// The three scores of the probe against the user in table position i, 0-100
// (0 when they cannot be computed, then with the status).
int Score_Compact(const AuthenticatorSession& x, size_t i);
int Score_Pruned(AuthenticatorSession& x, size_t i, int* score);
int Score_Full(AuthenticatorSession& x, size_t i, int* score);

// Orders the table by its key when it is not ordered.
void Authenticator_SortIfNeeded(AuthenticatorSession& x);
// Runs the impostor comparison of every application and keeps the derived
// thresholds when they changed.
void Authenticator_DeriveThresholds(AuthenticatorSession& x);
// The impostor comparison of one application's users: each against the
// later ones, sampled once the work grows large; raises highest and adds
// the comparisons made to count.
void Authenticator_ImpostorPass(AuthenticatorSession& x, int32_t appId, int& highest, int& count);
// One impostor comparison of the probe with the user in table position i:
// the compact score, above 44 the pruned score, above 44 the full score; the
// last one computed raises highest, and count grows by one.
void Authenticator_CompareWithProbe(AuthenticatorSession& x, size_t i, int& highest, int& count);
// The compact template of the current single template: the minutiae as a
// record gives them, pruned to 20 (the current template keeps all of its
// own), centred on their integer mean. QORVI_OK, the status of
// Qorvi_SM_GetQuality without a template, or that of the conversion.
int Authenticator_CompactFromCurrent(SdkState& s, matcher::CompactMatchTemplate& compact);
// A grab in the dialog of the mode (QORVISCAN_MODE_ENROLMENT or
// _VERIFICATION) with the threshold rounded up to a multiple of 10,
// repeated while it times out, made the probe.
int Authenticator_ProbeGrab(AuthenticatorSession& x, int mode, int threshold, const char* name);
// The user in table position i becomes the probe, its pruned template
// further pruned to pruneTo minutiae.
int Authenticator_ProbeFromUser(AuthenticatorSession& x, size_t i, int pruneTo);

int Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret, int secretLen);
int Authenticator_Verify(int userId, int appId, void* secretOut, int cap, int* secretLen);
int Authenticator_ChangeSecret(int userId, int appId, const void* newSecret, int newLen);
int Authenticator_DeleteUser(int userId, int appId);
int Authenticator_DeleteAll();
int Authenticator_StartSearch(int appId);
int Authenticator_GetNext(int* score, int* userId, void* secretOut, int cap, int* secretLen);
int Authenticator_SetHigherThreshold(int useHigher);
int Authenticator_IsSaveRequired(int* dirty);
int Authenticator_Save(const uint8_t* key, const char* path);
int Authenticator_Load(const uint8_t* key, const char* path, int* userCount);
int Authenticator_GetTrueRandom(uint8_t* out);

}  // namespace tg::sdk
