// How much of a finger a frame of the slap scanner shows: block gradient
// energies over regions of the frame, 0-255.
#pragma once

#include <cstdint>

namespace tg::acquisition {

// A region of a grey frame (top row first): its first pixel, the frame's
// row stride, and its size.
struct FrameRegion {
  const uint8_t* origin;
  int stride;
  int width, height;
};

struct RegionPresence {
  int presence = 0;   // 0-255
  bool empty = true;  // too little energy for a finger
  // The finger's x centre in region columns: half a block past the
  // energy-weighted mean x of the block centres above kSlapCentreMinEnergy.
  // 0 for an empty region or when no block is that strong.
  int centre = 0;
};

// Blocks of kSlapBlock pixels centred on a grid inside the region, each with
// the gradient energy of its window; the presence is the square of a tenth
// of their mean energy. A region too small for one block is empty.
// The same pass weighs the strong blocks for the finger's centre.
RegionPresence Slap_RegionPresence(const FrameRegion& region);

// The presence of a slap frame from its four regions: the band across the
// upper middle (p1), the centre (p2), the lower left and lower right
// quarters (p3, p4). A single strong region counts twice.
int Slap_CombinePresence(int p1, int p2, int p3, int p4);
int Slap_FramePresence(const uint8_t* image, int width, int height);

}  // namespace tg::acquisition
