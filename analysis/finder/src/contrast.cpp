// The contrast stretch: histogram limits of the finger's middle rows and a
// gamma curve between them.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tg/finder/finger_clean.hpp"

namespace tg::finder {
namespace {

constexpr int kMinFingerWidth = 5;  // blocks
constexpr int kWidthTolerance = 4;  // blocks
constexpr int64_t kThresholdParts = 25600;
constexpr int64_t kThresholdShare = 5;  // a level counts with more than area * 5 / 25600 pixels
constexpr int kMinSpreadLevels = 32;
constexpr int kMinGammaRange = 16;
constexpr float kLevelOffset = 0.35f;
constexpr float kContrastLimit = 3.0f;

// Contrast_FindFingerRows with the row edges traced into e (rows entries).
bool FindFingerRows(const uint8_t* energy, int cols, int rows, std::vector<RowEdge>& e, PixelRegion& region) {
  // It gives up on an empty grid, on inner rows i = top + 1 and j = bottom - 1 that cross, or on a
  // middle row 5 blocks wide or less. It then steps inward from the narrower end while either end
  // is over 4 blocks narrower than the middle. Both ends must stay on their side of the middle,
  // and the span must exceed the middle width. On failure, region is untouched.
  if (cols <= 0 || rows <= 0 || e.size() < static_cast<size_t>(rows)) return false;
  int bottom = 0, top = 0;
  Seg_TraceRowEdges(energy, cols, rows, e.data(), bottom, top);
  int i = top + 1, j = bottom - 1;
  if (i >= j) return false;
  const int mid = (top + bottom) / 2;
  const int w = e[size_t(mid)].Width();
  if (w <= kMinFingerWidth) return false;
  int b = e[size_t(i)].Width(), c = e[size_t(j)].Width();
  while ((c < w - kWidthTolerance || b < w - kWidthTolerance) && j > mid && i < mid && j - i > w) {
    if (c < b)
      c = std::min(e[size_t(--j)].Width(), w);
    else
      b = std::min(e[size_t(++i)].Width(), w);
  }
  region.x0 = 8 * ((e[size_t(i)].left + e[size_t(j)].left) / 2) + 16;
  region.x1 = 8 * ((e[size_t(i)].right + e[size_t(j)].right) / 2) + 16;
  region.y0 = 8 * i + 16;
  region.y1 = 8 * j + 16;
  return true;
}

}  // namespace

bool Contrast_FindFingerRows(const uint8_t* energy, int cols, int rows, PixelRegion& region) {
  if (cols <= 0 || rows <= 0) return false;
  std::vector<RowEdge> e(static_cast<size_t>(rows));
  return FindFingerRows(energy, cols, rows, e, region);
}

// Builds a histogram of the inclusive region, where a level counts when it has more pixels than
// area * 5 / 25600. With no counted level, the result is middle 127, with low 255 above high 0.
void Contrast_FindRange(const uint8_t* image, int width, const PixelRegion& r, int& low, int& high, int& middle) {
  std::array<uint64_t, 256> hist{}, cum{};
  for (int y = r.y0; y <= r.y1; ++y) {
    const uint8_t* row = image + size_t(y) * size_t(width);
    for (int x = r.x0; x <= r.x1; ++x) ++hist[row[x]];
  }
  const int64_t area = int64_t(r.x1 - r.x0 + 1) * int64_t(r.y1 - r.y0 + 1);
  const uint64_t threshold = uint64_t(area * kThresholdShare / kThresholdParts);
  low = 255;
  high = 0;
  int levels = 0;
  for (int g = 0; g < 256; ++g) {
    cum[g] = hist[g] + (g ? cum[g - 1] : 0);
    if (hist[g] > threshold) {
      low = std::min(low, g);
      high = g;
      ++levels;
    }
  }
  if (levels == 0) {
    middle = 127;
    return;
  }
  middle = (low + high) / 2;
  // The 80th percentile; when the first level already passes it, low.
  int p80 = low;
  // p80 ends as the last level whose cumulative count stays within four fifths of the total.
  for (int g = 0; g < 256; ++g)
    if (cum[g] <= cum[255] * 4 / 5) p80 = g;
  // With 32 or more counted levels, high moves halfway to p80 (high 200 and p80 150 give 175). The
  // middle becomes the first level from low that holds half the pixels up to high.
  if (levels >= kMinSpreadLevels && low < p80) {
    high = (high + p80) / 2;
    middle = low;
    while (middle < high && cum[size_t(middle)] * 2 < cum[size_t(high)]) ++middle;
  }
}

void Contrast_ApplyGamma(uint8_t* image, int width, int height, int low, int high, int middle, float level,
                         float limit) {
  // Refuses unordered limits, a limit below 1 or a range under 16 levels.
  if (!(low < high && low <= middle && middle <= high && limit >= 1.0f && high - low >= kMinGammaRange)) return;
  const float range = float(high - low);
  // This is the exponent p with ((middle - low) / range)^p = level: a middle halfway with level
  // 0.25 gives 2. A middle at low or at high drives the quotient to 0, infinity or NaN, which the
  // NaN check and the clamp turn into 1 / limit when the level is below 1.
  float p = std::log(level) / std::log(float(middle - low) / range);
  if (std::isnan(p)) p = 1.0f / limit;
  p = std::clamp(p, 1.0f / limit, 2.0f * limit);
  std::array<uint8_t, 256> table;
  for (int g = 0; g < 256; ++g) {
    const float t = float(g - low) / range;
    // Levels below low map to 0 and those above high to 255; the table is built once for all
    // pixels.
    const float u = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : std::pow(t, p);
    table[size_t(g)] = uint8_t(int(255.0f * u + 0.5f));
  }
  const size_t n = size_t(width) * size_t(height);
  for (size_t k = 0; k < n; ++k) image[k] = table[image[k]];
}

void Contrast_Enhance(uint8_t* image, int width, int height, BlockMaps& maps) {
  // Everything is allocated before the image changes: the maps of the
  // cleaned image take the storage the cleaning's maps had.
  std::vector<RowEdge> edges(static_cast<size_t>(Seg_BlockGrid(width, height).rows));
  Clean_Image(image, width, height, maps);
  if (!Seg_BuildBlockMaps(image, width, height, maps)) return;
  // The region is the whole image unless the finger rows are found.
  PixelRegion region{0, width - 1, 0, height - 1};
  FindFingerRows(maps.energy.data(), maps.grid.cols, maps.grid.rows, edges, region);
  int low = 0, high = 0, middle = 0;
  Contrast_FindRange(image, width, region, low, high, middle);
  if (high <= low) return;
  // The middle's place in the range is averaged with 0.35: low 40, high 200 and middle 120 give
  // 0.425.
  const float level = (float(middle - low) / float(high - low) + kLevelOffset) * 0.5f;
  Contrast_ApplyGamma(image, width, height, low, high, middle, level, kContrastLimit);
}

}  // namespace tg::finder
