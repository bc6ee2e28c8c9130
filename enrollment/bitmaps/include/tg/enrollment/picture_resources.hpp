// The PNG pictures the enrolment library carries (hand map, layers, markers,
// placeholder), by resource id.
#pragma once

#include "tg/enrollment/rgba_image.hpp"

namespace tg::enrollment {

// Decodes the picture of id into image: 0, -1 when the library has no such
// picture, -10 when it cannot be decoded; on failure the image is empty.
int Bitmap_LoadResource(int id, RgbaImage& image);

}  // namespace tg::enrollment
