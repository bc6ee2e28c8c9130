// The current image as a WSQ stream: loaded from one, saved as one at a bit
// rate.
#pragma once

#include <string>

#include "qorvi.h"

namespace tg::sdk {

// The exports behind their names.
int CurrentImage_LoadFromWsq(const QorviBuffer* wsq, float* quality);
int CurrentImage_SaveToWsq(QorviBuffer* out, float bitRate, int kind, int* dpi);

// The comment a WSQ stream of a w x h image at dpi carries: "Tessarigon "
// and the model word of that image size.
std::string CurrentImage_WsqComment(int width, int height, int dpi);

}  // namespace tg::sdk
