// The ray-trace models of the legacy scanners' optics: from the optics
// parameters to a row-warp table for one output resolution and frame size.
//
// The raw frame is imaged through a glass prism onto a tilted sensor: sensor
// rows land on the platen at uneven spacing and every row sees a strip of a
// different width.
#pragma once

#include <cstdint>

#include "tg/legacy/optics_tables.hpp"

namespace tg::legacy {

inline constexpr int kWarpTableRows = 1800;
inline constexpr int kWarpBuildRows = 1600;

// The models and the warp builds fail with these.
inline constexpr int kWarpNoFit = 1;       // short of the target beyond the tolerance
inline constexpr int kWarpNoGeometry = 2;  // the optics give no geometry (as out of range)

// For output row i: sourceRow[i] = j, the lower of the two sensor rows around
// it (the upper is j - 1), the platen distances to them, and the platen width
// one sensor pixel covers along the row.
struct RowWarpTable {
  int32_t sourceRow[kWarpTableRows];
  float distBelow[kWarpTableRows];
  float distAbove[kWarpTableRows];
  float rowPitch[kWarpTableRows];
  double step = 0;  // platen distance between output pixels
  int32_t sensorWidth = 0;
  int32_t sensorHeight = 0;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  int32_t padWidth = 0;  // target width - warped width (negative: cropped)
  int32_t padHeight = 0;
  int32_t cropLeft = 0;
  int32_t skipTop = 0;
  int32_t rows = 0;  // rows filled
};

// Standard prism model with subsampling sx across and sy down: fills the row
// table; 0, kWarpNoFit or kWarpNoGeometry.
int Model_Standard(const OpticsParams& optics, int ppi, int targetWidth, int targetHeight, int sx, int sy,
                   RowWarpTable& table);

// Thin-lens model of the large-area scanners (no subsampling).
int Model_ThinLens(const OpticsParams& optics, int ppi, int targetWidth, int targetHeight, RowWarpTable& table);

}  // namespace tg::legacy
