// Rolled-image composition of legacy scanners.
//
// While a finger rolls across the platen, every transferred frame is merged
// into a composite: the part the finger has rolled past stays frozen, and
// ahead of a roll edge that follows the finger the composite takes the darker
// (ridge) value of itself and the frame. The rolled image is the composite
// corrected to the output resolution, with the roll edge written into the low
// bits of its first sixteen pixels.
//
// The whole roll state lives in a RollState that the driver owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tg/legacy/warp.hpp"

namespace tg::legacy {

// Roll capture takes frames of at most this many pixels.
inline constexpr size_t kRollCompositeCapacity = 6'000'000;

// A merged frame needs at least this presence; below kRollMinContrast the
// rolled image is the composite alone.
inline constexpr int kRollMinPresence = 7;
inline constexpr int kRollMinContrast = 6;

struct RollState {
  std::vector<uint8_t> composite;  // kRollCompositeCapacity bytes once started; 255 = white
  int column = 0;                  // roll edge, a frame column
  int direction = 0;               // 0 not rolling yet, +1 towards higher columns, -1 towards lower
  int contrast = 0;                // presence of the last frame offered to the merge
};

// A new roll: composite all white, edge at column 0, not rolling.
void Roll_Start(RollState& state);

// The finger's column and presence of a frame: presence = (mean block
// contrast / 10)^2 capped at 255 over blocks of edge `block`; the column is
// the contrast-weighted mean of the strong blocks' centres (0 when none).
// 0, or kRollNoFinger (column 0) when the presence is 2 or less.
inline constexpr int kRollNoFinger = -1;
int Roll_FingerColumn(const uint8_t* frame, int width, int height, int block, int* presence, int* column);

// The roll edge predicted for a finger column: it lags the finger in the
// first half of the roll and leads it in the second, 16 columns ahead, in
// 0..width.
int Roll_PredictEdge(int fingerColumn, int width, int direction);

// Cross-fades the composite over `band` columns from the old edge towards the
// frame's darker values, and takes the darker values of both ahead of the band.
void Roll_BlendBand(uint8_t* composite, const uint8_t* frame, int width, int height, int band, int oldColumn,
                    int direction);

// Merges the composite into a frame: behind the edge the frame takes the
// composite, ahead of it the darker of both (everywhere when not rolling).
void Roll_MinMerge(uint8_t* frame, const uint8_t* composite, int width, int height, int column, int direction);

// Merges one oriented frame into the composite. 0, or 108 (nothing changed)
// for a frame larger than the composite or a roll that was never started.
int Roll_MergeFrame(RollState& state, const uint8_t* frame, int width, int height);

// The merge for a frame whose finger column and presence are known.
int Roll_MergeMeasured(RollState& state, const uint8_t* frame, int width, int height, int fingerColumn, int presence);

// Writes the 16-bit column into bit 0 of pixels 0..15 (bit i in pixel i).
void Roll_WriteColumn(uint8_t* image, int column);
// Reads it back.
int Roll_ReadColumn(const uint8_t* image);

// The rolled image from the last oriented frame (width x height, changed in
// place): the frame merged with the composite, or the composite alone when
// the last contrast is below kRollMinContrast; corrected at the current
// resolution with cubic interpolation allowed, the roll column scaled to the
// corrected width and written. out null reports only the size. 0, or the
// correction's status (108 for a frame larger than the composite).
int Roll_RolledImage(const RollState& state, const OpticsState& optics, uint8_t* frame, int width, int height,
                     uint8_t* out, int* outWidth, int* outHeight);

// A normal transfer in roll mode corrects the composite in place of the
// frame; this writes the roll column, mapped through the current
// resolution's warp of a width x height frame, into the corrected image.
void Roll_MarkCorrected(const RollState& state, const OpticsState& optics, int width, int height, uint8_t* out);

}  // namespace tg::legacy
