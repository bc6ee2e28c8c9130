// The exported identification index calls.
#include "qorvi.h"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/index/index_calls.hpp"

using namespace tg::sdk;

// Every export here runs its Index_ call inside Boundary_Status and returns what that makes of the
// call's int result.
QORVI_API QorviStatus Qorvi_Index_Init(unsigned capacity, unsigned searchMode, int onDisk) {
  return Boundary_Status([&] { return Index_Init(capacity, searchMode, onDisk); });
}

QORVI_API QorviStatus Qorvi_Index_Release(void) {
  return Boundary_Status([] { return Index_Release(); });
}

QORVI_API QorviStatus Qorvi_Index_AddMM(int userId, int group) {
  return Boundary_Status([&] { return Index_AddMM(userId, group); });
}

QORVI_API QorviStatus Qorvi_Index_DeleteUser(int userId) {
  return Boundary_Status([&] { return Index_DeleteUser(userId); });
}

QORVI_API QorviStatus Qorvi_Index_StartSearchSimilarToSM(int group, float threshold, int timeLimitMs, int* candidates) {
  // When candidates is not null it is zeroed first. The call answers QORVI_REFERENCE_MISSING when
  // the index is empty or the search finds no candidate.
  return Boundary_Status([&] { return Index_StartSearch(group, threshold, timeLimitMs, candidates); });
}

QORVI_API QorviStatus Qorvi_Index_GetNextSimilarToSM(float* progress, int* userId, float* score) {
  // Answers QORVI_OK, QORVI_TIMEOUT or QORVI_REFERENCE_MISSING; userId and score are written only
  // on QORVI_OK. With no index, progress is set to 1.0.
  return Boundary_Status([&] { return Index_GetNext(progress, userId, score); });
}

QORVI_API QorviStatus Qorvi_Index_StopSearchSM(void) {
  return Boundary_Status([] { return Index_StopSearch(); });
}

QORVI_API QorviStatus Qorvi_Index_SaveToFile(const char* path) {
  // A path naming the SDK's working file is refused with QORVI_FILE_UNWRITABLE.
  return Boundary_Status([&] { return Index_SaveToFile(path); });
}

QORVI_API QorviStatus Qorvi_Index_LoadFromFile(const char* path, int* userCount) {
  // The current index stays in use unless every record in the file loads.
  return Boundary_Status([&] { return Index_LoadFromFile(path, userCount); });
}

QORVI_API QorviStatus Qorvi_Index_ComputeBestThreshold(float* low, float* high) {
  // Always answers the fixed pair 0.25 and 0.6.
  return Boundary_Status([&] { return Index_ComputeBestThreshold(low, high); });
}
