// The identification index behind the Qorvi_Index_* exports: users'
// multi-templates added under a user id and a group, 1:N search of the
// current single template among them, and the index's record store in a
// temporary working file, a saved file or memory. Statuses as qorvi.h
// documents them.
#pragma once

#include <cstdint>
#include <string>

#include "qorvi.h"
#include "tg/index/identification_index.hpp"
#include "tg/sdk/frame/index_session.hpp"

namespace tg::sdk {

struct SdkState;

// The working file of an on-disk index, and the number it carries.
inline constexpr int kWorkingFileNumber = 0;
// Its path in the data folder; empty when the folder cannot be had.
std::string Index_WorkingFilePath();

// The keys of the current single template: its quality x 255 / 100 and the
// context's mean ridge measure. QORVI_OK or the status of
// Qorvi_SM_GetQuality.
int Index_CurrentKeys(SdkState& s, index::ViewKeys& keys);

int Index_Init(unsigned capacity, unsigned searchMode, int onDisk);
int Index_Release();
int Index_AddMM(int userId, int group);
int Index_DeleteUser(int userId);
int Index_StartSearch(int group, float threshold, int timeLimitMs, int* candidates);
int Index_GetNext(float* progress, int* userId, float* score);
int Index_StopSearch();
int Index_SaveToFile(const char* path);
int Index_LoadFromFile(const char* path, int* userCount);
int Index_ComputeBestThreshold(float* low, float* high);

// Tests: the clock the searches measure their time limit on (null: the
// system clock).
void Index_SetClock(platform::Clock* clock);

}  // namespace tg::sdk
