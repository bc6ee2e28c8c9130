// TIFF files of the SDK: little-endian, 8-bit grey, uncompressed, black is
// zero, one sample per pixel, rows stored top row first in one block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tg/sdk/images/file_image.hpp"

namespace tg::sdk {

enum class TiffError {
  None,
  NotLittleEndian,  // byte order other than "II"
  NotTiff,          // no 42 after the byte order
  SubfileType,      // a reduced or partial image
  BitsPerSample,    // not 8 bits
  Compression,      // compressed
  Photometric,      // not black-is-zero grey
  SamplesPerPixel,  // more than one sample
  PlanarConfig,     // planar configuration other than 1
  Directory,        // first directory outside the file
  Size,             // width or height missing or zero
  StripOffsets,     // no strip offsets, or their array outside the file
  Truncated,        // file shorter than its pixel rows
};

// Reads the first directory of a TIFF file. With several strips the pixels
// are taken as one block from the first strip's offset. The resolution is
// not taken from the file: 1000 for a 1000 x 1000 image, else 500.
TiffError Tiff_Decode(std::span<const uint8_t> file, FileImage& image);

// A whole TIFF file of a width x height image given top row first: a
// 512-byte header with a 14-entry directory, then the pixels. Without a
// resolution the directory leaves out its three entries (282, 283, 296) and
// has 11, as the match-on-board host files have.
std::vector<uint8_t> Tiff_Encode(const uint8_t* pixels, int width, int height, std::optional<int> dpi);

}  // namespace tg::sdk
