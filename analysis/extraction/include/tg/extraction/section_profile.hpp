// The grey profile across a ridge: the samples of one section line through
// a pixel, smoothed, and the positions of its minima (the dark ridge centres
// it crosses).
#pragma once

#include <cstdint>

#include "tg/extraction/ridge_image.hpp"
#include "tg/extraction/section_table.hpp"

namespace tg::extraction {

struct SectionMinima {
  int count = 0;
  int positions[kMaxSectionPoints] = {};  // indices into line's points, increasing
  const SectionLine* line = nullptr;

  // The image point of minimum k for a section centred at centre.
  Point At(Point centre, int k) const { return {centre.x + line->dx[positions[k]], centre.y + line->dy[positions[k]]}; }
};

// The profile of section line `code` through (x, y): each sample is the pixel
// plus its halfWidth neighbours on each side (along x on steep lines, along y
// on flat ones). The samples are smoothed with the weights 1, 3, 5, 3, 1 at
// positions 2..n - 3, the ends set to 0, 1 and 1, 0; M is the integer mean of
// positions 2..n - 3. A minimum is a position 1..n - 2 below M and not above
// either neighbour; a run of equal such positions counts once, at its middle.
// Returns the number of minima.
int Ext_Section(const RidgeImage& image, Point centre, uint8_t code, int halfWidth, SectionMinima& out);

}  // namespace tg::extraction
