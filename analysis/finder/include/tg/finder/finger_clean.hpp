// Cleaning and contrast of a single-finger image, in place: the background
// around the traced finger outline is whitened, and grey levels are
// stretched with a gamma curve between histogram limits.
#pragma once

#include <cstdint>

#include "tg/finder/block_maps.hpp"
#include "tg/finder/row_edges.hpp"

namespace tg::finder {

// A circle on the block grid: centre and squared radius (-1: not measured).
struct ContourCircle {
  int col = 0;
  int row = 0;
  int r2 = -1;
};

// Fewer traced rows than this leave the image as it is: the contour fits
// need at least one row between the two ends.
inline constexpr int kMinTracedRows = 4;

// Widens the edges between top and bottom toward the mean of rows 2b apart,
// for b = 1, 2, 4, ..., until nothing changes. Left edges only move left,
// right edges only right.
void Clean_SmoothEdges(RowEdge* edges, int rows, int bottom, int top);

// One step of the fit of a circle to one side's edges (side 1: left, 0:
// right); slack reports how far inside the circle the edge lies, on ties it
// keeps its value.
void Clean_FitContourCircle(const RowEdge* edges, int bottom, int top, int side, ContourCircle& circle, float& slack);

// The left, right and end circles around the traced finger (needs
// bottom - top + 1 >= kMinTracedRows).
void Clean_FitFingerContours(const RowEdge* edges, int bottom, int top, ContourCircle& left, ContourCircle& right,
                             ContourCircle& end);

// The grey the background becomes: (background grey + 256) / 2, with the
// background grey the mean of the quiet blocks' means (255 when none).
// fingerGrey receives the mean of the energetic blocks' means (128 when none).
int Clean_WhiteLevel(const BlockMaps& maps, int& fingerGrey);

// Whitens the background of the image on its maps, then stretches it when
// the lightened pixels ask for it. Leaves the image unchanged when no finger
// of kMinTracedRows rows is traced.
void Clean_WhitenBackground(uint8_t* image, int width, int height, const BlockMaps& maps);

// A pixel rectangle, bounds included.
struct PixelRegion {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The finger's middle rows as a pixel region; false when there is none.
bool Contrast_FindFingerRows(const uint8_t* energy, int cols, int rows, PixelRegion& region);

// Histogram limits of the region: the first and last well-populated levels
// and a middle level.
void Contrast_FindRange(const uint8_t* image, int width, const PixelRegion& region, int& low, int& high, int& middle);

// Maps every pixel through t^p, t = (g - low) / (high - low) clamped to
// 0..1, with p chosen so that middle maps to level (p clamped to
// 1 / limit .. 2 limit). Does nothing unless low < high, low <= middle <=
// high, limit >= 1 and high - low >= 16.
void Contrast_ApplyGamma(uint8_t* image, int width, int height, int low, int high, int middle, float level,
                         float limit);

// The cleaning and the contrast stretch of the exports, on an image whose
// grid fits kMaxMapBlocks; maps is working storage. Both allocate before they
// change the image: std::bad_alloc leaves it as it was.
void Clean_Image(uint8_t* image, int width, int height, BlockMaps& maps);
void Contrast_Enhance(uint8_t* image, int width, int height, BlockMaps& maps);

}  // namespace tg::finder
