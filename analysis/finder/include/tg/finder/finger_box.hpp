// What the finger finder reports of one finger.
#pragma once

#include <cstdint>

namespace tg::finder {

// One finger. While the finder works the fields are in block units; it
// returns them in pixels.
struct FingerBox {
  int32_t x = 0;  // centre column
  int32_t y = 0;  // centre row
  int32_t width = 0;
  int32_t height = 0;
  float angle = 0.0f;  // radians, normally 0 to pi; pi / 2 is upright
  float major = 0.0f;  // axis lengths of the moment ellipse
  float minor = 0.0f;
  int32_t meanGrey = 0;
  int32_t meanEnergy = 0;
};
static_assert(sizeof(FingerBox) == 36, "nine 32-bit fields");

}  // namespace tg::finder
