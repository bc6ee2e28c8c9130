#include "synthetic_sets.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <stdexcept>

namespace tg::matcher::testing {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;

double Wrap(double a) {
  a = std::fmod(a, kTwoPi);
  return a < 0 ? a + kTwoPi : a;
}

bool FarFromAll(const PointSet& set, double x, double y, double spacing) {
  for (const Point& p : set)
    if ((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) < spacing * spacing) return false;
  return true;
}

Point RandomPoint(std::mt19937_64& rng, double hw, double hh) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), a(0.0, kTwoPi);
  std::uniform_int_distribution<int> q(40, 100);
  for (;;) {
    const double x = u(rng), y = u(rng);
    if (x * x + y * y <= 1.0) return {x * hw, y * hh, a(rng), q(rng)};
  }
}

}  // namespace

PointSet RandomFinger(uint64_t seed, int count, double hw, double hh, double spacing) {
  std::mt19937_64 rng(seed);
  PointSet set;
  for (int tries = 0; int(set.size()) < count; ++tries) {
    if (tries > 100000) throw std::runtime_error("no room for the minutiae");
    const Point p = RandomPoint(rng, hw, hh);
    if (FarFromAll(set, p.x, p.y, spacing)) set.push_back(p);
  }
  return set;
}

PointSet Impression(const PointSet& set, const Distortion& d, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> jitter(-1.0, 1.0), keep(0.0, 1.0);
  const double c = std::cos(d.rotation), s = std::sin(d.rotation);
  PointSet out;
  for (const Point& p : set) {
    const double jx = d.jitter * jitter(rng), jy = d.jitter * jitter(rng), ja = d.angleJitter * jitter(rng);
    if (keep(rng) < d.dropShare) continue;
    out.push_back({(p.x * c - p.y * s) * d.scale + d.dx + jx, (p.x * s + p.y * c) * d.scale + d.dy + jy,
                   Wrap(p.angle + d.rotation + ja), p.quality});
  }
  for (int k = 0; k < d.spurious; ++k) {
    Point p = RandomPoint(rng, d.halfWidth, d.halfHeight);
    p.x += d.dx;
    p.y += d.dy;
    out.insert(out.begin() + std::ptrdiff_t(std::uniform_int_distribution<size_t>(0, out.size())(rng)), p);
  }
  return out;
}

CompactMatchTemplate ToCompact(const PointSet& set) {
  CompactMatchTemplate t{};
  const int n = std::min<int>(int(set.size()), kCompactMaxMinutiae);
  t.count = uint8_t(n);
  int sx = 0, sy = 0;
  int xs[kCompactMaxMinutiae], ys[kCompactMaxMinutiae];
  for (int i = 0; i < n; ++i) {
    xs[i] = int(std::lround(set[size_t(i)].x));
    ys[i] = int(std::lround(set[size_t(i)].y));
    sx += xs[i];
    sy += ys[i];
  }
  for (int i = 0; i < n; ++i) {
    const int degrees = int(std::lround(set[size_t(i)].angle * 180.0 / M_PI)) % 360;
    t.minutiae[i] = {int16_t(xs[i] - (n ? sx / n : 0)), int16_t(ys[i] - (n ? sy / n : 0)), uint8_t(degrees * 255 / 360),
                     uint8_t(set[size_t(i)].quality)};
  }
  return t;
}

Context::Context() : context(std::make_unique<analysis::FingerWorkContext>()) {
  if (!analysis::WorkContext_Allocate(*context, nullptr)) throw std::bad_alloc();
}

Context::~Context() { analysis::WorkContext_Free(*context); }

void FillContext(Context& c, const PointSet& set, int width, int height, uint8_t imageQuality) {
  analysis::FingerWorkContext& w = *c;
  analysis::WorkContext_Reset(w);
  w.width = uint16_t(width);
  w.height = uint16_t(height);
  w.resolution = 569;
  w.imageQuality = imageQuality;
  const int n = std::min<int>(int(set.size()), analysis::kMaxMinutiae);
  const int centreX = width / 2, centreY = height / 2;  // whole pixels
  for (int i = 0; i < n; ++i) {
    analysis::ExtractedMinutia& m = w.minutiae[i];
    m.kind = analysis::minutia_kind::kEnding;
    m.x = int16_t(std::lround(set[size_t(i)].x + centreX));
    m.y = int16_t(std::lround(set[size_t(i)].y + centreY));
    m.angle = float(Wrap(set[size_t(i)].angle));
    const int quality = set[size_t(i)].quality * 255 / 100;  // whole steps of 0-255
    m.quality = float(quality);
  }
  w.minutiaeCount = uint16_t(n);
  w.minutiaeValid = 1;
}

void FillQualityMap(Context& c, uint8_t quality) {
  analysis::FingerWorkContext& w = *c;
  w.blockSize = 10;
  w.marginX = w.marginY = 12;
  w.blockCols = uint16_t(std::min(analysis::kMaxBlockCols, (w.width - 12) / 10 + 1));
  w.blockRows = uint16_t(std::min(analysis::kMaxBlockRows, (w.height - 12) / 10 + 1));
  std::fill_n(w.qualityMap, size_t(w.blockCols) * w.blockRows, quality);
  w.qualityValid = 1;
}

}  // namespace tg::matcher::testing
