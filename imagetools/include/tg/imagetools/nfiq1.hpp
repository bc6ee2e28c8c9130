// NFIQ 1: the quality class (1 best to 5 worst) of a cut-out finger.
#pragma once

#include <cstdint>

namespace tg::imagetools {

// The NFIQ 1 class of a width x height image of depth bits per pixel taken
// at ppi; false (class untouched) when none can be computed.
bool Nfiq1_Compute(const uint8_t* image, int width, int height, int depth, int ppi, int& nfiqClass);

}  // namespace tg::imagetools
