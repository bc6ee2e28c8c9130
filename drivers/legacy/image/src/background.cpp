/*
 * Builds and applies the background and contrast steps of the image chain, all working on one
 * ImageStepsState. Background_FromFrame takes an empty-platen frame, averages it into blocks and
 * interpolates those block means back to full size as the light background. Background_Subtract
 * then flattens each frame against that light model and a dark model, either derived from the
 * light one through the gain grid or a stored one. Contrast_BuildTables turns the white estimate
 * and the contrast level into the normal and preview tables. Contrast_Apply measures each frame's
 * histogram, adapts those tables or the knee, and maps the frame through them.
 */
#include "tg/legacy/background.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tg/legacy/measure.hpp"

namespace tg::legacy {

// The histogram's levels: peak is the first most frequent level; high is where the top 0.4 % of
// pixels begins; low is the first level past the dark mean that has at least 0.2 % of pixels below
// it. Mean and quartiles are taken over [low, high - 10). For n = 100000, tail = 400 and least =
// 200.
HistogramLevels Histogram_Analyse(const uint32_t hist[256], int darkMean) {
  HistogramLevels r;
  uint64_t n = 0;
  for (int i = 0; i < 256; ++i) {
    n += hist[i];
    if (hist[i] > hist[r.peak]) r.peak = i;
  }
  // With fewer than 250 pixels the tail is 0, so high becomes 255 at once.
  const uint64_t tail = 4 * n / 1000, least = n / 500;
  uint64_t above = 0;
  for (int level = 255; level >= 0; --level) {
    above += hist[level];
    if (above >= tail) {
      r.high = level;
      break;
    }
  }
  int low = std::clamp(darkMean + 5, 0, 255);
  uint64_t passed = 0;
  while (low < r.high && passed < least) passed += hist[low++];
  // Past the first 0.2 %, low keeps walking over levels no more frequent than the one just before
  // where that walk stopped, so it lands on the rising flank.
  if (low > 0) {
    const uint32_t before = hist[low - 1];
    while (low < r.high && hist[low] <= before) ++low;
  }
  r.low = low;
  const int end = r.high - 10;
  uint64_t count = 0, weighted = 0;
  for (int i = low; i < end; ++i) count += hist[i], weighted += uint64_t(hist[i]) * i;
  r.mean = count ? int(weighted / count) : (r.high + r.low) / 2;
  const uint64_t quarter = count / 4;
  int q[3] = {low, low, low};
  uint64_t reached = 0;
  int level = low;
  for (int k = 0; k < 3; ++k) {
    while (level < end && reached < quarter * (k + 1)) reached += hist[level++];
    q[k] = level;  // one past the level that completed the quarter
  }
  r.q1 = q[0], r.q2 = q[1], r.q3 = q[2];
  // Too few pixels in the range for reliable quartiles: the three are set two levels apart,
  // starting at the third.
  if (quarter < least) {
    r.q1 = r.q3;
    r.q2 = r.q3 + 2;
    r.q3 += 4;
  }
  return r;
}

// Linear table from black (0) to white (255). Black is clamped to 0..100 and white to 150..255.
// Example: black 30, white 230 gives table[43] = 13 * 255 / 200 = 16, and the toe then sets 41 and
// 42 to 12 and 14.
void Contrast_Stretch(uint8_t table[256], int black, int white) {
  const int b = std::clamp(black, 0, 100), w = std::clamp(white, 150, 255);
  for (int i = 0; i < 256; ++i) table[i] = i < b ? 0 : i >= w ? 255 : uint8_t((i - b) * 255 / (w - b));
  if (w - b < 255 && b + 13 < 256) {
    // A steep slope starts with a gentle toe so that noise just above black is not amplified.
    const int e13 = table[b + 13];
    for (int k = 0; k <= 10; ++k) table[b + k] = uint8_t(k);
    table[b + 11] = uint8_t((2 * 10 + e13) / 3);
    table[b + 12] = uint8_t((10 + 2 * e13) / 3);
  }
}

// Piecewise linear table through (b, 0), (x, y) and (w, 255). A degenerate segment jumps straight
// to its end value.
void Contrast_Knee(uint8_t table[256], int b, int w, int x, int y) {
  for (int i = 0; i < 256; ++i) {
    int v;
    if (i < b)
      v = 0;
    else if (i < x)
      v = x > b ? (i - b) * y / (x - b) : y;
    else if (i < w)
      v = w > x ? y + (i - x) * (255 - y) / (w - x) : 255;
    else
      v = 255;
    table[i] = uint8_t(std::clamp(v, 0, 255));
  }
}

// Node (column, row) of the gain grid; both indices are clamped, so nodes past the edge repeat the
// edge. Away from the fixed first four nodes the gain is 2420 + 110 * (dc² + dr²). At dc = dr = 1
// that is 2640.
int GainGrid_Node(int column, int row) {
  // Gains x 1000 of the dark background against the light one: about 2.53 in
  // the upper left, 2.42 in the middle, rising to 2.64 in the corners.
  static constexpr int kFirst[4] = {2530, 2513, 2475, 2452};
  const int c = std::clamp(column, 0, kGainGridColumns - 1), r = std::clamp(row, 0, kGainGridRows - 1);
  if (r == 0 && c < 4) return kFirst[c];
  const double dc = (c - 15.5) / 15.5, dr = (r - 7.5) / 7.5;
  return 2420 + int(std::lround(110 * (dc * dc + dr * dr)));
}

// Returns 1 when the frame looks like an empty platen. The top and bottom ten rows must be at
// least a third of the exposure target (63 for a target of 190). At most one central row's width
// of pixels may be darker than that border minus 10. The overall brightness must lie within 20 of
// the target.
int Background_IsEmptyPlaten(const ImageStepsState& st, const uint8_t* frame, int w, int h) {
  if (w < 10 || h < 20) return 0;
  uint64_t sum = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < w; ++x) sum += frame[size_t(y) * w + x] + frame[size_t(h - 1 - y) * w + x];
  const int border = uint8_t(sum / (20 * uint64_t(w)));
  if (border < st.exposureTarget / 3) return 0;
  const int x0 = w / 10, x1 = w - w / 10, y0 = h / 10, y1 = h - h / 10;
  int dark = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) dark += frame[size_t(y) * w + x] < border - 10;
  if (dark > x1 - x0) return 0;
  return std::abs(Measure_BrightnessLevel(frame, w, h) - st.exposureTarget) <= 20;
}

// Means of cols x rows blocks. Origins step by a pitch in hundredths of a pixel, so the remainder
// of w / b is spread between blocks. Example: w = 300, b = 16 gives 18 columns, pitch 16.66 and
// origins 0, 16, 33 ... 283. Each mean is rounded.
std::vector<uint8_t> Background_BlockMeans(const uint8_t* frame, int w, int h, int b) {
  const int cols = b > 0 ? w / b : 0, rows = b > 0 ? h / b : 0;
  std::vector<uint8_t> means(size_t(std::max(cols, 0)) * size_t(std::max(rows, 0)));
  if (cols < 1 || rows < 1) return means;
  const int px = w * 100 / cols, py = h * 100 / rows, bw = px / 100, bh = py / 100;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const int x0 = i * px / 100, y0 = j * py / 100;
      uint64_t sum = 0;
      for (int y = y0; y < y0 + bh; ++y)
        for (int x = x0; x < x0 + bw; ++x) sum += frame[size_t(y) * w + x];
      const uint64_t n = uint64_t(bw) * bh;
      means[size_t(j) * cols + i] = uint8_t((sum + n / 2) / n);
    }
  return means;
}

// The level just below the brightest 0.5 % of blocks. It returns 255 for fewer than 200 blocks and
// 0 when levels 2 to 255 never reach the share.
int Background_TopLevel(const uint8_t* blocks, int count) {
  const int need = count / 200;
  if (need == 0) return 255;
  int hist[256] = {};
  for (int i = 0; i < count; ++i) ++hist[blocks[i]];
  int above = 0;
  for (int level = 255; level > 1; --level) {
    above += hist[level];
    if (above >= need) return level - 1;
  }
  return 0;
}

namespace {

// Bilinear interpolation of node values (thousandths of a level) between
// node centres cx[i], cy[j]; outside the first and last column the line of
// the two nearest nodes goes on (with its end node clamped at 0); rows above
// the first and below the last centre copy the nearest filled row.
void Interpolate(const std::vector<int64_t>& nodes, const std::vector<int>& cx, const std::vector<int>& cy, int w,
                 int h, bool round, uint8_t* out) {
  const int cols = int(cx.size()), rows = int(cy.size());
  // Extend every node row by a virtual node on each side.
  std::vector<int> xs(size_t(cols) + 2);
  std::vector<int64_t> ext(size_t(cols + 2) * rows);
  for (int i = 0; i < cols; ++i) xs[size_t(i) + 1] = cx[size_t(i)];
  // With a single column, the virtual nodes sit one pixel left of the frame and at its right edge.
  const int pitchL = cols > 1 ? cx[1] - cx[0] : std::max(1, cx[0] + 1);
  const int pitchR = cols > 1 ? cx[size_t(cols) - 1] - cx[size_t(cols) - 2] : std::max(1, w - cx[0]);
  xs[0] = cx[0] - pitchL;
  xs[size_t(cols) + 1] = cx[size_t(cols) - 1] + pitchR;
  for (int j = 0; j < rows; ++j) {
    const int64_t* src = &nodes[size_t(j) * cols];
    int64_t* dst = &ext[size_t(j) * (cols + 2)];
    for (int i = 0; i < cols; ++i) dst[i + 1] = src[i];
    // Virtual nodes continue the slope of the two edge nodes but never go below 0.
    dst[0] = cols > 1 ? std::max<int64_t>(0, 2 * src[0] - src[1]) : src[0];
    dst[cols + 1] = cols > 1 ? std::max<int64_t>(0, 2 * src[cols - 1] - src[cols - 2]) : src[cols - 1];
  }
  std::vector<int64_t> rowv(size_t(cols) + 2);
  const int yFirst = std::clamp(cy[0], 0, h - 1), yLast = std::clamp(cy[size_t(rows) - 1], 0, h - 1);
  for (int y = yFirst, j = 0; y <= yLast; ++y) {
    while (j + 1 < rows - 1 && y > cy[size_t(j) + 1]) ++j;
    int64_t py = 1, dy = 0;
    const int64_t* a = &ext[size_t(j) * (cols + 2)];
    const int64_t* b = a;
    if (rows > 1) {
      py = cy[size_t(j) + 1] - cy[size_t(j)];
      dy = y - cy[size_t(j)];
      b = a + cols + 2;
    }
    for (int i = 0; i < cols + 2; ++i) rowv[size_t(i)] = a[i] * (py - dy) + b[i] * dy;
    uint8_t* o = out + size_t(y) * w;
    // Segment s runs from the node at xs[s] to the node at xs[s + 1]; the
    // first and the last segment reach the frame's edges.
    for (int s = 0, x = 0; s <= cols && x < w; ++s) {
      const int end = s == cols ? w - 1 : std::min(w - 1, xs[size_t(s) + 1]);
      const int64_t px = xs[size_t(s) + 1] - xs[size_t(s)];
      const int64_t d = px * py * 1000;
      const double inv = 1.0 / double(d);
      const int64_t a = rowv[size_t(s)], step = rowv[size_t(s) + 1] - a;
      for (; x <= end; ++x) {
        // Clamping dx holds the end values left of xs[0] (FromGrid may start its grid inside the
        // frame) and right of the virtual right node. Example: levels 100 and 120 at x = 8 and 24
        // give 105 at x = 12.
        const int64_t dx = std::clamp<int64_t>(x - xs[size_t(s)], 0, px);
        int64_t num = a * px + step * dx;
        if (round) num += d / 2;
        // num >= 0: the quotient from the reciprocal, corrected to the exact floor.
        int64_t v = int64_t(double(num) * inv);
        if (v * d > num) --v;
        if ((v + 1) * d <= num) ++v;
        o[x] = uint8_t(std::clamp<int64_t>(v, 0, 255));
      }
    }
  }
  for (int y = 0; y < yFirst; ++y) std::memcpy(out + size_t(y) * w, out + size_t(yFirst) * w, size_t(w));
  for (int y = yLast + 1; y < h; ++y) std::memcpy(out + size_t(y) * w, out + size_t(yLast) * w, size_t(w));
}

}  // namespace

// Smooth image from a grid whose node centres are given explicitly (x0 + i * pitchX, y0 + j *
// pitchY); the values are truncated, not rounded.
void Background_FromGrid(const uint8_t* blocks, int cols, int rows, int x0, int y0, int pitchX, int pitchY, int w,
                         int h, uint8_t* out) {
  if (cols < 1 || rows < 1 || w < 1 || h < 1) return;
  std::vector<int> cx(static_cast<size_t>(cols)), cy(static_cast<size_t>(rows));
  for (int i = 0; i < cols; ++i) cx[size_t(i)] = x0 + i * pitchX;
  for (int j = 0; j < rows; ++j) cy[size_t(j)] = y0 + j * pitchY;
  std::vector<int64_t> nodes(size_t(cols) * rows);
  for (size_t k = 0; k < nodes.size(); ++k) nodes[k] = int64_t(blocks[k]) * 1000;
  Interpolate(nodes, cx, cy, w, h, false, out);
}

// Smooth image of block means, with node centres in the middle of each block pitch. meanOut
// receives the truncated mean of the blocks and topLevelOut their top level. firstRowFlag replaces
// the first node row by the second. A ramp adds ramp * j / rows levels to node row j; with ramp 10
// and 20 rows that is half a level per row. A ramp also switches on rounding.
void Background_FromBlocks(const uint8_t* blocks, int w, int h, int block, int ramp, bool firstRowFlag, uint8_t* out,
                           int* meanOut, int* topLevelOut) {
  const int cols = block > 0 ? w / block : 0, rows = block > 0 ? h / block : 0;
  if (cols < 1 || rows < 1) return;
  const size_t count = size_t(cols) * rows;
  uint64_t sum = 0;
  for (size_t k = 0; k < count; ++k) sum += blocks[k];
  if (meanOut) *meanOut = int(sum / count);
  if (topLevelOut) *topLevelOut = Background_TopLevel(blocks, int(count));
  const int px = w * 100 / cols, py = h * 100 / rows;
  std::vector<int> cx(static_cast<size_t>(cols)), cy(static_cast<size_t>(rows));
  for (int i = 0; i < cols; ++i) cx[size_t(i)] = (i * px + px / 2) / 100;
  for (int j = 0; j < rows; ++j) cy[size_t(j)] = (j * py + py / 2) / 100;
  std::vector<int64_t> nodes(count);
  for (int j = 0; j < rows; ++j) {
    const int src = firstRowFlag && j == 0 && rows > 1 ? 1 : j;
    const int64_t add = ramp ? int64_t(j) * (int64_t(ramp) * 1000 / rows) : 0;
    for (int i = 0; i < cols; ++i) nodes[size_t(j) * cols + i] = int64_t(blocks[size_t(src) * cols + i]) * 1000 + add;
  }
  Interpolate(nodes, cx, cy, w, h, ramp != 0, out);
}

// The block side is 32 above 1500 columns, else 8 below 401000 pixels, else 16. For example 500 x
// 800 gives 8 and 640 x 640 gives 16.
int Background_BlockFor(int w, int h) { return w > 1500 ? 32 : int64_t(w) * h < 401000 ? 8 : 16; }

// Replaces frame in place by its smoothed background and keeps that as the light model. A frame
// smaller than one block changes nothing.
void Background_FromFrame(ImageStepsState& st, uint8_t* frame, int w, int h) {
  const int b = Background_BlockFor(w, h);
  const std::vector<uint8_t> means = Background_BlockMeans(frame, w, h, b);
  if (means.empty()) return;
  Background_FromBlocks(means.data(), w, h, b, 0, false, frame, &st.backgroundMean, &st.topLevel);
  st.lightBackground.assign(frame, frame + size_t(w) * h);
  // Resetting darkMean makes Background_Subtract derive a new dark model from this light one on
  // Ostrin-line scanners.
  st.darkMean = 0;  // the dark background belonged to the old model
  st.backgroundTaken = true;
  st.compensationOn = true;
}

namespace {

// Maximum over the (2r + 1) square around every pixel, clipped to the frame.
void LocalMax(const uint8_t* in, uint8_t* out, int w, int h, int r) {
  // Separable: row maxima first, then column maxima of those. Work grows with w * h * r.
  std::vector<uint8_t> rows(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = in + size_t(y) * w;
      rows[size_t(y) * w + x] = *std::max_element(p + std::max(0, x - r), p + std::min(w, x + r + 1));
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      for (int yy = std::max(0, y - r); yy < std::min(h, y + r + 1); ++yy) m = std::max(m, rows[size_t(yy) * w + x]);
      out[size_t(y) * w + x] = m;
    }
}

// Maximum of a square, with its bounds clamped to stay two pixels inside the frame.
int SquareMax(const uint8_t* f, int w, int h, int cx, int cy, int half) {
  const int x0 = std::clamp(cx - half, 2, w - 3), x1 = std::clamp(cx + half, 2, w - 3);
  const int y0 = std::clamp(cy - half, 2, h - 3), y1 = std::clamp(cy + half, 2, h - 3);
  int m = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) m = std::max<int>(m, f[size_t(y) * w + x]);
  return m;
}

}  // namespace

// Models the background of a frame that has a finger on it. The model is the local maximum over
// radius m, raised to at least a parabola from o (the central maximum, at least 200) down to half
// the mean of the corner maxima at the corners. It is then smoothed through blocks of 2m. Returns
// the mean of the blocks, or 0 for a frame under 4m per side, in which case out is untouched.
int Background_Synthetic(const uint8_t* frame, uint8_t* out, int w, int h, int m) {
  if (w < 4 * m || h < 4 * m || m < 1) return 0;
  const int o = std::max(200, SquareMax(frame, w, h, w / 2, h / 2, 3 * m));
  const int tl = SquareMax(frame, w, h, m, m, 2 * m), tr = SquareMax(frame, w, h, w - 1 - m, m, 2 * m);
  const int bl = SquareMax(frame, w, h, m, h - 1 - m, 2 * m), br = SquareMax(frame, w, h, w - 1 - m, h - 1 - m, 2 * m);
  const int midX = w / 2, midY = h / 2;
  const double r2 = double(midY) * midY + double(midX) * midX;
  // Example: o = 220 and both top corners 160 give top = 80 - 220 = -140, so the parabola reaches
  // 80 at the corners.
  const int top = (tl + tr) / 4 - o, bottom = (bl + br) / 4 - o;
  const double kTop = top / r2, kBottom = bottom / r2;
  std::vector<uint8_t> model(size_t(w) * size_t(h));
  LocalMax(frame, model.data(), w, h, m);
  for (int y = 0; y < h; ++y) {
    // The upper third of the frame curves towards the top corners; the rest curves towards the
    // bottom ones.
    const double k = y < h / 3 ? kTop : kBottom;
    for (int x = 0; x < w; ++x) {
      const double dx = x - midX, dy = y - midY;
      const int parabola = int(std::clamp(o + k * (dx * dx + dy * dy), 0.0, 255.0));
      uint8_t& v = model[size_t(y) * w + x];
      v = uint8_t(std::max<int>(v, parabola));
    }
  }
  const std::vector<uint8_t> means = Background_BlockMeans(model.data(), w, h, 2 * m);
  int mean = 0;
  Background_FromBlocks(means.data(), w, h, 2 * m, 0, false, out, &mean, nullptr);
  return mean;
}

// Pixels outside the band [4c, w - 4c - 1] x [c, h - 4c - 1] keep their input. Inside it, each
// pixel becomes the level at which the window count, taken upward from its mean minus 10, reaches
// half the window area. For c = 2 the window has 25 pixels and the target is 12.
void Background_LocalMedian(const uint8_t* in, uint8_t* out, int w, int h, int c) {
  const size_t n = size_t(w) * size_t(h);
  if (out != in) std::memcpy(out, in, n);
  if (c < 1) return;
  const int side = 2 * c + 1, area = side * side;
  // The source copy lets out and in be the same buffer.
  const std::vector<uint8_t> src(in, in + n);
  for (int y = c; y <= h - 4 * c - 1 && y + c < h; ++y) {
    // A histogram of the window, slid along the row.
    int hist[256] = {};
    int sum = 0;
    const int x0 = 4 * c, x1 = std::min(w - 4 * c - 1, w - c - 1);
    if (x0 > x1) break;
    for (int yy = y - c; yy <= y + c; ++yy)
      for (int xx = x0 - c; xx <= x0 + c; ++xx) ++hist[src[size_t(yy) * w + xx]], sum += src[size_t(yy) * w + xx];
    for (int x = x0; x <= x1; ++x) {
      if (x > x0)
        for (int yy = y - c; yy <= y + c; ++yy) {
          const uint8_t gone = src[size_t(yy) * w + x - c - 1], come = src[size_t(yy) * w + x + c];
          --hist[gone], sum -= gone, ++hist[come], sum += come;
        }
      int level = std::max(0, sum / area - 10), reached = 0;
      // When fewer than half of the window lie at or above the start level
      // (a window across a sharp step), half of those that do is the target,
      // so that the level does not run off to 255.
      int atOrAbove = 0;
      for (int v = level; v < 256; ++v) atOrAbove += hist[v];
      const int target = atOrAbove >= area / 2 ? area / 2 : (atOrAbove + 1) / 2;
      for (; level < 255; ++level) {
        reached += hist[level];
        if (reached >= target) break;
      }
      out[size_t(y) * w + x] = uint8_t(level);
    }
  }
}

// Dark model = light model * 1000 / gain, interpolated bilinearly between grid nodes. Example:
// light 200 with gain 2420 gives 82. Without a light model of w x h it does nothing.
void Background_DarkFromLight(ImageStepsState& st, int w, int h) {
  const size_t n = size_t(w) * size_t(h);
  if (st.lightBackground.size() < n || n == 0) return;
  st.darkBackground.resize(n);
  // Column weights of the gain grid, at (x / 48 - 0.5) with edge nodes repeated.
  std::vector<int> c0(static_cast<size_t>(w));
  std::vector<float> fx(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    const float g = std::max(0.0f, float(x) / kGainGridPitch - 0.5f);
    c0[size_t(x)] = int(g);
    fx[size_t(x)] = g - float(int(g));
  }
  uint64_t sum = 0;
  for (int y = 0; y < h; ++y) {
    const float g = std::max(0.0f, float(y) / kGainGridPitch - 0.5f);
    const int r0 = int(g);
    const float fy = g - float(r0);
    const uint8_t* light = st.lightBackground.data() + size_t(y) * w;
    uint8_t* dark = st.darkBackground.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const int c = c0[size_t(x)];
      const float top =
          float(GainGrid_Node(c, r0)) * (1 - fx[size_t(x)]) + float(GainGrid_Node(c + 1, r0)) * fx[size_t(x)];
      const float bottom =
          float(GainGrid_Node(c, r0 + 1)) * (1 - fx[size_t(x)]) + float(GainGrid_Node(c + 1, r0 + 1)) * fx[size_t(x)];
      const float gain = top * (1 - fy) + bottom * fy;
      dark[x] = uint8_t(std::min(255.0f, float(light[x]) * 1000 / gain));
      sum += dark[x];
    }
  }
  // An all-zero result leaves darkMean 0, which the other steps read as no dark background.
  st.darkMean = int(sum / n);
}

void Background_Subtract(ImageStepsState& st, uint8_t* frame, int kind, int w, int h) {
  const int fw = st.scanner.sensorWidth, fh = st.scanner.sensorHeight;
  const size_t fn = size_t(fw) * size_t(fh);
  const ScannerClasses cls = Image_Classes(st.scanner);
  const bool full = kind == kFrameFull;
  bool useDark;
  // Ostrin-line scanners derive the dark model when it is missing. Others use a stored dark model
  // only on full frames and otherwise a zero one, which disables the dark branch.
  if (cls.ostrinLine) {
    if (st.darkMean == 0) Background_DarkFromLight(st, fw, fh);
    useDark = st.darkMean != 0;
  } else if (full) {
    useDark = st.darkMean != 0;
    if (!useDark) st.darkBackground.assign(fn, 0);
  } else {
    useDark = false;
    st.darkMean = 0;
  }
  if (useDark && st.darkBackground.size() < fn) useDark = false;
  // Model pixels per frame pixel: preview 2 x 2, quarter 4 x 4, full height 2 across and 1 down.
  const int sx = kind == kFramePreview ? 2 : kind == kFrameQuarter ? 4 : kind == kFrameFullHeight ? 2 : 1;
  const int sy = kind == kFramePreview ? 2 : kind == kFrameQuarter ? 4 : 1;
  if (size_t((h - 1) * sy) * fw + size_t((w - 1) * sx) >= fn) return;  // frame larger than the model
  const int bm = st.backgroundMean, dm = useDark ? st.darkMean : 0;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame + size_t(y) * w;
    const size_t base = size_t(y * sy) * fw;
    for (int x = 0; x < w; ++x) {
      const size_t k = base + size_t(x) * sx;
      // Values at or above the light background are shifted so that L lands on the background
      // mean. Values below D are scaled so that D lands on the dark mean. Values in between blend
      // the two shifts by their position between D and L.
      const int v = row[x], L = st.lightBackground[k], D = useDark ? st.darkBackground[k] : 0;
      int r;
      if (full) {
        if (v >= L)
          r = v + bm - L;
        else if (v < D)
          r = v + (dm - D) * v / D;
        else
          r = v + ((bm - L) * (v - D) + (dm - D) * (L - v)) / (L - D);
      } else {
        if (v > L - 10) {
          r = v - L + bm;
        } else if (v < D) {
          r = v + (dm - D) * v * 10 / (9 * D + 1);
        } else {
          const int f = v - D;
          int g = L - v;
          // Ostrin-line pixels nearer L than D have their weight towards D shrunk sharply, so the
          // light shift dominates.
          if (cls.ostrinLine && g < f) g = g / (f - g);
          r = v + ((dm - D) * g + (bm - L) * f) / (f + g);
        }
      }
      row[x] = uint8_t(std::clamp(r, 0, 255));
    }
  }
}

// Records the contrast level even without a background. The tables are only rebuilt once a
// background was taken.
void Contrast_BuildTables(ImageStepsState& st, int a) {
  st.contrastLevel = a;
  if (!st.backgroundTaken) return;
  const ScannerClasses cls = Image_Classes(st.scanner);
  const int et = st.scanner.elementType;
  int& w = st.whiteEstimate;
  if (!cls.ostrinLine) {
    // An unset or too-low estimate starts from the background mean, or on the Ostrin line from the
    // exposure target when it is above 150.
    if (w <= 127) w = st.backgroundMean;
  } else if (w <= 149) {
    w = st.exposureTarget > 150 ? st.exposureTarget : st.backgroundMean;
  }
  const int whiteLevel = std::max(1, st.whiteLevel);
  // Example: estimate 200, white level 255, a = 0 on another line gives white 200 and black 18.
  // The normal table then runs from 18 to 200 and the preview table from 3 to 170.
  const int white = std::min(250, w * 255 / whiteLevel - (cls.ostrinLine ? 20 : 0) + 5 * a);
  int black;
  if (!cls.largeSensor || st.scanner.type11Flag)
    black = (a + 2) * 9;
  else if (cls.kneeContrast)
    black = 30;
  else
    black = a >= 0 ? 30 + 14 * a : 30 + 7 * a;
  // Scanners off the Ostrin line (or flagged) keep the formula above. On the line, and for the
  // flipped 312 x 372 element, the level picks the black point directly.
  if ((!cls.ostrinLine || st.scanner.type11Flag) && et != kElement312x372Flipped) {
    if (et == kElement336x400) black += 50;
  } else {
    switch (a) {
      case -2:
        black = 0;
        break;
      case -1:
        black += 20;
        break;
      case 0:
        black = 31;
        break;
      case 1:
        black = 33;
        break;
      case 2:
        black = 35;
        break;
      default:
        black = 6;
        break;
    }
  }
  Contrast_Stretch(st.normalTable.data(), black, white);
  Contrast_Stretch(st.previewTable.data(), black - 15, white - 30);
}

namespace {

// Black point (last zero entry) and white point of a contrast table.
void TablePoints(const uint8_t* t, int* black, int* white) {
  // The white point is extrapolated from the last entry below t[255] to where the slope would
  // reach 255. For Stretch(18, 200) it gives back 18 and 200.
  int b = 0;
  for (int i = 0; i < 256; ++i)
    if (t[i] == 0) b = i;
  int lastBelow = b;
  for (int i = 255; i >= 0; --i)
    if (t[i] < t[255]) {
      lastBelow = i;
      break;
    }
  *black = b;
  *white = t[255] ? b + (lastBelow - b + 1) * 255 / t[255] : 255;
}

void AdaptWhite(ImageStepsState& st, const uint32_t hist[256], const HistogramLevels& lv) {
  int tb, tw;
  TablePoints(st.normalTable.data(), &tb, &tw);
  // Only a background peak between 128 and 253 is trusted.
  if (lv.peak < 128 || lv.peak > 253) return;
  auto rebuild = [&](int delta) {
    st.whiteEstimate = std::clamp(st.whiteEstimate + delta, 0, 255);
    Contrast_BuildTables(st, st.contrastLevel);
  };
  bool lower = false;
  // A peak 10 or more above the white point raises the estimate by half the gap plus 2 in all (tw
  // 200 and peak 230 give +17). At white 255 the raise stays without a rebuild and the lowering
  // check runs.
  if (lv.peak >= tw + 10) {
    st.whiteEstimate = std::clamp(st.whiteEstimate + (lv.peak - tw) / 2 + 1, 0, 255);
    if (tw < 255) return rebuild(1);
    lower = true;
  } else if (st.contrastLevel < 0) {
    uint64_t atWhite = 0;
    for (int i = std::clamp(tw, 0, 255); i < 256; ++i) atWhite += hist[i];
    // A lowered-contrast setting also raises the estimate by one when fewer pixels sit on the peak
    // than at or above white.
    if (hist[lv.peak] < atWhite) {
      if (tw < 255) return rebuild(1);
    }
    lower = true;
  } else {
    lower = true;
  }
  const int atHigh = st.normalTable[size_t(std::clamp(lv.high, 0, 255))];
  // Lowers the estimate when the table maps the high level below the white level, but only while
  // the table spans over 125 levels.
  if (lower && atHigh < st.whiteLevel && tw - tb > 125) rebuild(-(1 + (st.whiteLevel - atHigh) / 2));
}

void AdaptKnee(ImageStepsState& st, uint8_t* table, const uint32_t hist[256], const HistogramLevels& lv, bool full) {
  // Full frames adjust fully with knee steps of 2. Previews halve the shifts and use knee steps of
  // 10.
  const int s = full ? 2 : 10, m = full ? 30 : 25;
  if (lv.peak <= 29) return;
  int tb, tw;
  TablePoints(table, &tb, &tw);
  int low = lv.low;
  bool lowValid = true;
  // A histogram without a clear finger range resets the knee. It uses 61 as low for the black
  // check and bends no knee.
  if (lv.high - low < 60 || lv.peak - low < 30 || low > 180 || lv.peak > 250) {
    st.knee = 0;
    low = 61;
    lowValid = false;
  }
  int whiteShift = std::abs(lv.high - m - tw) > 5 ? lv.high - m - tw : 0;
  int blackShift = (low + 10 < tb || (low < 100 && tb < low - 10)) ? low - tb : 0;
  if (!full) whiteShift /= 2, blackShift /= 2;
  // Without a shift the table and the knee stay as they are.
  if (whiteShift == 0 && blackShift == 0) return;
  const int nb = std::clamp(tb + blackShift, 0, 100), nw = std::clamp(tw + whiteShift, 150, 255);
  Contrast_Stretch(table, nb, nw);
  if (!lowValid) return;
  const int mid = low + (lv.high - low) / 2;
  uint64_t between = 0;
  for (int i = low; i <= lv.high; ++i) between += hist[i];
  uint64_t reached = 0;
  int u = low;
  while (u <= lv.high && reached < between / 10) reached += hist[u++];
  if (mid < u - 5) st.knee += s;
  if (u + 20 < mid) st.knee = std::max(0, st.knee - s);
  st.knee = std::min(st.knee, (nw - nb) / 3);
  if (st.knee > 0) {
    // Example: nb 30, nw 230, low 60, high 200, knee 10 give the knee point (140, 117).
    const int x = std::clamp(st.knee + (lv.high - low) / 2 + low, nb + 5, nw - 5);
    Contrast_Knee(table, nb, nw, x, 127 - st.knee);
  }
}

}  // namespace

void Contrast_Apply(ImageStepsState& st, uint8_t* frame, int kind, int w, int h) {
  const ScannerClasses cls = Image_Classes(st.scanner);
  const bool full = kind == kFrameFull;
  uint32_t hist[256] = {};
  // Twenty rows are cut from the top and from the bottom when the frame is over 40 rows high.
  const int y0 = h > 40 ? 20 : 0, y1 = h > 40 ? h - 20 : h;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) ++hist[frame[size_t(y) * w + x]];
  const HistogramLevels lv = Histogram_Analyse(hist, st.darkMean);
  uint8_t* table = st.normalTable.data();
  // The knee path alone uses the preview table for non-full frames; the white path adapts and
  // applies the normal table for every kind.
  if (!cls.kneeContrast) {
    AdaptWhite(st, hist, lv);
  } else if (full) {
    AdaptKnee(st, table, hist, lv, true);
  } else {
    table = st.previewTable.data();
    // Quarter frames halve the knee before adapting.
    if (kind == kFrameQuarter) st.knee /= 2;
    AdaptKnee(st, table, hist, lv, false);
  }
  const size_t n = size_t(w) * size_t(h);
  for (size_t i = 0; i < n; ++i) frame[i] = table[frame[i]];
  const int fw = st.scanner.sensorWidth;
  // A stored clean image above level 128 is subtracted pixel by pixel with cleanLevel as its
  // offset. The subtraction is skipped when the frame would read past that image.
  if (st.cleanLevel > 128 && st.cleanImage.size() >= size_t(fw) * size_t(st.scanner.sensorHeight)) {
    const int sx = full ? 1 : 2, sy = kind == kFramePreview ? 2 : 1;
    if (size_t((h - 1) * sy) * fw + size_t((w - 1) * sx) >= st.cleanImage.size()) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t& v = frame[size_t(y) * w + x];
        v = uint8_t(std::clamp(v + st.cleanLevel - st.cleanImage[size_t(y * sy) * fw + size_t(x) * sx], 0, 255));
      }
  }
}

}  // namespace tg::legacy
