// The four warp corners of a current scanner: where the platen's corners lie
// in the raw full-resolution frame. The scanner reports them with its warp
// command (eight values, tenths of a pixel on the wire, pixels here) or, on
// older firmware, as tagged entries of its extended device information.
// Either way they come from the device, so they are checked before any map
// is built from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::usb {

struct WarpPoint {
  float x = 0.0f;
  float y = 0.0f;
};

// c0 top-left, c1 top-right, c2 bottom-left, c3 bottom-right of the platen.
struct WarpCorners {
  WarpPoint c0, c1, c2, c3;
};

// The warp command's eight values x0, y0, x1, y1, x2, y2, x3, y3, in pixels.
WarpCorners WarpCorners_FromWarp(const float values[8]);

// Tagged extended device information: entries of a tag byte, a 24-bit
// big-endian length and that many data bytes, the next entry right after.
// Tags 1, 2, 3 and 4 carry c0, c2, c1 and c3 as two little-endian signed
// 16-bit values (x, y) in tenths of a pixel.
inline constexpr uint8_t kCornerTagC0 = 1;
inline constexpr uint8_t kCornerTagC2 = 2;
inline constexpr uint8_t kCornerTagC1 = 3;
inline constexpr uint8_t kCornerTagC3 = 4;
inline constexpr size_t kTagHeaderSize = 4;
inline constexpr size_t kCornerTagDataSize = 4;
inline constexpr float kTenthsPerPixel = 10.0f;

// The corners found in the tagged data. A corner whose tag is missing, or
// whose entry is too short to hold both values, stays (0, 0); the walk stops
// at an entry that runs past the end of the data. The first entry of a tag
// counts.
WarpCorners WarpCorners_FromTags(const uint8_t* data, size_t length);

enum class CornerFault {
  kNone,
  kNotFinite,        // a coordinate is NaN or infinite
  kOutsideFrame,     // a corner lies outside the raw frame, or the frame size is unknown
  kHorizontalSide,   // the left or the right edge is horizontal
  kDegenerateWidth,  // the top or bottom edge has no width, or the two run opposite ways
};

// Whether the corners can define sample maps over a raw full-resolution
// frame of frameWidth x frameHeight pixels: every corner inside the frame
// (pixel centres 0 .. size - 1), side edges that are not horizontal, and top
// and bottom edges of non-zero width running the same way (otherwise some map
// row would have an infinite slope).
CornerFault WarpCorners_Check(const WarpCorners& corners, int frameWidth, int frameHeight);

const char* CornerFault_Text(CornerFault fault);

}  // namespace tg::usb
