#include "tg/sim/sim_frame_render.hpp"

#include <algorithm>
#include <cmath>

#include "tg/sim/sim_image_source.hpp"

namespace tg::sim {
namespace {

constexpr double kEdgeTolerance = 1e-9;
constexpr double kProfileKnee = 1.0 / 3.0;  // the profile bends a third of the way down

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The host's vertical profile r at q (0 top edge, 1 bottom edge): 1 at the
// top, m / wTop at a third, then on by wBottom / m - 1, where m is the top
// width less a third of the narrowing, less 1 %.
double ProfileAt(const SimCorners& c, double q) {
  const double wTop = c[2] - c[0], wBottom = c[6] - c[4];
  double m = wTop - (wTop - wBottom) / 3.0;
  m -= m / 100.0;
  if (wTop <= 0.0 || m <= 0.0) return 1.0;
  if (q <= kProfileKnee) return 1.0 + q / kProfileKnee * (m / wTop - 1.0);
  return m / wTop + (q - kProfileKnee) / (1.0 - kProfileKnee) * (wBottom / m - 1.0);
}

bool InUnit(double v) { return v >= -kEdgeTolerance && v <= 1.0 + kEdgeTolerance; }

// The platen is at least 2 x 2 pixels.
double Bilinear(const GreyImage& img, double x, double y) {
  const int ix = std::clamp(static_cast<int>(x), 0, img.width - 2);
  const int iy = std::clamp(static_cast<int>(y), 0, img.height - 2);
  const double tx = std::clamp(x - ix, 0.0, 1.0), ty = std::clamp(y - iy, 0.0, 1.0);
  const double top = img.At(ix, iy) * (1 - tx) + img.At(ix + 1, iy) * tx;
  const double bottom = img.At(ix, iy + 1) * (1 - tx) + img.At(ix + 1, iy + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

void DrawMarkers(GreyImage& frame, const SimCorners& c) {
  for (int k = 0; k < 4; ++k) {
    const double cx = c[2 * k], cy = c[2 * k + 1];
    for (int y = static_cast<int>(cy) - kMarkerRadius; y <= static_cast<int>(cy) + kMarkerRadius; ++y)
      for (int x = static_cast<int>(cx) - kMarkerRadius; x <= static_cast<int>(cx) + kMarkerRadius; ++x)
        if (x >= 0 && y >= 0 && x < frame.width && y < frame.height &&
            (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kMarkerRadius * kMarkerRadius)
          frame.At(x, y) = kMarkerLevels[k];
  }
}

}  // namespace

QuadMap::QuadMap(const SimCorners& c)
    : ax_(c[4]),
      ay_(c[5]),  // c2
      ex_(c[6] - c[4]),
      ey_(c[7] - c[5]),  // c3 - c2
      fx_(c[0] - c[4]),
      fy_(c[1] - c[5]),  // c0 - c2
      gx_(c[4] - c[6] + c[2] - c[0]),
      gy_(c[5] - c[7] + c[3] - c[1]) {
  // The host's map row n (from the bottom) lies at s = n' r(1 - n') across the
  // quadrilateral, n' = n / (rows - 1).
  const size_t steps = profile_.size() - 1;
  for (size_t k = 0; k <= steps; ++k) {
    const double n = double(k) / double(steps);
    profile_[k] = n * ProfileAt(c, 1.0 - n);
  }
}

// The map row fraction (from the bottom) whose s is the given one.
double QuadMap::FromBottom(double s) const {
  const auto it = std::lower_bound(profile_.begin(), profile_.end(), s);
  if (it == profile_.begin()) return 0.0;
  if (it == profile_.end()) return 1.0;
  const size_t k = static_cast<size_t>(it - profile_.begin());
  const double lo = profile_[k - 1], hi = profile_[k];
  const double w = hi > lo ? (s - lo) / (hi - lo) : 0.0;
  return (double(k - 1) + w) / double(profile_.size() - 1);
}

// The across fraction t of the point h (relative to c2) on the row at s.
bool QuadMap::Across(double hx, double hy, double s, double& t) const {
  const double dx = ex_ + gx_ * s, dy = ey_ + gy_ * s;
  const double len2 = dx * dx + dy * dy;
  if (!InUnit(s) || len2 <= 0.0) return false;
  t = ((hx - fx_ * s) * dx + (hy - fy_ * s) * dy) / len2;
  return InUnit(t);
}

// Inverts the bilinear map p = a + e t + f s + g t s: s solves
// k2 s^2 + k1 s + k0 = 0, and of its roots the one inside both edges counts.
bool QuadMap::Locate(double x, double y, double& t, double& v) const {
  const double hx = x - ax_, hy = y - ay_;
  const double k2 = Cross(gx_, gy_, fx_, fy_);
  const double k1 = Cross(ex_, ey_, fx_, fy_) + Cross(hx, hy, gx_, gy_);
  const double k0 = Cross(hx, hy, ex_, ey_);
  double s = 0.0;
  bool found = false;
  if (std::abs(k2) <= 1e-9 * std::abs(k1)) {
    s = k1 != 0.0 ? -k0 / k1 : -1.0;
    found = Across(hx, hy, s, t);
  } else if (const double disc = k1 * k1 - 4.0 * k0 * k2; disc >= 0.0) {
    const double root = std::sqrt(disc);
    s = (-k1 - root) / (2.0 * k2);
    found = Across(hx, hy, s, t);
    if (!found) {
      s = (-k1 + root) / (2.0 * k2);
      found = Across(hx, hy, s, t);
    }
  }
  if (!found) return false;
  t = std::clamp(t, 0.0, 1.0);
  v = 1.0 - FromBottom(std::clamp(s, 0.0, 1.0));
  return true;
}

GreyImage Frame_Render(const GreyImage* platen, int width, int height, const SimCorners& c) {
  GreyImage frame(width, height, kFrameOutsideLevel);
  const QuadMap map(c);
  const double xs[4] = {c[0], c[2], c[4], c[6]}, ys[4] = {c[1], c[3], c[5], c[7]};
  const int x0 = std::max(0, static_cast<int>(std::floor(*std::min_element(xs, xs + 4))));
  const int x1 = std::min(width - 1, static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))));
  const int y0 = std::max(0, static_cast<int>(std::floor(*std::min_element(ys, ys + 4))));
  const int y1 = std::min(height - 1, static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))));
  const bool hasPlaten = platen && platen->width >= 2 && platen->height >= 2;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      double t = 0.0, v = 0.0;
      if (!map.Locate(x, y, t, v)) continue;
      const double level =
          hasPlaten ? Bilinear(*platen, t * (platen->width - 1), v * (platen->height - 1)) : double(kPlatenBackground);
      frame.At(x, y) = static_cast<uint8_t>(std::lround(std::clamp(level, 0.0, 255.0)));
    }
  DrawMarkers(frame, c);
  return frame;
}

GreyImage Frame_Reduce(const GreyImage& full, int factor) {
  GreyImage out(full.width / factor, full.height / factor);
  const int area = factor * factor;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int sum = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) sum += full.At(x * factor + dx, y * factor + dy);
      out.At(x, y) = static_cast<uint8_t>((sum + area / 2) / area);
    }
  return out;
}

}  // namespace tg::sim
