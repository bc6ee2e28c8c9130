#include "mask_distance.hpp"

#include <algorithm>
#include <cmath>

namespace tg::sim::detail {
namespace {

// Squared distances along one line to its nearest set point (Felzenszwalb
// and Huttenlocher): f holds 0 on set points and kFar elsewhere.
void DistanceLine(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v, std::vector<double>& z) {
  const int n = int(f.size());
  int k = 0;
  v[0] = 0;
  z[0] = -kFar;
  z[1] = kFar;
  for (int q = 1; q < n; ++q) {
    double s = 0.0;
    for (;;) {
      const int r = v[size_t(k)];
      s = ((f[size_t(q)] + double(q) * q) - (f[size_t(r)] + double(r) * r)) / (2.0 * (q - r));
      if (s > z[size_t(k)]) break;
      --k;
    }
    ++k;
    v[size_t(k)] = q;
    z[size_t(k)] = s;
    z[size_t(k) + 1] = kFar;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[size_t(k) + 1] < q) ++k;
    const int r = v[size_t(k)];
    d[size_t(q)] = double(q - r) * (q - r) + f[size_t(r)];
  }
}

}  // namespace

std::vector<double> Mask_SquaredDistances(const std::vector<uint8_t>& mask, int width, int height) {
  std::vector<double> out(mask.size());
  const size_t n = size_t(std::max(width, height));
  std::vector<double> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  f.resize(size_t(height));
  d.resize(size_t(height));
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) f[size_t(y)] = mask[size_t(y) * size_t(width) + size_t(x)] ? 0.0 : kFar;
    DistanceLine(f, d, v, z);
    for (int y = 0; y < height; ++y) out[size_t(y) * size_t(width) + size_t(x)] = d[size_t(y)];
  }
  f.resize(size_t(width));
  d.resize(size_t(width));
  for (int y = 0; y < height; ++y) {
    double* row = out.data() + size_t(y) * size_t(width);
    std::copy(row, row + width, f.begin());
    DistanceLine(f, d, v, z);
    std::copy(d.begin(), d.end(), row);
  }
  return out;
}

std::vector<std::pair<int, int>> Mask_Outline(const std::vector<uint8_t>& mask, int width, int height) {
  std::vector<std::pair<int, int>> out;
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && mask[size_t(y) * size_t(width) + size_t(x)];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (in(x, y) && !(in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1))) out.emplace_back(x, y);
  return out;
}

double Mask_Distance(const std::vector<double>& squared, int width, int height,
                     const std::vector<std::pair<int, int>>& outline, double dx, double dy) {
  double best = kFar;
  for (const auto& [px, py] : outline) {
    const long x = std::lround(px + dx), y = std::lround(py + dy);
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    best = std::min(best, squared[size_t(y) * size_t(width) + size_t(x)]);
  }
  return best >= kFar ? kFar : std::sqrt(best);
}

}  // namespace tg::sim::detail
