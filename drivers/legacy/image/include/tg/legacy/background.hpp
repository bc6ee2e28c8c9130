// Background compensation of legacy scanners: the background model (from a
// frame of the empty platen, from the blocks the scanner stores, or
// synthetic), its subtraction from a frame, and the contrast tables that
// stretch the finger between a black and a white point adapting from frame
// to frame. Also the histogram analysis the twelve-bit enhancement and the
// rolled composition share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tg/legacy/steps_state.hpp"

namespace tg::legacy {

// Levels read from a 256-bin histogram.
struct HistogramLevels {
  int low = 0, high = 0, peak = 0, mean = 0, q1 = 0, q2 = 0, q3 = 0;
};

// The histogram analysis shared by the contrast adaptation, the rolled
// composition and the twelve-bit enhancement; the low level is searched from
// darkMean + 5.
HistogramLevels Histogram_Analyse(const uint32_t hist[256], int darkMean);

// Contrast tables: 0 below black, a line up to white, 255 from white on.
// Black is clamped to 0..100, white to 150..255.
void Contrast_Stretch(uint8_t table[256], int black, int white);
// 0 below black, a line from 0 at black to kneeY at kneeX, a line from kneeY
// to 255 at white, 255 above.
void Contrast_Knee(uint8_t table[256], int black, int white, int kneeX, int kneeY);

// The dark-background gain grid: gains x 1000 at one node every 48 pixels.
inline constexpr int kGainGridColumns = 32;
inline constexpr int kGainGridRows = 16;
inline constexpr int kGainGridPitch = 48;
int GainGrid_Node(int column, int row);  // clamped to the grid

// 1 when the frame shows an illuminated empty platen.
int Background_IsEmptyPlaten(const ImageStepsState& st, const uint8_t* frame, int width, int height);

// Block size of a background taken from a frame: 8 below 401,000 pixels, 16
// up to 1500 columns, 32 for wider frames.
int Background_BlockFor(int width, int height);

// Turns an empty-platen frame into the background model in place and takes
// it as the light background.
void Background_FromFrame(ImageStepsState& st, uint8_t* frame, int width, int height);

// The fallback model from a frame that is not an empty platen: the local
// maximum over a (2 margin + 1) square, kept at least as bright as a
// parabola from the centre towards the corners; smoothed by blocks of
// 2 margin. Returns the model's mean.
int Background_Synthetic(const uint8_t* frame, uint8_t* out, int width, int height, int margin = 15);

// The local level of a background: in each (2 halfWindow + 1) square, the
// level at which half the square's pixels are reached counting up from its
// mean - 10. Pixels near the edges keep their input values.
void Background_LocalMedian(const uint8_t* in, uint8_t* out, int width, int height, int halfWindow);

// Block means of a frame: cols = width / block, rows = height / block blocks
// laid out at the exact x100 pitch, each mean rounded to nearest.
std::vector<uint8_t> Background_BlockMeans(const uint8_t* frame, int width, int height, int block);

// The full-size model of a block map of (width / block) x (height / block)
// blocks: bilinear between block centres, linear extrapolation into the outer
// half blocks. ramp: added from 0 in the first block row to ramp in the last.
void Background_FromBlocks(const uint8_t* blocks, int width, int height, int block, int ramp, bool firstRowFlag,
                           uint8_t* out, int* meanOut, int* topLevelOut);

// The same from a block grid with centres at (x0 + i * pitchX, y0 + j * pitchY).
void Background_FromGrid(const uint8_t* blocks, int cols, int rows, int x0, int y0, int pitchX, int pitchY, int width,
                         int height, uint8_t* out);

// Top level of a block map: one below the highest level reached by 0.5 % of the blocks.
int Background_TopLevel(const uint8_t* blocks, int count);

// The dark background from the light one and the gain grid; sets darkMean.
void Background_DarkFromLight(ImageStepsState& st, int width, int height);

// Background subtraction of an oriented frame.
void Background_Subtract(ImageStepsState& st, uint8_t* frame, int kind, int width, int height);

// Rebuilds the normal and the preview table for a contrast level (also stores
// the level); only the level is stored while no background is taken.
void Contrast_BuildTables(ImageStepsState& st, int contrastLevel);

// The contrast table step after the subtraction: histogram, adaptation, map, clean-image offset.
void Contrast_Apply(ImageStepsState& st, uint8_t* frame, int kind, int width, int height);

}  // namespace tg::legacy
