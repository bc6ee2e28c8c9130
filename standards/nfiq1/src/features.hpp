// NIST's NFIQ 1 features of a detection (after NIST's NFIQ 1, NBIS release
// 5.0).
#pragma once

#include <vector>

#include "minutiae.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {

// The features of the minutiae and the quality map of a detection.
Features Nfiq1_Features(const MinutiaList& minutiae, const std::vector<int>& quality);

}  // namespace tg::nfiq1
