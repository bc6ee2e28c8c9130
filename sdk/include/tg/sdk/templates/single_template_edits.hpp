// The single template read and edited: its creation mode, minutiae, quality,
// pruning and the largest record it can make (Qorvi_SM_*).
// Statuses as the exports document them in qorvi.h.
#pragma once

#include "qorvi.h"

namespace tg::sdk {

int SingleTemplate_SetCreationMode(int mode);
int SingleTemplate_GetNumMinutiae(int* count);
int SingleTemplate_GetQuality(float* quality);
int SingleTemplate_GetMinutia(int index, int* x, int* y, int* angle, int* quality);
int SingleTemplate_DeleteMinutia(int index);
int SingleTemplate_Prune(int max);
int SingleTemplate_GetMaxSize(int format, int* size);

}  // namespace tg::sdk
