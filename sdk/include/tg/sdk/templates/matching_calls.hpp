// The comparisons of the current single template with the reference
// (Qorvi_Eng_*).
// Statuses as the exports document them in qorvi.h.
#pragma once

#include "qorvi.h"

namespace tg::sdk {

int Matching_Match(float threshold, float* score);
int Matching_MatchAndMerge(float threshold, int stepPercent, float* score);
int Matching_GetPairs(int* count, int* refIndex, int* probeIndex);

}  // namespace tg::sdk
