// The phase that the minutiae add to the continuous ridge phase.
//
// Each minutia is a spiral point of the phase: sigma * atan2(y - my, x - mx)
// with sigma = +1 or -1 winds the phase once around it, so exactly one ridge
// ends or splits there. Whether it is an ending or a bifurcation depends on
// the phase of the rest of the pattern at that point, which placement fixes.
//
// Rendering must be fast, so the sum over all minutiae, plus the corrections
// near folds, is stored on a grid in finger millimetres: each cell holds a
// bilinear patch of the smooth part, and the few minutiae near the cell are
// added exactly per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/geometry.hpp"

namespace tg::sim {

enum class MinutiaType { Ending, Bifurcation };

struct Spiral {
  Vec2 pos;       // mm on the finger pattern
  int sigma = 1;  // winding: +1 or -1
};

// Sum of sigma * atan2 over the spirals, except the one at index skip.
double Spiral_Sum(const std::vector<Spiral>& spirals, Vec2 w, int skip = -1);

// The remainder of the spiral phase along one fold, taken out over a band.
struct FoldCorrection {
  Segment fold;                   // clipped to the finger's surroundings
  double step = 0.0;              // of the samples along the fold
  std::vector<double> remainder;  // unwrapped spiral phase minus its nearest multiple of pi
};

// Builds the correction of one fold for a finger inside the box [lo, hi];
// earlier corrections (of other folds) count as part of the phase.
FoldCorrection Fold_Build(const Segment& fold, const std::vector<Spiral>& spirals,
                          const std::vector<FoldCorrection>& earlier, Vec2 lo, Vec2 hi);
// The correction at w (0 outside the band).
double Fold_At(const FoldCorrection& fold, Vec2 w);
double Folds_At(const std::vector<FoldCorrection>& folds, Vec2 w);

struct PhaseCell {
  float c[4];              // the patch c0 + c1 fx + c2 fy + c3 fx fy over the cell
  uint32_t nearBegin = 0;  // range in PhaseGrid::nearIndex of the spirals
  uint32_t nearEnd = 0;    // evaluated exactly in this cell
};

struct PhaseGrid {
  Vec2 origin;  // corner of cell (0, 0)
  double step = 0.0;
  int cellsX = 0, cellsY = 0;
  std::vector<PhaseCell> cells;  // row by row
  std::vector<uint16_t> nearIndex;
  std::vector<Spiral> spirals;
};

// Builds the grid over [lo, hi] (mm).
PhaseGrid Grid_Build(const std::vector<Spiral>& spirals, const std::vector<FoldCorrection>& folds, Vec2 lo, Vec2 hi);
// Spiral phase plus fold corrections at w, from the grid.
double Grid_At(const PhaseGrid& grid, Vec2 w);

}  // namespace tg::sim
