// NFIQ 1 on arbitrary sizes, resolutions and pixels. Every call must end in
// a status; a rated image has a class of 1 to 5, features in range and its
// minutiae inside the image, a refused one no class.
//
// Input: width and height (16 bits each, big-endian, signed), ppi (16 bits),
// then pixels, repeated to fill the image.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detection.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace {

// Images up to this many pixels (144 of NIST's blocks) are made: room for
// every step of the analysis, small enough for hundreds of inputs a second.
// Larger ones are skipped.
constexpr int64_t kMaxPixels = 96 * 96;

using namespace tg::nfiq1;

bool InRange(const Result& r, const Detection& d, int width, int height) {
  const Features& f = r.features;
  if (r.nfiqClass < 1 || r.nfiqClass > kClassCount || f.foregroundBlocks < 0 || f.minutiae < 0) return false;
  if (f.foregroundBlocks > 0) {
    float shares = 0;
    for (float s : f.zoneShare) shares += s;
    if (std::fabs(shares - 1.0f) > 1e-3f) return false;
  }
  for (int level = 0; level < kReliabilityLevels; ++level)
    if (f.reliable[size_t(level)] > f.minutiae ||
        (level > 0 && f.reliable[size_t(level)] > f.reliable[size_t(level - 1)]))
      return false;
  if ((f.minutiae <= kMinMinutiae || f.foregroundBlocks == 0) && r.nfiqClass != kWorstClass) return false;
  for (const Minutia& m : d.minutiae)
    if (m.x < 0 || m.x >= width || m.y < 0 || m.y >= height || m.reliability < 0.01 || m.reliability > 0.99)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int width = int16_t((data[0] << 8) | data[1]);
  const int height = int16_t((data[2] << 8) | data[3]);
  const int ppi = (data[4] << 8) | data[5];
  const uint8_t* pixels = data + 6;
  const size_t n = size - 6;

  const int64_t area = int64_t(width) * height;
  const bool made = width > 0 && height > 0 && area <= kMaxPixels;
  if (!made && width > 0 && height > 0) return 0;
  // Kept from one input to the next, as the engine is.
  static std::vector<uint8_t> image;
  image.assign(made ? size_t(area) : 1, 0);
  for (size_t k = 0; n && k < image.size(); ++k) image[k] = pixels[k % n];

  static EnginePtr engine = Nfiq1_NewEngine();
  if (!engine) return 0;
  Result result;
  const int status = Nfiq1_Compute(*engine, image.data(), width, height, 8, ppi, result);
  if (status == kNfiq1Ok ? !InRange(result, Nfiq1_LastDetection(*engine), width, height) : result.nfiqClass != 0)
    __builtin_trap();
  return 0;
}
