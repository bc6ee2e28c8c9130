// NFIQ 1: the quality class (1 best to 5 worst) of a fingerprint image, as
// NIST's NFIQ 1 rates it.
#pragma once

#include <cstdint>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::imagetools {

// The NFIQ 1 result of a width x height image of depth bits per pixel taken
// at ppi, on the module's one engine: nfiq1::kNfiq1Ok, else (result
// cleared) kNfiq1InvalidImage for an image NFIQ 1 does not take or
// kNfiq1OutOfMemory, also when the engine cannot be made.
int Nfiq1_Compute(const uint8_t* image, int width, int height, int depth, int ppi, nfiq1::Result& result);

}  // namespace tg::imagetools
