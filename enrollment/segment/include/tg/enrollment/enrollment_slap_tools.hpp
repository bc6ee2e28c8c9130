// The slap tools of the enrolment library: the contrast analyser, the NFIQ
// score and the slap segmentation behind the SlapTools seam of the image
// loader and the exports. Every set of tools has its own segmentation context
// and block maps; all sets share the one contrast analyser of the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tg/enrollment/contrast_analyser.hpp"
#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

// The NFIQ score (0-100) of a 500 ppi finger image, through the image tools,
// into *score: 0, or the status of a rating that failed (as
// SlapTools::EvaluateNfiq answers).
using NfiqScore = std::function<int(const uint8_t* pixels, int width, int height, int* score)>;

// A set of tools; null when memory runs out.
std::unique_ptr<SlapTools> MakeEnrollmentSlapTools(std::shared_ptr<ContrastAnalyser> analyser, NfiqScore nfiq);

// Makes these the tools MakeSlapTools hands out, over one new analyser;
// false when it cannot be made.
bool InstallEnrollmentSlapTools(NfiqScore nfiq);

}  // namespace tg::enrollment
