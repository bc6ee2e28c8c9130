#include "image_probe.hpp"

#include <algorithm>
#include <cmath>

namespace tg::sim::probe {
namespace {

constexpr double kPi = 3.141592653589793;

// Zhang-Suen thinning of a 0/1 image in place.
void Thin(std::vector<uint8_t>& b, int w, int h) {
  auto at = [&](int x, int y) -> int {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : b[size_t(y) * size_t(w) + size_t(x)];
  };
  std::vector<size_t> remove;
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      remove.clear();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (!at(x, y)) continue;
          const int p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                            at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
          int n = 0, t = 0;
          for (int k = 0; k < 8; ++k) {
            n += p[k];
            t += (!p[k] && p[(k + 1) % 8]);
          }
          if (n < 2 || n > 6 || t != 1) continue;
          if (pass == 0 && ((p[0] && p[2] && p[4]) || (p[2] && p[4] && p[6]))) continue;
          if (pass == 1 && ((p[0] && p[2] && p[6]) || (p[0] && p[4] && p[6]))) continue;
          remove.push_back(size_t(y) * size_t(w) + size_t(x));
        }
      for (size_t i : remove) b[i] = 0;
      changed = changed || !remove.empty();
    }
  }
}

}  // namespace

double Sample(const GreyImage& img, double x, double y) {
  x = std::clamp(x, 0.0, img.width - 1.0);
  y = std::clamp(y, 0.0, img.height - 1.0);
  const int x0 = std::min(int(x), img.width - 2), y0 = std::min(int(y), img.height - 2);
  const double tx = x - x0, ty = y - y0;
  const double top = img.At(x0, y0) * (1 - tx) + img.At(x0 + 1, y0) * tx;
  const double bottom = img.At(x0, y0 + 1) * (1 - tx) + img.At(x0 + 1, y0 + 1) * tx;
  return top * (1 - ty) + bottom * ty;
}

std::vector<double> LocalMean(const GreyImage& img, int half) {
  const int w = img.width, h = img.height;
  std::vector<double> sum(size_t(w + 1) * size_t(h + 1), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      sum[size_t(y + 1) * size_t(w + 1) + size_t(x + 1)] =
          img.At(x, y) + sum[size_t(y) * size_t(w + 1) + size_t(x + 1)] +
          sum[size_t(y + 1) * size_t(w + 1) + size_t(x)] - sum[size_t(y) * size_t(w + 1) + size_t(x)];
  std::vector<double> mean(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - half), y0 = std::max(0, y - half);
      const int x1 = std::min(w, x + half + 1), y1 = std::min(h, y + half + 1);
      const double s = sum[size_t(y1) * size_t(w + 1) + size_t(x1)] - sum[size_t(y0) * size_t(w + 1) + size_t(x1)] -
                       sum[size_t(y1) * size_t(w + 1) + size_t(x0)] + sum[size_t(y0) * size_t(w + 1) + size_t(x0)];
      mean[size_t(y) * size_t(w) + size_t(x)] = s / double((x1 - x0) * (y1 - y0));
    }
  return mean;
}

std::vector<Detected> SkeletonMinutiae(const GreyImage& img, double periodPx, int margin) {
  const int w = img.width, h = img.height;
  const int half = std::max(2, int(std::lround(periodPx)));
  const std::vector<double> mean = LocalMean(img, half);
  // Ridge contrast: the local spread of grey levels; background is flat.
  std::vector<uint8_t> textured(size_t(w) * size_t(h), 0), ridge(size_t(w) * size_t(h), 0);
  GreyImage dev(w, h);
  for (size_t i = 0; i < dev.pixels.size(); ++i)
    dev.pixels[i] = uint8_t(std::min(255.0, std::abs(img.pixels[i] - mean[i])));
  const std::vector<double> spread = LocalMean(dev, half);
  for (size_t i = 0; i < ridge.size(); ++i) {
    textured[i] = spread[i] > 12.0;
    ridge[i] = img.pixels[i] < mean[i];
  }
  Thin(ridge, w, h);
  const std::vector<double> texturedMean = [&] {
    GreyImage t(w, h);
    for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = textured[i] ? 255 : 0;
    return LocalMean(t, margin);
  }();
  std::vector<Detected> found;
  auto at = [&](int x, int y) -> int { return ridge[size_t(y) * size_t(w) + size_t(x)]; };
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (!at(x, y) || texturedMean[size_t(y) * size_t(w) + size_t(x)] < 254.5) continue;
      const int p[8] = {at(x, y - 1), at(x + 1, y - 1), at(x + 1, y), at(x + 1, y + 1),
                        at(x, y + 1), at(x - 1, y + 1), at(x - 1, y), at(x - 1, y - 1)};
      int cn = 0;
      for (int k = 0; k < 8; ++k) cn += std::abs(p[k] - p[(k + 1) % 8]);
      if (cn == 2) found.push_back({x, y, true});
      if (cn == 6) found.push_back({x, y, false});
    }
  return found;
}

double RidgeAngle(const GreyImage& img, double cx, double cy, double radius) {
  double gxx = 0, gyy = 0, gxy = 0;
  for (int y = int(cy - radius); y <= int(cy + radius); ++y)
    for (int x = int(cx - radius); x <= int(cx + radius); ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
      if (x < 1 || y < 1 || x >= img.width - 1 || y >= img.height - 1) continue;
      const double gx = 0.5 * (img.At(x + 1, y) - img.At(x - 1, y));
      const double gy = 0.5 * (img.At(x, y + 1) - img.At(x, y - 1));
      gxx += gx * gx;
      gyy += gy * gy;
      gxy += gx * gy;
    }
  // Gradient direction in image axes (y down), then the ridges across it,
  // then counter-clockwise on the image (flip y).
  const double gradient = 0.5 * std::atan2(2.0 * gxy, gxx - gyy);
  double ridge = -(gradient + 0.5 * kPi);
  ridge = std::fmod(ridge, kPi);
  if (ridge < 0) ridge += kPi;
  return ridge;
}

namespace {

struct DiscPixel {
  double dx, dy, v;
};

std::vector<DiscPixel> Disc(const GreyImage& img, double cx, double cy, double radius) {
  std::vector<DiscPixel> disc;
  double mean = 0.0;
  for (int y = int(cy - radius); y <= int(cy + radius); ++y)
    for (int x = int(cx - radius); x <= int(cx + radius); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
        disc.push_back({x - cx, y - cy, double(img.At(x, y))});
        mean += img.At(x, y);
      }
  mean /= double(disc.size());
  for (DiscPixel& p : disc) p.v -= mean;
  return disc;
}

// Fourier power of the disc at a wave across ridgeAngle with the given period.
double Power(const std::vector<DiscPixel>& disc, double ridgeAngle, double period) {
  const double nx = -std::sin(ridgeAngle) * 2.0 * kPi / period, ny = -std::cos(ridgeAngle) * 2.0 * kPi / period;
  double re = 0.0, im = 0.0;
  for (const DiscPixel& p : disc) {
    const double t = p.dx * nx + p.dy * ny;
    re += p.v * std::cos(t);
    im += p.v * std::sin(t);
  }
  return re * re + im * im;
}

// The best of the values lo, lo + step, ... hi for one parameter of the wave.
template <typename Score>
double Scan(double lo, double hi, double step, Score score) {
  double best = lo, bestScore = -1.0;
  for (double v = lo; v <= hi + 1e-12; v += step) {
    const double s = score(v);
    if (s > bestScore) {
      bestScore = s;
      best = v;
    }
  }
  return best;
}

}  // namespace

Wave FitWave(const GreyImage& img, double cx, double cy, double radius, double minPeriod, double maxPeriod) {
  const std::vector<DiscPixel> disc = Disc(img, cx, cy, radius);
  Wave w;
  w.angle = RidgeAngle(img, cx, cy, radius);
  w.period = Scan(minPeriod, maxPeriod, 0.1, [&](double p) { return Power(disc, w.angle, p); });
  constexpr double kDeg = kPi / 180.0;
  w.angle =
      Scan(w.angle - 4 * kDeg, w.angle + 4 * kDeg, 0.1 * kDeg, [&](double a) { return Power(disc, a, w.period); });
  w.period = Scan(w.period - 0.15, w.period + 0.15, 0.003, [&](double p) { return Power(disc, w.angle, p); });
  w.angle = Scan(w.angle - 0.15 * kDeg, w.angle + 0.15 * kDeg, 0.01 * kDeg,
                 [&](double a) { return Power(disc, a, w.period); });
  w.angle = std::fmod(w.angle + kPi, kPi);
  return w;
}

}  // namespace tg::sim::probe
