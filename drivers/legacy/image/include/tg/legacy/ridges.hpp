// Ridge-adaptive morphology of low-contrast prints, a step of the
// twelve-bit enhancement: the ridge to valley width ratio measured over the
// print chooses, pixel by pixel, an opening (thin ridges), a closing (thick
// ridges) or neither.
#pragma once

#include "tg/legacy/steps_state.hpp"

namespace tg::legacy {

// False when the image is too small or too large, or too few ridge samples were found.
bool Enhance_BalanceRidges(EnhanceWork& work, int width, int height, int valley);
bool Enhance_BalanceApplies(int width, int height);
void Enhance_MorphologyRadii(int meanRatio, int height, int* opening, int* closing);
// Which morphology a masked pixel of a local width ratio takes: 1 the
// opening (thin ridges), 2 the closing (thick ridges), 0 neither.
int Enhance_MorphologyChoice(int ratio);

}  // namespace tg::legacy
