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

MaskBox Mask_Bounds(const std::vector<uint8_t>& mask, int width, int height) {
  MaskBox box{width, height, -1, -1};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (mask[size_t(y) * size_t(width) + size_t(x)]) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

MaskDistances Mask_Distances(const std::vector<uint8_t>& mask, int width, const MaskBox& box) {
  MaskDistances out;
  out.box = box;
  if (box.Empty()) return out;
  const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
  out.squared.resize(size_t(w) * size_t(h));
  const size_t n = size_t(std::max(w, h));
  std::vector<double> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  f.resize(size_t(h));
  d.resize(size_t(h));
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y)
      f[size_t(y)] = mask[size_t(box.y0 + y) * size_t(width) + size_t(box.x0 + x)] ? 0.0 : kFar;
    DistanceLine(f, d, v, z);
    for (int y = 0; y < h; ++y) out.squared[size_t(y) * size_t(w) + size_t(x)] = d[size_t(y)];
  }
  f.resize(size_t(w));
  d.resize(size_t(w));
  for (int y = 0; y < h; ++y) {
    double* row = out.squared.data() + size_t(y) * size_t(w);
    std::copy(row, row + w, f.begin());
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

double Mask_Distance(const MaskDistances& distances, const std::vector<std::pair<int, int>>& outline, double dx,
                     double dy) {
  const MaskBox& box = distances.box;
  if (box.Empty()) return kFar;
  const long w = box.x1 - box.x0 + 1;
  double best = kFar;
  for (const auto& [px, py] : outline) {
    const long x = std::lround(px + dx), y = std::lround(py + dy);
    if (x < box.x0 || y < box.y0 || x > box.x1 || y > box.y1) continue;
    best = std::min(best, distances.squared[size_t(y - box.y0) * size_t(w) + size_t(x - box.x0)]);
  }
  return best >= kFar ? kFar : std::sqrt(best);
}

}  // namespace tg::sim::detail
