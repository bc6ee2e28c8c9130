/*
 * Enhances an 8-bit fingerprint frame in place by way of a 12-bit working image held in
 * `st.enhance`. `Enhance_Frame` checks size, background size, mean brightness and histogram peak.
 * `Enhance_Expand` then maps each byte to 12 bits against the light and dark backgrounds.
 * `Enhance_EvenShading` measures contrast and level on a block grid, spreads the block values to
 * every pixel, finds the finger outline into `wk.mask` and lifts dimly shaded pixels. A tone class
 * from the 12-bit histogram picks smoothing, sharpening or ridge and background balancing.
 * `Enhance_ToneCurve` finally builds a 4096-entry table that maps the image back into the frame.
 */
#include "tg/legacy/enhance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tg/legacy/background.hpp"
#include "tg/legacy/ridges.hpp"

namespace tg::legacy {

namespace {

// Largest value of the 12-bit working scale.
constexpr int kMax12 = 4095;

int Clamp12(int v) { return std::clamp(v, 0, kMax12); }

// Horizontal 1-2-1 filter read from a copy of the row, so each output uses original neighbours.
// The two end pixels average with their one neighbour. For example, the row 10, 20, 40 becomes 15,
// 22, 30. A row of width 1 is left unchanged.
void SmoothRows(int16_t* img, int w, int h) {
  std::vector<int16_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    int16_t* r = img + size_t(y) * w;
    std::memcpy(row.data(), r, size_t(w) * sizeof(int16_t));
    if (w < 2) continue;
    r[0] = int16_t((row[0] + row[1]) / 2);
    r[w - 1] = int16_t((row[size_t(w) - 2] + row[size_t(w) - 1]) / 2);
    for (int x = 1; x < w - 1; ++x) r[x] = int16_t((row[size_t(x) - 1] + 2 * row[size_t(x)] + row[size_t(x) + 1]) / 4);
  }
}

// Down each column over rows 1 .. h - 3 and columns 1 .. w - 3, from the values before the pass.
template <typename F>
void ColumnPass(int16_t* img, int w, int h, F f) {
  // Images under 4 pixels in either direction are untouched; row 0, column 0 and the last two rows
  // and columns are never written.
  if (w < 4 || h < 4) return;
  // `above` keeps the previous row as it was before the pass. `cur` copies the current row before
  // it is overwritten. `below` is still unwritten because rows go top-down.
  std::vector<int16_t> above(img, img + w), cur(static_cast<size_t>(w));
  for (int y = 1; y <= h - 3; ++y) {
    int16_t* r = img + size_t(y) * w;
    const int16_t* below = r + w;
    std::memcpy(cur.data(), r, size_t(w) * sizeof(int16_t));
    for (int x = 1; x <= w - 3; ++x) r[x] = int16_t(f(above[size_t(x)], cur[size_t(x)], below[x]));
    above.swap(cur);
  }
}

// Clamps an interpolated map value to a byte.
uint8_t HoleValue(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Fills the holes of a run of cells (stride apart) between the first and
// the last cell that meets the test, when enough of the span meets 120.
template <typename Test>
void FillSpan(uint8_t* c, int n, int stride, Test test) {
  // Indices of the first and last cells that pass the test; with none, the run is left as it is.
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (test(c[size_t(i) * stride])) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return;
  const int span = last - first;
  int strong = 0;
  for (int i = first; i <= last; ++i) strong += c[size_t(i) * stride] >= 120;
  // Spans of 2 or fewer, or too few cells at 120 or more, are kept. A span of 10, for example,
  // needs 10/5 + 2 = 4 strong cells.
  if (span <= 2 || strong < span / 5 + 2) return;
  // Every cell from first to last is overwritten with a straight line whose step is truncated.
  // From 120 to 145 over a span of 10 the step is 2, so the last cell becomes 140.
  const int v0 = c[size_t(first) * stride], step = (c[size_t(last) * stride] - v0) / span;
  for (int i = first; i <= last; ++i) c[size_t(i) * stride] = HoleValue(v0 + (i - first) * step);
}

// A three-cell mean along each row, then down each column. Both passes read a copy, so results do
// not feed into neighbours.
void SmoothMap(uint8_t* m, int cols, int rows) {
  std::vector<uint8_t> t(m, m + size_t(cols) * rows);
  for (int j = 0; j < rows; ++j) {
    const uint8_t* s = t.data() + size_t(j) * cols;
    uint8_t* d = m + size_t(j) * cols;
    // Rows narrower than 2 cells keep their values.
    if (cols < 2) continue;
    d[0] = uint8_t((s[0] + s[1]) / 2);
    d[cols - 1] = uint8_t((s[cols - 2] + s[cols - 1]) / 2);
    for (int i = 1; i < cols - 1; ++i) d[i] = uint8_t((s[i - 1] + s[i] + s[i + 1]) / 3);
  }
  // The column pass covers rows 1 .. rows - 3 and columns 1 .. cols - 3 of the row-smoothed map
  // only; other cells keep the row result.
  t.assign(m, m + size_t(cols) * rows);
  for (int j = 1; j <= rows - 3; ++j)
    for (int i = 1; i <= cols - 3; ++i)
      m[size_t(j) * cols + i] =
          uint8_t((t[size_t(j - 1) * cols + i] + t[size_t(j) * cols + i] + t[size_t(j + 1) * cols + i]) / 3);
}

// Maximum over an n x n window starting at cx - n/2, clipped to the image. It is 0 for an empty
// window, and negative pixels never lower it below 0.
int BlockMax(const int16_t* img, int w, int h, int cx, int cy, int n) {
  int m = 0;
  const int x0 = std::max(0, cx - n / 2), x1 = std::min(w, cx - n / 2 + n);
  const int y0 = std::max(0, cy - n / 2), y1 = std::min(h, cy - n / 2 + n);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) m = std::max<int>(m, img[size_t(y) * w + x]);
  return m;
}

}  // namespace

// Both sides must be at least 160. Through `ShadingGridOf` this keeps the block side t at 4 or
// more.
bool Enhance_Applies(int w, int h) { return w > 0 && h >= 160 && w >= 160; }

namespace {

// The contrast of a block over a 2 x 2 box-mean accessor.
template <typename Box>
int BlockContrastOf(Box box, int cx, int cy, int n) {
  // The sampling stride s is 1 up to half = 20 and half / 20 above it. A block of side 100, for
  // example, samples every 2 pixels. Samples stay s inside the block edge.
  const int half = n / 2, s = half > 20 ? half / 20 : 1;
  int64_t sum = 0;
  int samples = 0;
  for (int y = cy - half + s; y <= cy + half - s; y += s)
    for (int x = cx - half + s; x <= cx + half - s; x += s) {
      // Differences of box means across the two diagonals, 2s apart. The shift divides by 4 and
      // rounds negative values downward.
      const int g1 = (box(x - s, y - s) - box(x + s, y + s)) >> 2;
      const int g2 = (box(x + s, y - s) - box(x - s, y + s)) >> 2;
      sum += g1 * g1 + g2 * g2;
      ++samples;
    }
  if (samples == 0) return 0;
  // Mean squared gradient over 32, capped at 255. Blocks of side 0 or 1 take no sample and give 0.
  return int(std::min<int64_t>(255, sum / (int64_t(samples) * 32)));
}

// Quotient truncated toward zero from a reciprocal, corrected to the exact value.
inline int64_t DivTrunc(int64_t num, int64_t den, double inv) {
  int64_t q = int64_t(double(num) * inv);
  const int64_t r = num - q * den;
  if (num >= 0) {
    if (r < 0)
      --q;
    else if (r >= den)
      ++q;
  } else {
    if (r > 0)
      ++q;
    else if (r <= -den)
      --q;
  }
  return q;
}

}  // namespace

int Enhance_BlockContrast(const int16_t* img, int w, int h, int cx, int cy, int n) {
  // Coordinates are clamped so that x + 1 and y + 1 stay inside; the image must be at least 2 x 2.
  auto box = [&](int x, int y) {
    x = std::clamp(x, 0, w - 2), y = std::clamp(y, 0, h - 2);
    const int16_t* r = img + size_t(y) * w + x;
    return (r[0] + r[1] + r[w] + r[w + 1]) >> 2;
  };
  return BlockContrastOf(box, cx, cy, n);
}

namespace {

// The shading grid of blocks of side t: cols x rows block centres, one
// column more when the last centre falls on the edge (it repeats the one
// before).
struct ShadingGrid {
  // t is the block side, cols and rows count centres at t, 2t, ... below the image size, and mcols
  // is the row stride of both maps.
  int t = 0, cols = 0, rows = 0, mcols = 0;
  bool repeatLast = false;
};

ShadingGrid ShadingGridOf(int w, int h) {
  ShadingGrid g;
  // t is the largest multiple of 4 not above h / 40. For h = 400, t = 8; with w = 360 the centres
  // run from 8 to 352, so cols = 44. As 360 % 8 == 0, mcols = 45.
  g.t = 4 * ((h / 40) / 4);
  for (int x = g.t; x < w; x += g.t) ++g.cols;
  for (int y = g.t; y < h; y += g.t) ++g.rows;
  g.repeatLast = w % g.t == 0;
  g.mcols = g.cols + (g.repeatLast ? 1 : 0);
  return g;
}

// Each block's level (its maximum / 16) and contrast into the maps; the
// largest maximum of the low-contrast blocks and of the others.
void MeasureBlocks(EnhanceWork& wk, int w, int h, const ShadingGrid& g, int* maxLow, int* maxHigh) {
  wk.levelMap.assign(size_t(g.mcols) * g.rows, 0);
  wk.contrastMap.assign(size_t(g.mcols) * g.rows, 0);
  // 2 x 2 box means, once for every block.
  wk.scratch.resize(size_t(w) * h);
  for (int y = 0; y + 1 < h; ++y) {
    const int16_t* r = wk.image.data() + size_t(y) * w;
    int16_t* b = wk.scratch.data() + size_t(y) * w;
    for (int x = 0; x + 1 < w; ++x) b[x] = int16_t((r[x] + r[x + 1] + r[x + w] + r[x + w + 1]) >> 2);
  }
  const int16_t* boxes = wk.scratch.data();
  auto box = [&](int x, int y) { return int(boxes[size_t(std::clamp(y, 0, h - 2)) * w + std::clamp(x, 0, w - 2)]); };
  *maxLow = 0, *maxHigh = 0;
  for (int j = 0; j < g.rows; ++j)
    for (int i = 0; i < g.cols; ++i) {
      const int cx = (i + 1) * g.t, cy = (j + 1) * g.t;
      const int mx = BlockMax(wk.image.data(), w, h, cx, cy, g.t);
      const int c = BlockContrastOf(box, cx, cy, g.t);
      // Levels are block maxima brought to byte scale; contrasts are already 0..255.
      wk.levelMap[size_t(j) * g.mcols + i] = uint8_t(mx / 16);
      wk.contrastMap[size_t(j) * g.mcols + i] = uint8_t(c);
      // A contrast of exactly 120 counts here as low, while the map tests later in the file use
      // 120 as the lower bound of contrasted.
      int& highest = c < 121 ? *maxLow : *maxHigh;
      highest = std::max(highest, mx);
    }
  if (g.repeatLast)
    for (int j = 0; j < g.rows; ++j) {
      // The extra column copies the last measured column in each row.
      wk.levelMap[size_t(j) * g.mcols + g.cols] = wk.levelMap[size_t(j) * g.mcols + g.cols - 1];
      wk.contrastMap[size_t(j) * g.mcols + g.cols] = wk.contrastMap[size_t(j) * g.mcols + g.cols - 1];
    }
}

// The contrast map's holes filled along rows and columns and smoothed; the
// levels raised or lowered by the contrast, capped at cap, and smoothed.
void SmoothMaps(EnhanceWork& wk, const ShadingGrid& g, int cap) {
  uint8_t* cm = wk.contrastMap.data();
  // Gaps between contrasted cells are interpolated first along rows, then along columns, using the
  // stride `mcols`.
  for (int j = 0; j < g.rows; ++j) FillSpan(cm + size_t(j) * g.mcols, g.mcols, 1, [](int v) { return v >= 120; });
  for (int i = 0; i < g.mcols; ++i) FillSpan(cm + i, g.rows, g.mcols, [](int v) { return v >= 120; });
  SmoothMap(cm, g.mcols, g.rows);
  for (size_t k = 0; k < wk.levelMap.size(); ++k) {
    // Contrast above 120 raises the level by a sixteenth of the excess, and below it lowers it by
    // a thirty-second, truncated toward zero. Contrast 200 adds 5 and contrast 56 takes off 2.
    // `cap`, the highest block maximum / 16, bounds the result before smoothing.
    const int c = cm[k] - 120;
    const int v = wk.levelMap[k] + (c >= 0 ? c / 16 : c / 32);
    wk.levelMap[k] = uint8_t(std::min(std::clamp(v, 0, 255), cap));
  }
  SmoothMap(wk.levelMap.data(), g.mcols, g.rows);
}

// The valley level p of the smoothed levels (the highest of the contrasted
// blocks, else of the low-contrast ones) and the lift d of the pixels
// below it.
struct ShadingLift {
  int p = 0, d = 0;
};

// Counts and sums over the smoothed maps, with contrast 120 as the split.
ShadingLift LiftOf(const EnhanceWork& wk) {
  int lowCount = 0, lowSum = 0, lowMax = 0, otherMax = 0, allMax = 0;
  for (size_t k = 0; k < wk.levelMap.size(); ++k) {
    const int lv = wk.levelMap[k];
    allMax = std::max(allMax, lv);
    if (wk.contrastMap[k] < 120)
      ++lowCount, lowSum += lv, lowMax = std::max(lowMax, lv);
    else
      otherMax = std::max(otherMax, lv);
  }
  int p, lowMean;
  if (lowCount == 0) {
    // With no low-contrast block every low statistic becomes the overall maximum, so d is 128.
    p = lowMean = lowMax = allMax;
  } else {
    lowMean = lowSum / lowCount;
    p = otherMax ? otherMax : lowMax;
  }
  // d is 4 x (lowMax - lowMean) + 128, capped at 256. lowMax 40 and lowMean 30 give 160 / 4 + 128
  // = 168.
  return {p, std::min(256, (lowMax * 16 - lowMean * 16) / 4 + 128)};
}

}  // namespace

void Enhance_EvenShading(EnhanceWork& wk, int w, int h, int* valley) {
  const ShadingGrid g = ShadingGridOf(w, h);
  int maxLow = 0, maxHigh = 0;
  MeasureBlocks(wk, w, h, g, &maxLow, &maxHigh);
  SmoothMaps(wk, g, std::max(maxLow, maxHigh) / 16);
  const ShadingLift lift = LiftOf(wk);
  *valley = lift.p * 16;
  const size_t n = size_t(w) * h;
  wk.levelFull.resize(n);
  wk.contrastFull.resize(n);
  const int t = g.t;
  // Both maps are spread to one value per pixel with block side t; the mask and the lift below
  // read these full-size copies.
  Background_FromGrid(wk.levelMap.data(), g.mcols, g.rows, t, t, t, t, w, h, wk.levelFull.data());
  Background_FromGrid(wk.contrastMap.data(), g.mcols, g.rows, t, t, t, t, w, h, wk.contrastFull.data());
  int cmSum = 0;
  for (uint8_t v : wk.contrastMap) cmSum += v;
  // The mask threshold is the mean of the smoothed contrast map.
  const int threshold = wk.contrastMap.empty() ? 0 : cmSum / int(wk.contrastMap.size());
  Enhance_FindMask(wk.contrastFull.data(), w, h, threshold, wk.mask);
  for (size_t k = 0; k < n; ++k) {
    const int level = wk.levelFull[k];
    // Only pixels whose local level (byte scale) lies below p are lifted, by (p - level) x d / 16.
    // With p = 50, level 40 and d = 168 that adds 105, capped at 4095.
    if (level < lift.p) wk.image[k] = int16_t(std::min(kMax12, wk.image[k] + (((lift.p - level) * lift.d) >> 4)));
  }
}

namespace {

void ClearMask(FingerMask& m) {
  // `left` greater than `right` is the empty-row test, so every row starts empty when the width is
  // above 1.
  m.left.assign(static_cast<size_t>(m.height), m.width - 1);
  m.right.assign(static_cast<size_t>(m.height), 0);
}

bool RowEmpty(const FingerMask& m, int y) { return m.left[size_t(y)] > m.right[size_t(y)]; }

// Each row's leftmost and rightmost cell above th (two cells in from the
// edges); the number of such cells, the first and the last row with one.
int ScanRows(const uint8_t* c, int th, FingerMask& m, int* first, int* last) {
  const int w = m.width, h = m.height;
  int passed = 0;
  *first = -1, *last = -1;
  // Cells are tested strictly above th, two cells in from each edge. The mask must be cleared
  // first, since left and right only ever narrow toward found cells.
  for (int y = 2; y <= h - 3; ++y) {
    const uint8_t* r = c + size_t(y) * w;
    for (int x = 2; x <= w - 3; ++x)
      if (r[x] > th) {
        ++passed;
        m.left[size_t(y)] = std::min(m.left[size_t(y)], x);
        m.right[size_t(y)] = std::max(m.right[size_t(y)], x);
      }
    if (!RowEmpty(m, y)) {
      if (*first < 0) *first = y;
      *last = y;
    }
  }
  return passed;
}

// Empty rows inside take the line between their nearest filled neighbours;
// the end rows are averaged with the next row in, and every row widened to
// its neighbours'.
void CloseOutline(FingerMask& m, int first, int last) {
  for (int y = first + 1, prev = first; y <= last; ++y) {
    if (RowEmpty(m, y)) continue;
    for (int k = prev + 1; k < y; ++k) {
      // Integer interpolation truncated toward zero. With prev = 10 at left 40, y = 14 at left 60,
      // row 12 gets 40 + 20 x 2 / 4 = 50.
      m.left[size_t(k)] = m.left[size_t(prev)] + (m.left[size_t(y)] - m.left[size_t(prev)]) * (k - prev) / (y - prev);
      m.right[size_t(k)] =
          m.right[size_t(prev)] + (m.right[size_t(y)] - m.right[size_t(prev)]) * (k - prev) / (y - prev);
    }
    prev = y;
  }
  // The end rows are averaged only when the outline has at least two rows.
  if (last > first) {
    m.left[size_t(first)] = (m.left[size_t(first)] + m.left[size_t(first) + 1]) / 2;
    m.right[size_t(first)] = (m.right[size_t(first)] + m.right[size_t(first) + 1]) / 2;
    m.left[size_t(last)] = (m.left[size_t(last)] + m.left[size_t(last) - 1]) / 2;
    m.right[size_t(last)] = (m.right[size_t(last)] + m.right[size_t(last) - 1]) / 2;
  }
  // Copies keep the widening from using rows already widened. Neighbours are clamped to
  // first..last.
  const std::vector<int> l = m.left, r = m.right;
  for (int y = first; y <= last; ++y) {
    const int a = std::max(first, y - 1), b = std::min(last, y + 1);
    m.left[size_t(y)] = std::min({l[size_t(a)], l[size_t(y)], l[size_t(b)]});
    m.right[size_t(y)] = std::max({r[size_t(a)], r[size_t(y)], r[size_t(b)]});
  }
}

// Smoothing of the outline from the middle outwards, until the largest jump
// between rows e apart is small or stops shrinking; an empty row met on the
// way ends the mask there.
void SmoothOutline(FingerMask& m, int* first, int* last) {
  const int w = m.width, h = m.height;
  // e is the row distance for comparing edges, 1 per 50 rows of outline, at least 1; 300 rows give
  // e = 6.
  const int e = std::max(1, (*last - *first) / 50);
  // The large start keeps the shrink test from ending the first pass.
  int previousJump = 1 << 30;
  for (int pass = 0; pass < 9; ++pass) {
    int jump = 0;
    auto walk = [&](int from, int to, int dir) {
      // Rows change in place, so rows smoothed earlier in a walk feed the ones after. The upper
      // walk starts at mid, the lower at mid - 1.
      for (int y = from; y != to + dir; y += dir) {
        if (RowEmpty(m, y)) {
          // The empty row and every row beyond it toward the end are cleared, and that end of the
          // outline moves in.
          for (int k = y; k != to + dir; k += dir) m.left[size_t(k)] = w - 1, m.right[size_t(k)] = 0;
          if (dir > 0)
            *last = y - 1;
          else
            *first = y + 1;
          return;
        }
        // A neighbour outside the image or empty falls back to the row's own edge.
        auto nl = [&](int k) { return k < 0 || k >= h || RowEmpty(m, k) ? m.left[size_t(y)] : m.left[size_t(k)]; };
        auto nr = [&](int k) { return k < 0 || k >= h || RowEmpty(m, k) ? m.right[size_t(y)] : m.right[size_t(k)]; };
        // Edges move only outward, halfway toward the farther neighbour. Left 100 with neighbours
        // 90 and 110 becomes 95. `jump` collects the largest neighbour gap over both walks.
        const int lo = std::min(nl(y - e), nl(y + e)), hi = std::max(nr(y - e), nr(y + e));
        jump = std::max({jump, std::abs(nl(y - e) - nl(y + e)), std::abs(nr(y - e) - nr(y + e))});
        if (lo < m.left[size_t(y)]) m.left[size_t(y)] = (m.left[size_t(y)] + lo) / 2;
        if (hi > m.right[size_t(y)]) m.right[size_t(y)] = (m.right[size_t(y)] + hi) / 2;
      }
    };
    const int mid = (*first + *last) / 2;
    walk(mid, *last, 1);
    walk(mid - 1, *first, -1);
    // At most 9 passes; stop once the largest gap is 20 or less, or has shrunk by 5 or less since
    // the pass before.
    if (jump <= 20 || (pass > 0 && previousJump - jump <= 5)) break;
    previousJump = jump;
  }
}

}  // namespace

bool Enhance_FindMask(const uint8_t* c, int w, int h, int th, FingerMask& m) {
  // The mask is reset on every call, so a false return leaves it empty with first 0 and last -1.
  m.width = w, m.height = h;
  ClearMask(m);
  m.first = 0, m.last = -1, m.valid = false;
  if (th < 20 || h > kMaskRows) return false;
  int first = -1, last = -1;
  const int passed = ScanRows(c, th, m, &first, &last);
  // The outline must span at least a sixth of the height.
  if (first < 0 || last - first < h / 6) {
    ClearMask(m);
    return false;
  }
  CloseOutline(m, first, last);
  SmoothOutline(m, &first, &last);
  m.first = first, m.last = last;
  // More than 1000 cells must have passed the threshold, and trimming must have left at least one
  // row.
  m.valid = passed > 1000 && last >= first;
  return m.valid;
}

void Enhance_SmoothSharpen(int16_t* img, int w, int h, bool rowsToo) {
  if (rowsToo) SmoothRows(img, w, h);
  // Vertical sharpening v + (2v - a - b) / 2, clamped to 12 bits. For a = b = 100 and v = 120 this
  // gives 140.
  ColumnPass(img, w, h, [](int a, int v, int b) { return Clamp12((4 * v - a - b) / 2); });
}

ToneClass Enhance_Classify(const uint32_t hist[256], int darkMean) {
  const HistogramLevels lv = Histogram_Analyse(hist, darkMean);
  ToneClass tc;
  // A weak peak or a high level under 120 returns the default, invalid class.
  if (lv.peak < 30 || lv.high < 120) return tc;
  tc.valid = true;
  // A narrow, bright or peak-bound histogram is treated as not a finger, with a fixed black of 60.
  if (lv.high - lv.low <= 30 || lv.low >= 160 || lv.peak - lv.low < 30 || lv.peak > 250) {
    tc.black = 60;
    tc.white = (lv.high + lv.q3) / 2;
    tc.knee = (lv.high + 60) / 2;
    return tc;
  }
  tc.finger = true;
  int low = lv.low;
  // spread is q3 - q1 plus half of high - low, before rounding.
  tc.spread = (2 * lv.q3 + lv.high - 2 * lv.q1 - low) / 2;
  if (tc.spread >= 80) {
    tc.white = (lv.high + lv.q3) / 2;
  } else {
    tc.narrow = true;
    tc.white = lv.high - 2;
    // Narrow histograms push black down so white and black stay at least 80 apart. High 200 and
    // low 150 give black 120.
    if (lv.high - low < 80) low = lv.high - 80;
  }
  tc.black = low;
  const int m = (lv.high + low) / 2;
  // The knee lies halfway between the mid level m and the first of peak, q2, q1 or mean that lies
  // below the mean.
  if (lv.peak < lv.high && lv.peak < lv.mean)
    tc.knee = (lv.peak + m) / 2;
  else if (lv.q2 < lv.mean)
    tc.knee = (lv.q2 + m) / 2;
  else if (lv.q1 < lv.mean)
    tc.knee = (lv.q1 + m) / 2;
  else
    tc.knee = (lv.mean + m) / 2;
  return tc;
}

void Enhance_ToneCurve(const ToneClass& tc, bool classC, int margin, std::array<uint8_t, 4096>& curve) {
  // Every breakpoint is computed on the byte scale and scaled by 16 for the 4096-entry table.
  const int w = tc.white - margin;
  int black, kx, ky = 128;
  bool three = false;
  if (!tc.valid) {
    black = tc.black, kx = (w + tc.black) / 2;
  } else {
    const bool narrowFinger = tc.finger && tc.narrow;
    if (!classC) {
      black = 3 * tc.black / 4;
      kx = narrowFinger ? (w / 2 + 3 * tc.black / 4 + tc.knee) / 2 : (3 * tc.black / 4 + w) / 2;
    } else {
      black = tc.black;
      kx = tc.knee;
      ky = narrowFinger ? tc.spread / 2 + 64 : 128;
    }
    // kx is kept 10 inside the white end, then 10 above black; when the two are close, the black
    // rule wins.
    if (kx > w - 11) kx = w - 10;
    if (kx < black + 11) kx = black + 10;
    three = narrowFinger;
  }
  // The curve is 0 below b, rises linearly to ky at x, then to top at e, and is 255 beyond. For an
  // invalid class, x is the midpoint of black and white, scaled by 16.
  const int b = black * 16, e = w * 16, x = tc.valid ? kx * 16 : (w + tc.black) * 8;
  // With three segments, s lies halfway from e to 4096, and values ramp from 250 toward 255
  // between e and s.
  const int top = three ? 250 : 255, s = e + (4096 - e) / 2;
  for (int i = 0; i < 4096; ++i) {
    int v;
    if (i < b)
      v = 0;
    else if (i < x)
      v = x > b ? int(int64_t(ky) * (i - b) / (x - b)) : ky;
    else if (i < e)
      v = ky + int(int64_t(i - x) * (top - ky) / (e - x));
    else if (three && i < s)
      v = 250 + (i - e) * 5 / std::max(1, s - e);
    else
      v = 255;
    curve[size_t(i)] = uint8_t(std::clamp(v, 0, 255));
  }
}

bool Enhance_LiftDarkBackground(ImageStepsState& st, int w, int h, int valley) {
  EnhanceWork& wk = st.enhance;
  int16_t* img = wk.image.data();
  // Rows smoothed first.
  for (int y = 0; y < h; ++y) {
    int16_t* r = img + size_t(y) * w;
    int prev = r[0];
    for (int x = 1; x < w - 1; ++x) {
      const int cur = r[x];
      r[x] = int16_t((prev + 2 * cur + r[x + 1]) / 4);
      prev = cur;
    }
  }
  // n is the sampling block side; heights under 40 give up.
  const int n = h / 20, B8 = st.backgroundMean;
  if (n < 2) return false;
  const uint8_t* light = st.lightBackground.data();
  int smallest = -1, smallDelta = 0, largest = -1, largeDelta = 0;
  // A block counts when its light background lies below limit and its contrast is under 100. delta
  // is how far that background falls under the mean, in 12-bit units.
  auto visit = [&](int x, int y, int limit) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    const int lb = light[size_t(y) * w + x];
    if (lb >= limit) return;
    if (Enhance_BlockContrast(img, w, h, x, y, n) >= 100) return;
    const int delta = (B8 - lb) * 16;
    int mx = 0;
    for (int yy = std::max(0, y - n / 2); yy < std::min(h, y - n / 2 + n); ++yy)
      for (int xx = std::max(0, x - n / 2); xx < std::min(w, x - n / 2 + n); ++xx)
        mx = std::max<int>(mx, img[size_t(yy) * w + xx]);
    // `smallest` is the dimmest block maximum with its delta; `largest` is the brightest maximum
    // among blocks whose delta is below the current `smallDelta`.
    if (smallest < 0 || mx < smallest) smallest = mx, smallDelta = delta;
    if (delta < smallDelta && mx > largest) largest = mx, largeDelta = delta;
  };
  // Positions along the bottom use 80 % of the mean; the four columns near the side edges use 90
  // %.
  for (int x = n; x < w - n; x += n) visit(x, h - n, B8 * 8 / 10);
  for (int y = n; y < h - n; y += n)
    for (int x : {n, 2 * n, w - 2 * n, w - n}) visit(x, y, B8 * 9 / 10);
  if (largest < 0) return false;
  const int dv = largest - smallest, dd = smallDelta - largeDelta;
  // gain is 256 x min(1, dv / dd), else 64. dv 300 and dd 600 give 128.
  const int gain = dv > 0 && dd > 0 ? int(256 * std::min(1.0, double(dv) / dd)) : 64;
  const int m = std::min(largest, valley);
  std::vector<int16_t> above(img, img + w), cur(static_cast<size_t>(w));
  for (int y = 1; y < h - 1; ++y) {
    int16_t* r = img + size_t(y) * w;
    std::copy(r, r + w, cur.begin());
    for (int x = 1; x < w - 1; ++x) {
      const int lb = light[size_t(y) * w + x];
      // A pixel below the background mean gains gain x (B8 - lb) / 16; gain 128 and a gap of 20
      // add 160. The sum adds to a vertical three-row mean of original rows.
      const int b = lb > B8 ? 0 : (gain * (B8 - lb)) >> 4;
      int v = b + (above[size_t(x)] + cur[size_t(x)] + r[x + w]) / 3;
      // Values above m keep only half their excess: 3000 with m = 2000 becomes 2500. Border rows
      // and columns are not written.
      v = v >= m ? std::min(4095, v - (v - m) / 2) : std::max(0, v);
      r[x] = int16_t(v);
    }
    above.swap(cur);
  }
  return true;
}

void Enhance_Expand(ImageStepsState& st, const uint8_t* frame, int w, int h, int high, int* valley) {
  EnhanceWork& wk = st.enhance;
  // A missing dark mean is derived from the light background first.
  if (st.darkMean == 0) Background_DarkFromLight(st, w, h);
  const size_t n = size_t(w) * h;
  wk.image.resize(n);
  const int B = st.backgroundMean * 16, K = st.darkMean * 16, top = st.topLevel;
  const bool dark = st.darkBackground.size() >= n;
  const int hi = std::max(1, high);
  int scaled[256];
  // Frame bytes are scaled so that `high` maps to 16 x top. With top 240 and high 200, byte 100
  // becomes 1920.
  for (int i = 0; i < 256; ++i) scaled[i] = i * 16 * top / hi;
  double inv[4096];
  // Reciprocals for `DivTrunc`; only `inv[L - D]` with L > D is read, so index 0 is never used.
  for (int i = 1; i < 4096; ++i) inv[i] = 1.0 / i;
  for (size_t k = 0; k < n; ++k) {
    const int v = scaled[frame[k]];
    const int L = st.lightBackground[k] * 16, D = dark ? st.darkBackground[k] * 16 : 0;
    int r;
    // Above the light background a pixel becomes B plus half the excess, saturating at 4095. Below
    // the dark background it becomes K less half the shortfall, never under 0.
    if (v > L)
      r = (v - L) / 2 >= kMax12 - B ? kMax12 : B + (v - L) / 2;
    else if (v < D)
      r = K - std::min(K, (D - v) / 2);
    else if (L <= D)
      r = v + ((B - L) + (K - D)) / 2;
    else
      r = v + int(DivTrunc(int64_t(B - L) * (v - D) + int64_t(K - D) * (L - v), L - D, inv[L - D]));
    wk.image[k] = int16_t(Clamp12(r));
  }
  Enhance_EvenShading(wk, w, h, valley);
}

namespace {

void Histogram12(const EnhanceWork& wk, int w, int h, uint32_t hist[256], const uint8_t* light, int above) {
  std::fill(hist, hist + 256, 0u);
  // Only rows 20 .. h - 21 and every second column are counted. With `light`, only pixels whose
  // light background exceeds `above` are counted.
  for (int y = 20; y < h - 20; ++y)
    for (int x = 0; x < w; x += 2) {
      const size_t k = size_t(y) * w + x;
      if (light && light[k] <= above) continue;
      ++hist[std::clamp(wk.image[k] / 16, 0, 255)];
    }
}

}  // namespace

bool Enhance_Frame(ImageStepsState& st, uint8_t* frame, int w, int h, bool classC) {
  if (!Enhance_Applies(w, h)) return false;
  const size_t n = size_t(w) * h;
  if (st.lightBackground.size() < n) return false;
  uint32_t hist[256] = {};
  uint64_t sum = 0;
  // `hist` first counts the input frame and is reused for the 12-bit image.
  for (size_t k = 0; k < n; ++k) ++hist[frame[k]], sum += frame[k];
  // A frame with mean below 40, or a histogram peak below 128, is returned unchanged.
  if (sum / n < 40) return false;
  const HistogramLevels lv = Histogram_Analyse(hist, st.darkMean);
  if (lv.peak < 128) return false;
  EnhanceWork& wk = st.enhance;
  int valley = 0;
  Enhance_Expand(st, frame, w, h, lv.high, &valley);
  Histogram12(wk, w, h, hist, nullptr, 0);
  ToneClass tc = Enhance_Classify(hist, st.darkMean);
  if (tc.valid) {
    if (!tc.finger || !tc.narrow) {
      SmoothRows(wk.image.data(), w, h);
      ColumnPass(wk.image.data(), w, h, [](int a, int v, int b) { return (a + 2 * v + b) / 4; });
      Enhance_SmoothSharpen(wk.image.data(), w, h);
    } else {
      Enhance_BalanceRidges(wk, w, h, valley);
      // Only when the background lift succeeds is the class recomputed from pixels on bright
      // background, followed by column sharpening alone.
      if (Enhance_LiftDarkBackground(st, w, h, valley)) {
        Histogram12(wk, w, h, hist, st.lightBackground.data(), st.backgroundMean);
        tc = Enhance_Classify(hist, st.darkMean);
        Enhance_SmoothSharpen(wk.image.data(), w, h, false);
      }
    }
  }
  // An invalid class still yields a curve, built from its black and white.
  Enhance_ToneCurve(tc, classC, 10, wk.tone);
  // Each pixel is clamped to 12 bits and mapped through the tone table back into the frame.
  for (size_t k = 0; k < n; ++k) frame[k] = wk.tone[size_t(Clamp12(wk.image[k]))];
  return true;
}

}  // namespace tg::legacy
