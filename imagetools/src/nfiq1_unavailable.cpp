// This build carries no NFIQ 1 classifier: every finger is left without a
// class, so quality falls back to "unknown" (class 0, score 0).
#include "tg/imagetools/nfiq1.hpp"

namespace tg::imagetools {

bool Nfiq1_Compute(const uint8_t*, int, int, int, int, int&) { return false; }

}  // namespace tg::imagetools
