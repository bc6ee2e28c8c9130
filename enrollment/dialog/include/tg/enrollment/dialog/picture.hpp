// What the enrolment dialog draws on its RGB canvas besides pictures: lines
// with an alpha, one or two pixels wide.
#pragma once

#include <vector>

#include "tg/enrollment/rgba_image.hpp"
#include "tg/ui/canvas.hpp"

namespace tg::enrollment::dialog {

// A polyline through points (x0, y0, x1, y1, ...) width pixels wide (1 or 2:
// the second pixel lies to the right of, or below, the first).
void DrawPolyline(ui::Canvas& canvas, const std::vector<int>& xy, Argb colour, int width);

}  // namespace tg::enrollment::dialog
