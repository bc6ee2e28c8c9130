// Ridge-adaptive morphology of low-contrast prints, the step of the
// twelve-bit chain that looks at the ridges.
#include "tg/legacy/ridges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tg::legacy {

namespace {

// Caps the samples AnalyseRidges collects, which also bounds the nearest-sample search done for
// each grid node.
constexpr int kMaxSamples = 1000;

// Bilinear sample in hundredths of a pixel; 0 outside the image.
int Sample(const int16_t* img, int w, int h, double px, double py) {
  // Negative coordinates map to -1 so they fail the range check instead of truncating to 0; the
  // last column and row also return 0. Example: px = 2.25 gives x = 2, fx = 25, weighting columns
  // 2 and 3 by 75 and 25.
  const int x100 = int(std::floor(px * 100)), y100 = int(std::floor(py * 100));
  const int x = x100 >= 0 ? x100 / 100 : -1, y = y100 >= 0 ? y100 / 100 : -1;
  if (x < 0 || y < 0 || x + 1 >= w || y + 1 >= h) return 0;
  const int fx = x100 - x * 100, fy = y100 - y * 100;
  const int16_t* r = img + size_t(y) * w + x;
  return ((100 - fx) * (100 - fy) * r[0] + fx * (100 - fy) * r[1] + (100 - fx) * fy * r[w] + fx * fy * r[w + 1]) /
         10000;
}

// Accepts (x, y) only where a g-long profile along the local gradient angle shows alternating
// ridge and valley runs of plausible width and enough contrast, then fills out with position,
// width ratio and levels.
bool AnalysePoint(const int16_t* img, int w, int h, int g, int x, int y, RidgeSample* out) {
  const int half = (g - 2) / 2;
  double sxy = 0, sxx = 0, syy = 0;
  int n = 0;
  for (int yy = y - half; yy < y + half; ++yy)
    for (int xx = x - half; xx < x + half; ++xx) {
      if (xx < 1 || yy < 1 || xx >= w - 1 || yy >= h - 1) continue;
      const int gx = (img[size_t(yy) * w + xx + 1] - img[size_t(yy) * w + xx - 1]) / 2;
      const int gy = (img[size_t(yy + 1) * w + xx] - img[size_t(yy - 1) * w + xx]) / 2;
      sxy += double(gx) * gy, sxx += double(gx) * gx, syy += double(gy) * gy;
      ++n;
    }
  if (n == 0) return false;
  // The angle comes from gradient products averaged over a window of about g - 2 pixels; a
  // near-zero result falls back to angle 0.
  const double vy = sxy / n, vx = (sxx - syy) / n;
  const double theta = vx * vx + vy * vy < 0.0001 ? 0.0 : 0.5 * std::atan2(vy, vx);
  const double c = std::cos(theta), s = std::sin(theta);
  // Example g = 16: q = 8, first = 6, count = 4, so each profile cell averages four samples at
  // offsets -2 to 1 across the line, for j - q from -8 to 7 along it.
  const int q = g / 2, first = g / 4 + q / 4, count = std::max(1, q / 2);
  std::vector<int> profile(static_cast<size_t>(g));
  int64_t total = 0;
  int lo = 1 << 30, hi = -(1 << 30);
  for (int j = 0; j < g; ++j) {
    int64_t sum = 0;
    for (int i = first; i < first + count; ++i) {
      const double u = j - q, v = i - q;
      sum += Sample(img, w, h, x + c * u - s * v, y + s * u + c * v);
    }
    // With count = q / 2 samples, scaling by 8192 / q makes p about 4096 times the average level,
    // which is why levels are divided by 4096 below; for g = 16 that is four samples times 1024.
    const int p = int(sum * 8192 / std::max(1, q));
    profile[size_t(j)] = p;
    total += p, lo = std::min(lo, p), hi = std::max(hi, p);
  }
  const int mean = int(total / g);
  // Runs of ridge (below the mean) and valley cells, without the two end runs.
  std::vector<std::pair<bool, int>> runs;
  for (int j = 0; j < g; ++j) {
    const bool ridge = profile[size_t(j)] < mean;
    if (runs.empty() || runs.back().first != ridge)
      runs.emplace_back(ridge, 1);
    else
      ++runs.back().second;
  }
  if (runs.size() < 3) return false;
  int ridgeLen = 0, ridgeRuns = 0, valleyLen = 0, valleyRuns = 0;
  // Interior runs only: the first and last runs may be cut off by the window.
  for (size_t k = 1; k + 1 < runs.size(); ++k)
    (runs[k].first ? (ridgeLen += runs[k].second, ++ridgeRuns) : (valleyLen += runs[k].second, ++valleyRuns));
  if (ridgeRuns == 0 || valleyRuns == 0 || runs.size() - 2 < 3) return false;
  const double a = double(ridgeLen) / ridgeRuns, b = double(valleyLen) / valleyRuns;
  // a and b are mean ridge and valley widths in profile cells; a pair summing to 40 or more, or a
  // width of one cell or less, is rejected.
  if (a + b >= 40 || a <= 1 || b <= 1) return false;
  // Integer division means both sides must lie at least 81 whole levels from the mean.
  if (std::min(mean - lo, hi - mean) / 4096 <= 80) return false;
  out->x = x, out->y = y;
  // 1000 means equal ridge and valley widths; the ratio is capped at 32.
  out->ratio = int(std::min(32.0, a / b) * 1000);
  out->mean = mean / 4096, out->minimum = lo / 4096, out->maximum = hi / 4096;
  return true;
}

// Ridge samples and the three grids; false when too few samples were found.
bool AnalyseRidges(EnhanceWork& wk, int w, int h, int* meanRatio) {
  // Grid step is 8 for each whole 160 rows, so h = 800 gives g = 40; heights under 160 give 0 and
  // fail.
  const int g = 8 * (h / 160);
  wk.samples.clear();
  if (g <= 0 || g >= h - g) return false;
  for (int y = g; y < h - g && int(wk.samples.size()) < kMaxSamples; y += g)
    for (int x = g; x < w - g && int(wk.samples.size()) < kMaxSamples; x += g) {
      if (!wk.mask.Inside(x, y)) continue;
      RidgeSample s;
      if (AnalysePoint(wk.image.data(), w, h, g, x, y, &s)) wk.samples.push_back(s);
    }
  // Fewer than four samples abandons the grids, and Enhance_BalanceRidges then leaves the image
  // alone.
  if (wk.samples.size() < 4) return false;
  int64_t ratio = 0, mean = 0, maximum = 0;
  for (const RidgeSample& s : wk.samples) ratio += s.ratio, mean += s.mean, maximum += s.maximum;
  const int64_t ns = int64_t(wk.samples.size());
  *meanRatio = int(ratio / ns);
  wk.gridStep = g, wk.gridCols = w / g + 1, wk.gridRows = h / g + 1;
  const size_t nodes = size_t(wk.gridCols) * wk.gridRows;
  // Each grid starts filled with the sample average, which is what nodes outside the mask keep.
  wk.gridMean.assign(nodes, uint16_t(mean / ns));
  wk.gridMax.assign(nodes, uint16_t(maximum / ns));
  wk.gridRatio.assign(nodes, uint16_t(std::clamp<int64_t>(ratio / ns, 100, 20000)));
  for (int j = 0; j < wk.gridRows; ++j)
    for (int i = 0; i < wk.gridCols; ++i) {
      // Node (i, j) is evaluated at the centre of its g x g cell.
      const int px = g / 2 + i * g, py = g / 2 + j * g;
      if (!wk.mask.Inside(px, py)) continue;
      // The three nearest samples, each weighted by the distances of the other two.
      double d[3] = {1e30, 1e30, 1e30};
      const RidgeSample* near[3] = {};
      for (const RidgeSample& s : wk.samples) {
        const double dd = std::hypot(double(s.x - px), double(s.y - py));
        for (int k = 0; k < 3; ++k)
          if (dd < d[k]) {
            for (int m = 2; m > k; --m) d[m] = d[m - 1], near[m] = near[m - 1];
            d[k] = dd, near[k] = &s;
            break;
          }
      }
      // Each sample's weight is the sum of the other two distances, so the nearest gets the most:
      // distances 1, 2, 3 give weights 5, 4, 3.
      const double wt[3] = {d[1] + d[2], d[0] + d[2], d[0] + d[1]};
      const double sw = wt[0] + wt[1] + wt[2];
      if (sw <= 0) continue;
      double vm = 0, vx = 0, vr = 0;
      for (int k = 0; k < 3; ++k)
        vm += wt[k] * near[k]->mean, vx += wt[k] * near[k]->maximum, vr += wt[k] * near[k]->ratio;
      const size_t node = size_t(j) * wk.gridCols + i;
      wk.gridMean[node] = uint16_t(std::clamp(vm / sw, 0.0, 65535.0));
      wk.gridMax[node] = uint16_t(std::clamp(vx / sw, 0.0, 65535.0));
      wk.gridRatio[node] = uint16_t(std::clamp(vr / sw, 100.0, 20000.0));
    }
  return true;
}

// Blends the node at (x / g, y / g) with its right, lower-right and lower neighbours by weights
// summing to 4g; at dx = dy = 0 they are 2g, g, 0 and g. Nodes past the last column or row are
// dropped and the rest renormalised.
int GridValue(const EnhanceWork& wk, const std::vector<uint16_t>& grid, int x, int y) {
  const int g = wk.gridStep, i = x / g, j = y / g, dx = x % g, dy = y % g;
  const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
  const int wt[4] = {2 * g - dx - dy, g + dx - dy, dx + dy, g + dy - dx};
  int64_t sum = 0, ws = 0;
  for (int k = 0; k < 4; ++k) {
    if (ci[k] >= wk.gridCols || cj[k] >= wk.gridRows) continue;
    sum += int64_t(wt[k]) * grid[size_t(cj[k]) * wk.gridCols + ci[k]];
    ws += wt[k];
  }
  return ws ? int(sum / ws) : 0;
}

// Local upper (upper = true) or lower value of every masked pixel: the mean
// of the two largest or smallest values of the (2k + 1)^2 window.
void LocalExtreme(const std::vector<int16_t>& in, std::vector<int16_t>& out, const FingerMask& mask, int w, int h,
                  int k, bool upper) {
  // Pixels outside the mask band or within k of the frame edge keep their input values.
  out = in;
  for (int y = k; y < h - k; ++y) {
    if (y < mask.first || y > mask.last) continue;
    const int x0 = std::max(k, mask.left[size_t(y)]), x1 = std::min(w - k - 1, mask.right[size_t(y)]);
    for (int x = x0; x <= x1; ++x) {
      // Keeps the best and second-best values, with repeats counted separately, so a single 200
      // among 100s gives 150 while two 200s give 200.
      int a = upper ? -1 : 1 << 20, b = a;  // best and second best
      for (int yy = y - k; yy <= y + k; ++yy) {
        const int16_t* r = in.data() + size_t(yy) * w;
        for (int xx = x - k; xx <= x + k; ++xx) {
          const int v = r[xx];
          if (upper ? v > a : v < a)
            b = a, a = v;
          else if (upper ? v > b : v < b)
            b = v;
        }
      }
      out[size_t(y) * w + x] = int16_t((a + b) / 2);
    }
  }
}

}  // namespace

// Ridge balancing needs both sides over 500 pixels and at most six million pixels in all.
bool Enhance_BalanceApplies(int w, int h) { return int64_t(w) * h <= 6000000 && w > 500 && h > 500; }

// Ratios below 700, ridges narrower than valleys, pick the opening; 1301 and above pick the
// closing; the rest neither.
int Enhance_MorphologyChoice(int ratio) { return ratio < 700 ? 1 : ratio >= 1301 ? 2 : 0; }

void Enhance_MorphologyRadii(int meanRatio, int h, int* opening, int* closing) {
  *opening = meanRatio < 700 && h > 1000 ? 2 : 1;
  *closing = meanRatio > 1300 && h > 1000 ? 2 : 1;
}

// Returns false, image unchanged, when size or mask disqualify it or too few ridge samples are
// found. Otherwise each inner pixel ends as the mean of its old value and a morphology-adjusted
// one; the edge strip is left as it is.
bool Enhance_BalanceRidges(EnhanceWork& wk, int w, int h, int valley) {
  if (!Enhance_BalanceApplies(w, h) || !wk.mask.valid) return false;
  int meanRatio = 0;
  if (!AnalyseRidges(wk, w, h, &meanRatio)) return false;
  int c, d;
  Enhance_MorphologyRadii(meanRatio, h, &c, &d);
  const int edge = c + d;
  const size_t n = size_t(w) * h;
  wk.copy.resize(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t k = size_t(y) * w + x;
      const bool border = x < edge || y < edge || x >= w - edge || y >= h - edge;
      // Outside the mask, away from the edge strip, pixels become valley so the background does
      // not feed the window extremes.
      wk.copy[k] = wk.mask.Inside(x, y) || border ? wk.image[k] : int16_t(valley);
    }
  // Lower extreme of radius c then upper of radius 1 gives the opening; upper of radius d then
  // lower of radius 1 gives the closing. scratch is reused between the two chains.
  LocalExtreme(wk.copy, wk.scratch, wk.mask, w, h, c, false);
  LocalExtreme(wk.scratch, wk.opening, wk.mask, w, h, 1, true);
  LocalExtreme(wk.copy, wk.scratch, wk.mask, w, h, d, true);
  LocalExtreme(wk.scratch, wk.closing, wk.mask, w, h, 1, false);
  for (int y = edge; y < h - edge; ++y)
    for (int x = edge; x < w - edge; ++x) {
      const size_t k = size_t(y) * w + x;
      int v = wk.copy[k];
      if (wk.mask.Inside(x, y)) {
        const int choice = Enhance_MorphologyChoice(GridValue(wk, wk.gridRatio, x, y));
        if (choice == 1 && wk.opening[k] < 4095) v = (v + wk.opening[k]) / 2;
        if (choice == 2 && wk.closing[k] > 0) v = (v + wk.closing[k]) / 2;
      }
      // Unmasked inner pixels also take this halving, toward the valley value of the copy.
      wk.image[k] = int16_t((wk.image[k] + v) / 2);
    }
  return true;
}

}  // namespace tg::legacy
