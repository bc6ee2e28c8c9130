// The single template made from the current image, and the extraction's
// read-outs (Qorvi_SM_CreateFromImage, Qorvi_H_*).
// Statuses as the exports document them in qorvi.h.
#pragma once

#include <cstdint>

#include "qorvi.h"

namespace tg::sdk {

int SingleTemplate_CreateFromImage();
int Extraction_GetMinutiaeNumber(int* count);
int Extraction_GetIdxInfo(uint8_t* out);

}  // namespace tg::sdk
