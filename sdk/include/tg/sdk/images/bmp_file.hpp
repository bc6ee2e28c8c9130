// BMP files of the SDK: 8-bit uncompressed bottom-up bitmaps with a grey
// palette, little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tg/sdk/images/file_image.hpp"

namespace tg::sdk {

enum class BmpError {
  None,
  NotBmp,       // no "BM" signature
  Planes,       // planes other than 1
  BitCount,     // not 8 bits per pixel
  Compression,  // compressed
  Size,         // width or height not positive (top-down bitmaps included) or above 65535
  DataOffset,   // pixel data offset before the end of the headers or past the file
  Truncated,    // file shorter than the headers or than its pixel rows
};

// Reads the headers of a BMP file. The image width is the row length padded
// to a multiple of 4 (a 258-pixel-wide bitmap reads as 260 pixels wide). The
// resolution comes from the horizontal pixels per metre when positive, else
// 1000 for a 1000 x 1000 and 500 for a 500 x 500 image, else 0.
BmpError Bmp_Decode(std::span<const uint8_t> file, FileImage& image);

// A whole BMP file of a width x height image given top row first: headers,
// grey palette, data from byte 1078, the last row first, each row padded with
// zero bytes to a multiple of 4.
std::vector<uint8_t> Bmp_Encode(const uint8_t* pixels, int width, int height, int dpi);

}  // namespace tg::sdk
