// The local background of the prefilter: box mean and local median.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tg/analysis/prefilter.hpp"

namespace tg::analysis {
namespace {

constexpr int kLevels = kMedianLevels;
// Band bytes past a column's rows: never below any level.
constexpr uint8_t kBandPad = 255;
// A column's band slots, to a multiple of this.
constexpr int kBandGroup = 16;
// The rank moves by at most this many levels without a loop.
constexpr int kQuickReach = 3;
// Zero counts on either side of the levels, so the quick step reads no
// further checks.
constexpr int kCountPad = kQuickReach + 1;

// Pixels of a band column below the level. The count is an int on purpose:
// gcc 12 at -O3 turns a byte-wide sum of these comparisons (16 slots to a
// byte) into a sum of the comparison masks, so each pixel counted -1; the
// running count below the rank then went wrong and the rank search ran off
// its count array.
int BandBelow(const uint8_t* band, int stride, uint8_t level) {
  int n = 0;
  for (int i = 0; i < stride; ++i) n += band[i] < level;
  return n;
}

// The levels counted to reach a: the a-th smallest level + 1, at most 255.
uint8_t LevelsToReach(int level) { return uint8_t(std::min(level + 1, kLevels - 1)); }

constexpr uint8_t kNoCounts[kLevels] = {};

// counts += in - out over all levels (the three never overlap).
template <class Count>
void MoveCounts(Count* __restrict counts, const uint8_t* __restrict in, const uint8_t* __restrict out) {
  for (int v = 0; v < kLevels; ++v) counts[v] = Count(counts[v] + in[v] - out[v]);
}

// The rank search along one image row: the window's count of every level
// (bytes while the window holds at most 255 pixels, else 16 bits), moved by
// adding the entering column's counts and taking the leaving column's, and,
// as a sliding histogram does, the smallest level L whose cumulative count
// reaches a with the count of the window's pixels below L. That count moves
// by the band pixels below L of the two columns; L itself moves to the
// neighbouring levels without a branch (by up to kQuickReach levels either
// way) and by the plain walk beyond. Plain locals, so that the byte counts
// are not taken to alias them.
struct RankWindow {
  int radius, stride, a;
};

template <class Count>
void Walk(const Count* counts, int a, int& level, int& below) {
  while (below >= a) below -= counts[--level];
  while (below + counts[level] < a) below += counts[level++];
}

// The cumulative counts below L - 3 .. L + 3 give L's new place when it lies
// within reach; the walk finishes otherwise.
template <class Count>
void Step(const Count* counts, int a, int& level, int& below) {
  const int l = level;
  const int m1 = below - counts[l - 1], m2 = m1 - counts[l - 2], m3 = m2 - counts[l - 3];
  const int p1 = below + counts[l], p2 = p1 + counts[l + 1], p3 = p2 + counts[l + 2];
  const int down = (below >= a) + (m1 >= a) + (m2 >= a);
  const int up = (p1 < a) + (p2 < a) + (p3 < a);
  const int cumulative[2 * kQuickReach + 1] = {m3, m2, m1, below, p1, p2, p3};
  level = l - down + up;
  below = cumulative[kQuickReach - down + up];
  if (m3 >= a || p3 + counts[l + kQuickReach] < a) Walk(counts, a, level, below);
}

// counts (kLevels entries with kCountPad zeros on either side) is the
// caller's scratch.
template <class Count>
void MedianRow(const MedianColumns& m, int width, const RankWindow& k, Count* counts, uint8_t* out) {
  const int r = k.radius;
  std::memset(counts, 0, sizeof(Count) * kLevels);
  for (int c = 0; c <= 2 * r; ++c) MoveCounts(counts, m.fine[c], kNoCounts);
  int level = 0, below = 0;
  Walk(counts, k.a, level, below);
  out[r] = LevelsToReach(level);
  for (int x = r + 1; x < width - r; ++x) {
    MoveCounts(counts, m.fine[x + r], m.fine[x - r - 1]);
    const uint8_t* bandIn = m.band + size_t(x + r) * size_t(k.stride);
    const uint8_t* bandOut = m.band + size_t(x - r - 1) * size_t(k.stride);
    below += BandBelow(bandIn, k.stride, uint8_t(level)) - BandBelow(bandOut, k.stride, uint8_t(level));
    Step(counts, k.a, level, below);
    out[x] = LevelsToReach(level);
  }
}

// Column counts and band of rows 0 .. side - 1.
void StartColumns(MedianColumns& m, const uint8_t* image, int width, int side, int stride) {
  std::memset(m.fine, 0, sizeof m.fine[0] * size_t(width));
  std::memset(m.band, kBandPad, size_t(width) * size_t(stride));
  for (int y = 0; y < side; ++y) {
    const uint8_t* row = image + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      ++m.fine[x][row[x]];
      m.band[size_t(x) * size_t(stride) + size_t(y)] = row[x];
    }
  }
}

// Row `leaving` gives way to row `entering` (side rows further down), in the
// column counts and in the band slot both share.
void ReplaceRow(MedianColumns& m, const uint8_t* leaving, const uint8_t* entering, int width, int slot, int stride) {
  for (int x = 0; x < width; ++x) {
    --m.fine[x][leaving[x]];
    ++m.fine[x][entering[x]];
    m.band[size_t(x) * size_t(stride) + size_t(slot)] = entering[x];
  }
}

template <class Count>
void MedianRows(const uint8_t* image, int width, int height, int radius, int a, MedianColumns& columns,
                uint8_t* background) {
  const size_t w = size_t(width);
  const int side = 2 * radius + 1;
  const int stride = (side + kBandGroup - 1) / kBandGroup * kBandGroup;
  StartColumns(columns, image, width, side, stride);
  const RankWindow window{radius, stride, a};
  Count padded[kLevels + 2 * kCountPad] = {};
  for (int y = radius; y < height - radius; ++y) {
    if (y > radius) {
      const int entering = y + radius;
      ReplaceRow(columns, image + size_t(entering - side) * w, image + size_t(entering) * w, width, entering % side,
                 stride);
    }
    MedianRow(columns, width, window, padded + kCountPad, background + size_t(y) * w);
  }
}

}  // namespace

void Img_IntegralImage(const uint8_t* image, int width, int height, uint32_t* integral) {
  const size_t w = size_t(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image + size_t(y) * w;
    uint32_t* out = integral + size_t(y) * w;
    const uint32_t* above = y > 0 ? out - w : nullptr;
    uint32_t rowSum = 0;
    for (int x = 0; x < width; ++x) {
      rowSum += row[x];
      out[x] = rowSum + (above ? above[x] : 0);
    }
  }
}

void Img_BoxMean(const uint32_t* integral, int width, int height, uint8_t* background) {
  const size_t w = size_t(width);
  for (int y = kStretchBorder; y <= height - kStretchFarBorder; ++y) {
    const uint32_t* last = integral + size_t(y + kBoxAfter) * w;
    const uint32_t* before = integral + size_t(y - kBoxBefore - 1) * w;
    for (int x = kStretchBorder; x <= width - kStretchFarBorder; ++x) {
      const int x1 = x + kBoxAfter, x0 = x - kBoxBefore - 1;
      const uint32_t sum = last[x1] - last[x0] - before[x1] + before[x0];
      background[size_t(y) * w + x] = uint8_t(sum / kBoxArea);
    }
  }
}

void Img_LocalMedian(const uint8_t* image, int width, int height, int radius, float share, uint8_t* background,
                     MedianColumns& columns) {
  if (radius < 0 || radius > kMaxMedianRadius || width > kMaxImageWidth) return;
  if (width < 2 * radius + 1 || height < 2 * radius + 1) return;
  const int side = 2 * radius + 1;
  const int count = side * side;
  const int a = int(float(count) * share);
  if (a < 1 || a > count) {
    // No level is taken (a = 0), or the window never reaches a: all 256 are.
    const uint8_t v = a < 1 ? 0 : uint8_t(kLevels - 1);
    for (int y = radius; y < height - radius; ++y) {
      std::memset(background + size_t(y) * size_t(width) + radius, v, size_t(width - 2 * radius));
    }
    return;
  }
  if (count <= UINT8_MAX) {
    MedianRows<uint8_t>(image, width, height, radius, a, columns, background);
  } else {
    MedianRows<uint16_t>(image, width, height, radius, a, columns, background);
  }
}

}  // namespace tg::analysis
