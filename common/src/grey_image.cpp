#include "tg/common/grey_image.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

namespace tg {
namespace {

// Reads one header number, skipping white space and '#' comments.
bool HeaderNumber(const uint8_t* data, size_t size, size_t& pos, long& value) {
  for (;;) {
    while (pos < size && std::isspace(data[pos])) ++pos;
    if (pos < size && data[pos] == '#') {
      while (pos < size && data[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  if (pos >= size || !std::isdigit(data[pos])) return false;
  value = 0;
  while (pos < size && std::isdigit(data[pos])) {
    value = value * 10 + (data[pos++] - '0');
    if (value > 1000000) return false;
  }
  return true;
}

}  // namespace

bool Pgm_Parse(const uint8_t* data, size_t size, GreyImage& image) {
  image = GreyImage();
  if (!data || size < 2 || data[0] != 'P' || data[1] != '5') return false;
  size_t pos = 2;
  long w = 0, h = 0, maxval = 0;
  if (!HeaderNumber(data, size, pos, w) || !HeaderNumber(data, size, pos, h) || !HeaderNumber(data, size, pos, maxval))
    return false;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || maxval != 255) return false;
  if (pos >= size || !std::isspace(data[pos])) return false;
  ++pos;  // exactly one white-space byte before the raster
  const size_t n = size_t(w) * size_t(h);
  if (size - pos < n) return false;
  image.width = int(w);
  image.height = int(h);
  image.pixels.assign(data + pos, data + pos + n);
  return true;
}

bool Pgm_Read(const std::string& path, GreyImage& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    image = GreyImage();
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Pgm_Parse(bytes.data(), bytes.size(), image);
}

bool Pgm_Write(const std::string& path, const GreyImage& image) {
  if (image.empty() || image.pixels.size() != size_t(image.width) * size_t(image.height)) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%d %d\n255\n", image.width, image.height);
  const bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
  return (std::fclose(f) == 0) && ok;
}

double Image_Psnr(const GreyImage& a, const GreyImage& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(a.pixels[i]) - double(b.pixels[i]);
    sum += d * d;
  }
  if (sum == 0.0) return std::numeric_limits<double>::infinity();
  const double mse = sum / double(a.pixels.size());
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace tg
