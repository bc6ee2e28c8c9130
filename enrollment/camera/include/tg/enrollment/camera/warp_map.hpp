// The camera scanner's optics and the geometric map that turns a working
// frame seen through the prism into an upright 500-dpi image.
//
// The map is computed at open from the optics header: a ray trace through
// the lens and the prism gives, for every working row, its position on the
// platen and its pixel scale; the finest scale sets the output width at
// 500 dpi, and the output size is one of 1600 x 1500, 900 x 900 and
// 800 x 750. Every entry's taps lie inside the working frame.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::enrollment::camera {

// The optics header at the start of the camera's memory (32 bytes).
struct CameraOptics {
  double prismIndex = 1.52;
  float focalMm = 35.7f;
  float axisAngleDeg = 88.4f;
  float sensorTiltDeg = 4.27f;
  float rotationDeg = -0.5f;
  int firstRow = 260;  // first sensor row of the mode-0 window
  int marginX = 20;    // largest left margin dropped from the output width
  int marginY = 44;    // largest top margin dropped from the output height
};
inline constexpr int kOpticsHeaderBytes = 32;

// Reads a header; false (out untouched) when a value is out of its range.
bool CameraOptics_Parse(const uint8_t* header, CameraOptics& out);

struct WarpEntry {
  int32_t source;  // working-frame index of the right-hand pixel of the lower tap pair
  uint8_t tx;      // horizontal fraction as a kernel entry, round((f + 0.2) x 210)
  uint8_t ty;      // vertical fraction, the same way
  uint8_t unused[2];
};

struct WarpMap {
  int workWidth = 0;
  int workHeight = 0;
  int outWidth = 0;  // 0 when the map could not be built
  int outHeight = 0;
  int finestWidth = 0;  // the output width at the finest pixel scale
  int leftMargin = 0;
  int topMargin = 0;
  std::vector<WarpEntry> entries;
  bool Usable() const { return outWidth > 0 && outHeight > 0; }
};

inline constexpr int kSensorRows = 2208;
inline constexpr int kWarpMaxRows = 6000;

// The output size class of an output width at the finest scale, and the
// left margin dropped from it (0 when it is not wider than the class).
struct WarpSize {
  int width;
  int height;
  int leftMargin;
};
WarpSize Warp_SizeClass(int finestWidth, int marginX);

// The map of a working frame of width x height whose first row is sensor row
// firstRow. An unusable map (output 0 x 0) when the optics give too few rows
// or columns for the size class, or no sound geometry.
WarpMap WarpMap_Build(const CameraOptics& optics, int width, int height, int firstRow);

// Applies a map to a working frame of the map's size into an image of the
// map's output size: cubic inside, bilinear at the border, or bilinear all
// over.
void WarpMap_ApplyCubic(const WarpMap& map, const uint8_t* working, uint8_t* out);
void WarpMap_ApplyBilinear(const WarpMap& map, const uint8_t* working, uint8_t* out);

}  // namespace tg::enrollment::camera
