// The authenticator's table order, 1:N search and derived thresholds.
#pragma once

#include <cstdint>

#include "tg/sdk/authenticator/authenticator_session.hpp"

namespace tg::sdk {

// The thresholds the highest impostor score a and the number of
// comparisons b give (0: not derived).
void Thresholds_Map(int a, int b, uint8_t& lower, uint8_t& higher);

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

int Authenticator_StartSearch(int appId);
int Authenticator_GetNext(int* score, int* userId, void* secretOut, int cap, int* secretLen);
int Authenticator_SetHigherThreshold(int useHigher);

}  // namespace tg::sdk
