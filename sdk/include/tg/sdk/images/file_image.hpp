// Where the pixels of a decoded image file lie, as the BMP and TIFF readers
// report them. The readers only look at the file's bytes; every offset and
// size they report has been checked against those bytes.
#pragma once

#include <cstddef>

namespace tg::sdk {

struct FileImage {
  int width = 0;  // pixels per row as stored (a BMP's padded row length)
  int height = 0;
  int resolution = 0;     // dpi found; 0 when unknown
  size_t dataOffset = 0;  // first byte of the rows; dataOffset + width x height <= file size
  bool bottomUp = false;  // rows stored last row first
};

}  // namespace tg::sdk
