// The current image moved in and out: the image of the current work context
// (bottom row first) loaded from and saved to QorviBuffers (top row first).
#pragma once

#include <cstdint>

#include "qorvi.h"

namespace tg::sdk {

// The exports of the current image behind their names.
int CurrentImage_LoadFromMemory(const QorviBuffer* image, float* quality);
int CurrentImage_SaveToMemory(QorviBuffer* out, int kind, int* dpi);
int CurrentImage_SaveNative(uint8_t* image, int* width, int* height);

// Shared by both loads once the rows are in the context: resolution,
// rotation, analysis. fromWsq: an unrecognised size also drops the image,
// and the grabbed flag is cleared.
int CurrentImage_FinishLoad(float* quality, bool fromWsq);

}  // namespace tg::sdk
