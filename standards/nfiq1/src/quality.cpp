// NIST's quality map and minutia reliability (after NIST's MINDTCT, NBIS
// release 5.0).
#include <cmath>
#include <cstring>

#include "lfs_math.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

// The mean and standard deviation of the grey levels within `radius` of a
// pixel (a square); both 0 when the square leaves the image.
void NeighbourhoodStats(const uint8_t* image, int width, int height, int x, int y, int radius, double& mean,
                        double& stdev) {
  mean = 0.0;
  stdev = 0.0;
  if (x < radius || x > width - radius - 1 || y < radius || y > height - radius - 1) return;
  int histogram[256] = {};
  for (int row = y - radius; row <= y + radius; ++row) {
    const uint8_t* p = image + size_t(row) * size_t(width);
    for (int col = x - radius; col <= x + radius; ++col) ++histogram[p[col]];
  }
  int n = 0, sum = 0, sumSquares = 0;
  for (int i = 0; i < 256; ++i) {
    if (histogram[i] == 0) continue;
    sum += i * histogram[i];
    sumSquares += i * i * histogram[i];
    n += histogram[i];
  }
  mean = sum / double(n);
  stdev = std::sqrt(sumSquares / double(n) - mean * mean);
}

// How close the neighbourhood is to an ideal grey spread and mean, 0 to 1.
double GreyReliability(const uint8_t* image, int width, int height, const Minutia& m, int radius) {
  double mean = 0, stdev = 0;
  NeighbourhoodStats(image, width, height, m.x, m.y, radius, mean, stdev);
  const double spread = stdev > kIdealStdev ? 1.0 : stdev / double(kIdealStdev);
  const double centre = 1.0 - std::fabs(mean - kIdealMean) / double(kIdealMean);
  return spread < centre ? spread : centre;
}

}  // namespace

void Quality_Map(const BlockMaps& maps, std::vector<int>& quality) {
  const int w = maps.width, h = maps.height;
  quality.assign(maps.direction.size(), 0);
  auto noDirection = [&](int k) { return maps.lowContrast[size_t(k)] || maps.direction[size_t(k)] < 0; };
  auto weakFlow = [&](int k) { return maps.lowFlow[size_t(k)] || maps.highCurve[size_t(k)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = maps.Index(x, y);
      if (noDirection(k)) continue;
      constexpr int d = kQualityNeighbourDelta;
      if (y < d || y > h - 1 - d || x < d || x > w - 1 - d) {
        quality[size_t(k)] = 1;
        continue;
      }
      int offset = 0;
      for (int ny = y - d; ny <= y + d; ++ny)
        for (int nx = x - d; nx <= x + d; ++nx) {
          const int n = maps.Index(nx, ny);
          if (noDirection(n))
            offset = -2;
          else if (weakFlow(n) && offset > -1)
            offset = -1;
        }
      quality[size_t(k)] = (weakFlow(k) ? 3 : 4) + offset;
    }
}

void Quality_Reliability(const std::vector<int>& quality, const BlockMaps& maps, const uint8_t* image, int width,
                         int height, double ppmm, MinutiaList& minutiae) {
  const int radius = Lfs_Round(kRadiusMm * ppmm);
  // The band of reliabilities of each quality level.
  constexpr double kFloor[kQualityLevels] = {0.01, 0.05, 0.10, 0.25, 0.50};
  constexpr double kSpan[kQualityLevels] = {0.0, 0.04, 0.14, 0.24, 0.49};
  for (Minutia& m : minutiae) {
    const int bx = Minutiae_PixelBlock(m.x, width, maps.width), by = Minutiae_PixelBlock(m.y, height, maps.height);
    const int level = quality[size_t(maps.Index(bx, by))];
    m.reliability =
        level == 0 ? kFloor[0] : kFloor[level] + kSpan[level] * GreyReliability(image, width, height, m, radius);
  }
}

}  // namespace tg::nfiq1
