#include "tg/sim/finger_map.hpp"

#include <algorithm>
#include <cstring>

#include "mask_distance.hpp"
#include "tg/sim/parameters.hpp"

namespace tg::sim {

FingerMap FingerMap_Make(std::vector<uint8_t> map, int width, int height, int count) {
  FingerMap f;
  f.width = width;
  f.height = height;
  f.count = count;
  f.map = std::move(map);
  f.size.assign(size_t(std::max(count, 0)), 0);
  for (uint8_t k : f.map)
    if (k < f.size.size()) ++f.size[k];
  return f;
}

std::vector<int64_t> FingerMap_Inside(const FingerMap& f, int left, int top, int width, int height) {
  std::vector<int64_t> inside(f.size.size(), 0);
  for (int y = std::max(top, 0); y < std::min(top + height, f.height); ++y)
    for (int x = std::max(left, 0); x < std::min(left + width, f.width); ++x) {
      const uint8_t k = f.map[size_t(y) * size_t(f.width) + size_t(x)];
      if (k < inside.size()) ++inside[k];
    }
  return inside;
}

double FingerMap_Gap(const FingerMap& f, double ppi, int a, int b) {
  if (f.width <= 0 || f.height <= 0 || f.map.size() != size_t(f.width) * size_t(f.height) || ppi <= 0.0) return -1.0;
  std::vector<uint8_t> first(f.map.size()), second(f.map.size());
  for (size_t i = 0; i < f.map.size(); ++i) {
    first[i] = f.map[i] == a;
    second[i] = f.map[i] == b;
  }
  const std::vector<std::pair<int, int>> outline = detail::Mask_Outline(second, f.width, f.height);
  const detail::MaskBox ofA = detail::Mask_Bounds(first, f.width, f.height);
  if (outline.empty() || ofA.Empty()) return -1.0;
  // Over both prints, so that the distance from every pixel of the second
  // to the first is there.
  const detail::MaskBox ofB = detail::Mask_Bounds(second, f.width, f.height);
  const detail::MaskBox both{std::min(ofA.x0, ofB.x0), std::min(ofA.y0, ofB.y0), std::max(ofA.x1, ofB.x1),
                             std::max(ofA.y1, ofB.y1)};
  const double d = detail::Mask_Distance(detail::Mask_Distances(first, f.width, both), outline, 0.0, 0.0);
  return std::max(0.0, d - 1.0) * param::kMmPerInch / ppi;
}

bool Cut_Locate(const uint8_t* whole, int wholeWidth, int wholeHeight, const uint8_t* cut, int width, int height,
                int& left, int& top) {
  if (!whole || !cut || width <= 0 || height <= 0 || width > wholeWidth || height > wholeHeight) return false;
  const size_t w = size_t(width);
  const int middle = height / 2;
  for (int t = 0; t + height <= wholeHeight; ++t) {
    for (int l = 0; l + width <= wholeWidth; ++l) {
      const uint8_t* at = whole + size_t(t) * size_t(wholeWidth) + size_t(l);
      const uint8_t* row = at + size_t(middle) * size_t(wholeWidth);
      // Most places differ at the first pixel already.
      if (row[0] != cut[size_t(middle) * w] || std::memcmp(row, cut + size_t(middle) * w, w) != 0) continue;
      bool same = true;
      for (int r = 0; r < height && same; ++r)
        same = std::memcmp(at + size_t(r) * size_t(wholeWidth), cut + size_t(r) * w, w) == 0;
      if (same) {
        left = l;
        top = t;
        return true;
      }
    }
  }
  return false;
}

}  // namespace tg::sim
