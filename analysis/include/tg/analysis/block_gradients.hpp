// Gradient statistics of one block: energy, orientation coherence, ridge
// measure and the orientation vector, from integer gradient sums over the
// (2h - 1) x (2h - 1) window around the block centre.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Which maps a pass writes.
struct MapSwitches {
  bool energy = true;
  bool coherence = true;
  bool ridge = true;
};

// The raw sums of one window. At each pixel, with I(x, y) the pixel in row y
// as stored: gx = I(x-1, y-1) + I(x-1, y+1) - I(x+1, y-1) - I(x+1, y+1) and
// gy = I(x-1, y-1) + I(x+1, y-1) - I(x-1, y+1) - I(x+1, y+1). The h sums are
// of |difference| between horizontally adjacent samples, the v sums between
// vertically adjacent ones.
struct BlockSums {
  int32_t xx = 0, yy = 0, xy = 0;
  int32_t hx = 0, hy = 0, vx = 0, vy = 0;
};

struct BlockOutputs {
  uint8_t energy = 0;
  uint8_t coherence = 0;
  uint8_t ridge = 0;
  float cos2 = 0.0f;  // orientation vector (cos 2 phi, sin 2 phi)
  float sin2 = 0.0f;
};

// Window sums of the block centred at (centreX, centreY), read pixel by pixel.
// False (sums untouched) when the window and its one-pixel border do not lie
// inside the image.
bool Img_BlockSums(const FingerWorkContext& context, int halfSize, int centreX, int centreY, BlockSums& sums);

// The block's outputs from its window sums (the orientation vector always,
// the three bytes as switched).
BlockOutputs Img_BlockOutputs(const BlockSums& sums, const AnalysisParams& params, MapSwitches switches);

// Both of the above for one block.
bool Img_BlockGradients(const FingerWorkContext& context, const AnalysisParams& params, int centreX, int centreY,
                        MapSwitches switches, BlockOutputs& outputs);

// Widest span of pixels a grid row's windows cover (a 16-bit image width).
inline constexpr int kMaxGradientStrip = 65536;

// The working rows of the grid pass: column sums over the window rows of one
// grid row, and two gradient rows (2.3 MB, part of an AnalysisScratch).
struct GradientStrip {
  int32_t xx[kMaxGradientStrip], yy[kMaxGradientStrip], xy[kMaxGradientStrip];
  int32_t hx[kMaxGradientStrip], hy[kMaxGradientStrip], vx[kMaxGradientStrip], vy[kMaxGradientStrip];
  int32_t gx[2][kMaxGradientStrip], gy[2][kMaxGradientStrip];
};

// Every block of the context's grid (Img_BlockGrid must have accepted it):
// writes the energy, coherence and ridge maps as switched and the orientation
// vectors. Gives the same values as Img_BlockGradients block by block, but
// sums each window row once for all the blocks of a grid row, in strip.
void Img_GridGradients(FingerWorkContext& context, const AnalysisParams& params, MapSwitches switches,
                       GradientStrip& strip, float* cos2, float* sin2);

}  // namespace tg::analysis
