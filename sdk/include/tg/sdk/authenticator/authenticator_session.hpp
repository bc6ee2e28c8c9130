// The authenticator's share of the SDK: its database, the probe of the last
// grab (or of a user while thresholds are derived) and the probe's scores
// against the users, on the template and matching calls. Statuses as qorvi.h
// documents them.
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

// The three scores of the probe against the user in table position i, 0-100
// (0 when they cannot be computed, then with the status).
int Score_Compact(const AuthenticatorSession& x, size_t i);
int Score_Pruned(AuthenticatorSession& x, size_t i, int* score);
int Score_Full(AuthenticatorSession& x, size_t i, int* score);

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

// The record in the session's work buffer loaded as the current single
// template (LoadSingle) or as the current multi template (LoadMulti).
int Authenticator_LoadSingle(AuthenticatorSession& x, const std::vector<uint8_t>& record);
int Authenticator_LoadMulti(AuthenticatorSession& x, const std::vector<uint8_t>& record);
// From the current single template: the full record, its keys, the pruned
// record and the compact template of the pruned minutiae.
int Authenticator_TemplatesFromCurrent(AuthenticatorSession& x, AuthenticatorProbe& p);

}  // namespace tg::sdk
