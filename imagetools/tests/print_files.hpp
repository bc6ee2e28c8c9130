// Fingerprint files of the shared test data as grey images: binary PGM, or
// PNG of any colour type (its first channel, which is the grey of a grey
// file).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tg/common/grey_image.hpp"
#include "tg/ui/png_file.hpp"

namespace tg::imagetools::test {

inline bool ReadPrint(const std::string& path, GreyImage& image) {
  image = GreyImage();
  if (!path.ends_with(".png")) return Pgm_Read(path, image);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (png.empty() || !ui::DecodePngRgba(png, width, height, rgba)) return false;
  image = GreyImage(width, height);
  for (size_t k = 0; k < image.pixels.size(); ++k) image.pixels[k] = rgba[4 * k];
  return true;
}

}  // namespace tg::imagetools::test
