/*
 * Computes statistics of 8-bit grayscale frames stored row after row, with m pixels per row and n
 * rows. They cover a bright level of the central third, an interior mean inside a 30-pixel border,
 * and a 2x2-cell imbalance near a point. They also cover gradient contrast per block and a grid
 * map of it, the rearranged and 3x3-smoothed map, and sampled quartile levels. Measure_ContrastMap
 * calls Measure_BlockContrast once per grid block; every function taking a frame only reads it.
 */
#include "tg/legacy/measure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tg/legacy/scanner_codes.hpp"
#include "vanty.h"

namespace tg::legacy {

// Returns the highest level at which at least 2% of the central third's pixels are at or above it.
// Example: a 300x300 frame has 100x100 central pixels, so d is 200. If d rounds to 0, 255 is
// returned at once.
int Measure_BrightnessLevel(const uint8_t* frame, int m, int n) {
  const int y0 = n / 3, y1 = n - n / 3, x0 = m / 3, x1 = m - m / 3;
  int hist[256] = {};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++hist[frame[size_t(y) * m + x]];
  const int rowsIn = n - 2 * (n / 3), columnsIn = m - 2 * (m / 3);
  const int d = int(rowsIn * 0.02 * columnsIn);
  int above = 0;
  for (int level = 255; level >= 1; --level) {
    above += hist[level];
    if (above >= d) return level;
  }
  // Reached only when fewer than d central pixels have levels 1 to 255.
  return 1;
}

int Measure_InteriorMean(const uint8_t* frame, int m, int n) {
  // Requiring more than 60 both ways keeps the divisor (n-60)*(m-60) positive.
  if (m <= 60 || n <= 60) return 0;
  int64_t sum = 0;
  for (int y = 30; y < n - 30; ++y)
    for (int x = 30; x < m - 30; ++x) sum += frame[size_t(y) * m + x];
  return int(sum / (int64_t(n - 60) * (m - 60)));
}

QuadMeans Measure_QuadImbalance(const uint8_t* frame, int m, int n, int cx, int cy) {
  QuadMeans result;
  if (m < 60 || n < 60) return result;
  // The 60x60 window is centred on (cx, cy), kept inside the frame, and rounded down to an even
  // start so 2x2 cells align. Example: cx 101 gives 71, then 70; cx 15 clamps to 0.
  const int x0 = std::clamp(cx - 30, 0, m - 60) & ~1;
  const int y0 = std::clamp(cy - 30, 0, n - 60) & ~1;
  int64_t sums[4] = {};
  int cells = 0, lo = 255, hi = 0;
  // The window holds 30 by 30 cells, 900 at most.
  for (int y = y0; y + 1 < y0 + 60; y += 2) {
    const uint8_t* top = frame + size_t(y) * m;
    const uint8_t* bottom = top + m;
    for (int x = x0; x + 1 < x0 + 60; x += 2) {
      // A cell counts only if its top-left pixel exceeds 140; lo and hi track the spread of that
      // pixel alone.
      if (top[x] <= 140) continue;
      sums[0] += top[x];
      sums[1] += top[x + 1];
      sums[2] += bottom[x];
      sums[3] += bottom[x + 1];
      lo = std::min<int>(lo, top[x]);
      hi = std::max<int>(hi, top[x]);
      ++cells;
    }
  }
  // Fewer than 113 bright cells, or a top-left spread of 100 or more, returns the
  // default-constructed result.
  if (cells <= 112 || hi - lo >= 100) return result;
  for (int k = 0; k < 4; ++k) result.mean[k] = int(std::lround(double(sums[k]) / cells));
  // Diagonal pixels minus anti-diagonal pixels, halved per cell. Example: one cell 200,190 over
  // 190,200 gives (400-380)/2 = 10.
  result.imbalance = int(std::lround(double(sums[3] + sums[0] - sums[2] - sums[1]) / (2.0 * cells)));
  return result;
}

int Measure_BlockContrast(const uint8_t* frame, int m, int x, int y, int h) {
  // The sample step is 1 up to half-size 20, else h/20 (h 50 gives 2). Reads span rows y-h..y+h
  // and columns x-h..x+h, so the caller keeps those inside the frame.
  const int s = h <= 20 ? 1 : h / 20;
  int64_t sum = 0;
  int samples = 0;
  for (int yy = y - h + s; yy <= y + h - s; yy += s) {
    const uint8_t* above = frame + size_t(yy - s) * m;
    const uint8_t* below = frame + size_t(yy + s) * m;
    for (int xx = x - h + s; xx <= x + h - s; xx += s) {
      const int la = above[xx - s], ra = above[xx + s], lb = below[xx - s], rb = below[xx + s];
      // Each difference of two pixel pairs shifted by 2 has a magnitude of at most 127.
      const int gx = (lb + la - rb - ra) >> 2;
      const int gy = (ra + la - lb - rb) >> 2;
      sum += gx * gx + gy * gy;
      ++samples;
    }
  }
  if (samples == 0) return 0;
  // 16256.25 is 127.5 squared, so a mean squared gradient of 162.5625 scores 100; results are
  // capped at 255.
  const double contrast = double(sum) / (samples * 16256.25) * 10000;
  return contrast >= 255 ? 255 : int(contrast);
}

// Block centres step by b from b, so every block lies inside the frame. Each grid row ends with an
// extra 0 byte. presence is (mean/10) squared, capped: a mean of 43 gives 16. A b below 1 returns
// the positive VANTY_ERR_ARGUMENT with map emptied.
int Measure_ContrastMap(const uint8_t* frame, int m, int n, int b, std::vector<uint8_t>& map, int* presence) {
  map.clear();
  *presence = 0;
  if (b < 1) return VANTY_ERR_ARGUMENT;
  int64_t sum = 0;
  int count = 0;
  for (int y = b; y < n - b; y += b) {
    for (int x = b; x < m - b; x += b) {
      const int c = Measure_BlockContrast(frame, m, x, y, b);
      map.push_back(uint8_t(c));
      sum += c;
      ++count;
    }
    map.push_back(0);
  }
  if (count > 0) {
    const int tenth = int(sum / count) / 10;
    *presence = std::min(255, tenth * tenth);
  }
  return 0;
}

// Expects map to hold cols*lines cells; width 312 with b 12 gives 25 columns. The result is
// row-major with each cell replaced by the mean of its in-range 3x3 neighbours (4 at corners). The
// map is truncated to that size; the function returns lines, or a negated error.
int Measure_ArrangeContrastMap(int elementType, int sensorWidth, int sensorHeight, int b, std::vector<uint8_t>& map) {
  if (b < 1 || sensorWidth < 24 || sensorHeight < 24) return -VANTY_ERR_ARGUMENT;
  const int cols = (sensorWidth - 24) / b + 1, lines = (sensorHeight - 24) / b + 1;
  const size_t cells = size_t(cols) * size_t(lines);
  if (map.size() < cells) return -VANTY_ERR_ARGUMENT;
  // A separate copy is needed because smoothing writes into map while still reading neighbours.
  std::vector<uint8_t> arranged(cells);
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < cols; ++c) {
      uint8_t v;
      switch (elementType) {
        // Lines arrive bottom to top.
        case kElement312x372Flipped:
          v = map[size_t(lines - 1 - l) * cols + c];
          break;
        // Columns arrive right to left.
        case kElement1188x780:
        case kElement608x720:
          v = map[size_t(l) * cols + (cols - 1 - c)];
          break;
        case kElement2048x1328:
          v = map[size_t(l) * cols + c];
          break;
        default:
          v = map[size_t(c) * lines + l];
          break;  // arrives column by column
      }
      arranged[size_t(l) * cols + c] = v;
    }
  }
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < cols; ++c) {
      int sum = 0, count = 0;
      for (int dl = -1; dl <= 1; ++dl)
        for (int dc = -1; dc <= 1; ++dc) {
          const int ll = l + dl, cc = c + dc;
          if (ll < 0 || ll >= lines || cc < 0 || cc >= cols) continue;
          sum += arranged[size_t(ll) * cols + cc];
          ++count;
        }
      map[size_t(l) * cols + c] = uint8_t(sum / count);
    }
  }
  map.resize(cells);
  return lines;
}

// Only every fifth pixel is sampled. Pixels at the top occupied level are left out of c. Each pass
// starts from the level where the last stopped and gathers at least c more samples. q[k] is one
// past the level where it got them, and it stays 256 once levels run out. If c is 0, the results
// are 1, 2, 3.
Quartiles Measure_LevelQuartiles(const uint8_t* frame, int width, int height) {
  int hist[256] = {};
  const size_t total = size_t(width) * size_t(height);
  int samples = 0;
  for (size_t i = 0; i < total; i += 5) {
    ++hist[frame[i]];
    ++samples;
  }
  int top = 255;
  while (top > 0 && hist[top] == 0) --top;
  const int c = (samples - hist[top]) / 4;
  int q[3] = {};
  int level = 0;
  for (int k = 0; k < 3; ++k) {
    int reached = 0;
    while (level < 256) {
      reached += hist[level];
      ++level;
      if (reached >= c) break;
    }
    q[k] = level;
  }
  return Quartiles{q[0], q[1], q[2]};
}

}  // namespace tg::legacy
