// The exported authenticator calls.
#include "qorvi.h"
#include "tg/sdk/authenticator/authenticator_calls.hpp"
#include "tg/sdk/authenticator/authenticator_search.hpp"
#include "tg/sdk/frame/boundary.hpp"

using namespace tg::sdk;

// Passes every argument unchanged to Authenticator_CreateUser inside Boundary_Status and returns
// the status that comes back; each export below follows the same pattern with its own internal
// call.
QORVI_API QorviStatus Qorvi_Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret,
                                                     int secretLen) {
  return Boundary_Status([&] { return Authenticator_CreateUser(userId, appId, appName, secret, secretLen); });
}

QORVI_API QorviStatus Qorvi_Authenticator_IdentityVerification(int userId, int appId, void* secretOut, int cap,
                                                               int* secretLen) {
  return Boundary_Status([&] { return Authenticator_Verify(userId, appId, secretOut, cap, secretLen); });
}

QORVI_API QorviStatus Qorvi_Authenticator_ChangeSecretCode(int userId, int appId, const void* newSecret, int newLen) {
  return Boundary_Status([&] { return Authenticator_ChangeSecret(userId, appId, newSecret, newLen); });
}

QORVI_API QorviStatus Qorvi_Authenticator_DeleteUser(int userId, int appId) {
  return Boundary_Status([&] { return Authenticator_DeleteUser(userId, appId); });
}

QORVI_API QorviStatus Qorvi_Authenticator_DeleteAllUsers(void) {
  return Boundary_Status([] { return Authenticator_DeleteAll(); });
}

QORVI_API QorviStatus Qorvi_Authenticator_StartSearchSimilar(int appId) {
  // Grabs a probe under the stored name of appId and prepares a walk over the table; no match is
  // returned here, matches come one per call from Qorvi_Authenticator_GetNextSimilar.
  return Boundary_Status([&] { return Authenticator_StartSearch(appId); });
}

QORVI_API QorviStatus Qorvi_Authenticator_GetNextSimilar(int* score, int* userId, void* secretOut, int cap,
                                                         int* secretLen) {
  // Returns QORVI_REFERENCE_MISSING when no search is running or when every remaining entry has
  // been tried, which also ends the search.
  return Boundary_Status([&] { return Authenticator_GetNext(score, userId, secretOut, cap, secretLen); });
}

QORVI_API QorviStatus Qorvi_Authenticator_SetHigherThreshold(int useHigher) {
  // A nonzero useHigher selects the higher threshold; the call may first derive missing thresholds
  // and sort the table.
  return Boundary_Status([&] { return Authenticator_SetHigherThreshold(useHigher); });
}

QORVI_API QorviStatus Qorvi_Authenticator_IsSaveToFileRequired(int* dirty) {
  return Boundary_Status([&] { return Authenticator_IsSaveRequired(dirty); });
}

// Sorting the table and deriving new thresholds set the dirty flag too, so a save can be due
// without any user change.
QORVI_API QorviStatus Qorvi_Authenticator_SaveToFile(const uint8_t* key, const char* path) {
  return Boundary_Status([&] { return Authenticator_Save(key, path); });
}

QORVI_API QorviStatus Qorvi_Authenticator_LoadFromFile(const uint8_t* key, const char* path, int* userCount) {
  return Boundary_Status([&] { return Authenticator_Load(key, path, userCount); });
}

QORVI_API QorviStatus Qorvi_Authenticator_GetTrueRandom(uint8_t* out) {
  return Boundary_Status([&] { return Authenticator_GetTrueRandom(out); });
}
