// Rendering an impression of a finger into a grey image, with its ground
// truth (print_truth.hpp).
#pragma once

#include <vector>

#include "tg/common/grey_image.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_truth.hpp"

namespace tg::sim {

// Renders the impression. Throws std::invalid_argument for parameters out of
// range (see Impression_Resolve).
Print Print_Render(const Finger& finger, const ImpressionParams& imp);

// Renders into an existing image, darkening it where this finger is darker
// (for several fingers in one frame): no background, no noise, no truth
// beyond what Print_Truth gives. The impression's frame must match the image.
void Print_RenderOver(const Finger& finger, const ImpressionParams& imp, GreyImage& image);

}  // namespace tg::sim
