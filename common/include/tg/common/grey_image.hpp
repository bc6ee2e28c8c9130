// A plain 8-bit grey image (row-major, top row first, no gap between rows)
// and binary PGM (P5) files, for tests, tools and the simulated devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tg {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height bytes

  GreyImage() = default;
  GreyImage(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

// Reads a binary PGM with a maximum value of 255. Returns false (and leaves
// image empty) on anything else, on a truncated file or on a size above 65535.
bool Pgm_Read(const std::string& path, GreyImage& image);
bool Pgm_Parse(const uint8_t* data, size_t size, GreyImage& image);

// Writes a binary PGM; false when the file cannot be written.
bool Pgm_Write(const std::string& path, const GreyImage& image);

// Peak signal-to-noise ratio in dB between two images of one size (infinity
// when they are equal, a negative value when the sizes differ).
double Image_Psnr(const GreyImage& a, const GreyImage& b);

}  // namespace tg
