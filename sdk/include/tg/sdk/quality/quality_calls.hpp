// The NFIQ and presentation-attack calls: the run-time binding to the image
// tools library and the SDK's own presentation-attack measures.
#pragma once

#include "tg/analysis/work_context.hpp"

namespace tg::sdk {

// The image tools library the SDK loads by name (beside the SDK first).
inline constexpr const char* kImageToolsLibrary = "libQorviImageTools.so";

// Binds the image tools at the first call (kept for the rest of the process)
// and refreshes the availability level from the tools' NFIQ version later.
// 0, or 21 when the tools or their required function are missing (tried
// again at the next call), or a nonzero status of the version call.
int Qual_BindImageTools();

// The availability level: 0 none, 1 image tools found, else the NFIQ
// version the tools report (2 and above: NFIQ 2 and the external
// presentation-attack scorer).
int Qual_Level();

// The contrast measure of the context's last analysis: the mean grey of
// the lowest-energy interior blocks against a dark level of the
// highest-energy ones, x = (m - A) / A. 0 with x written (left as it is when
// there are no high-energy blocks); 1 without low-energy blocks.
int Pad_ContrastMeasure(const analysis::FingerWorkContext& c, float& x);

// The presentation-attack score 0-100 from the SDK's own measures and the
// external scorer's value (0 when there is none): the largest of 100 minus
// a mean block energy below 20, the contrast shortfall below 0.17 times 100,
// and the external value.
int Pad_Score(const analysis::FingerWorkContext& c, int external);

}  // namespace tg::sdk
