// The width and height of a compressed fingerprint image, read from its
// stream header without decoding it, for records whose header must state
// them (the binary Type-4 record's HLL and VLL).
#pragma once

#include <cstdint>
#include <span>

namespace tg::imagetools {

struct ImageSize {
  uint16_t width = 0;
  uint16_t height = 0;
};

// By compression code (0 none, 1 WSQ, 4 and 5 JPEG 2000):
// - WSQ: the frame header, reached over the segments before it;
// - JPEG 2000: the image header box of a JP2 file, or the SIZ marker segment
//   of a bare codestream;
// - none: only a 500 x 500 image (250,000 bytes) is known, the size the
//   records assume for raw data.
// False for every other code, for a header that is cut, malformed or states
// a size of 0, and for sizes beyond 65,535.
bool ImageHeader_Size(int compression, std::span<const uint8_t> data, ImageSize& size);

}  // namespace tg::imagetools
