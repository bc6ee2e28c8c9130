#include "tg/usb/samplers.hpp"

namespace tg::usb {

namespace {

constexpr int kSharpenInset = 3;  // the kernel stays this far inside every border
constexpr int kOuterThirdDivisor = 3;
constexpr int kFullWeightDivisor = 6;  // full sharpening from H / 6 into an outer third
constexpr int kFullWeight = 1000;
constexpr float kWeightScale = 1000.0f;
constexpr float kRound = 0.5f;
constexpr float kMaxGrey = 255.0f;

// Clamps to [0, limit]; NaN becomes 0, so a conversion to int is always defined.
float ClampCoord(float v, int limit) {
  if (!(v >= 0.0f)) return 0.0f;
  const float top = float(limit);
  return v <= top ? v : top;
}

int ClampIndex(int v, int limit) { return v < 0 ? 0 : (v > limit ? limit : v); }

uint8_t Pixel(const SampleSource& s, int column, int row) {
  return s.pixels[size_t(ClampIndex(row, s.height - 1)) * size_t(s.width) + size_t(ClampIndex(column, s.width - 1))];
}

float Level(const SampleSource& s, int column, int row) { return s.table[Pixel(s, column, row)]; }

WarpPoint ClampedPoint(const SampleSite& site, const SampleSource& s) {
  const WarpPoint p = site.map->At(site.column, site.row);
  return {ClampCoord(p.x, s.width - 1), ClampCoord(p.y, s.height - 1)};
}

int TruncateGrey(float v) {
  if (!(v >= 0.0f)) return 0;
  return v >= kMaxGrey ? int(kMaxGrey) : int(v);
}

float Bilinear(const SampleSource& s, WarpPoint p) {
  const int ix = int(p.x), iy = int(p.y);
  const float tx = p.x - float(ix), ty = p.y - float(iy);
  return (1.0f - ty) * (1.0f - tx) * Level(s, ix, iy) + (1.0f - ty) * tx * Level(s, ix + 1, iy) +
         ty * (1.0f - tx) * Level(s, ix, iy + 1) + ty * tx * Level(s, ix + 1, iy + 1);
}

// The map's column direction at a site: towards the next map row, or from
// the row before on the last one.
WarpPoint ColumnDirection(const SampleSite& site) {
  const WarpMap& m = *site.map;
  const int from = site.row + 1 < m.height ? site.row : site.row - 1;
  if (from < 0) return {0.0f, 0.0f};
  const WarpPoint a = m.At(site.column, from), b = m.At(site.column, from + 1);
  return {b.x - a.x, b.y - a.y};
}

// One raw row read by a horizontal Catmull-Rom at xpos.
template <typename Sample>
void SampleAll(const WarpMap& map, const SampleSource& source, uint8_t* out, Sample sample) {
  SampleSite site{&map, 0, 0};
  for (site.row = 0; site.row < map.height; ++site.row, out += map.width)
    for (site.column = 0; site.column < map.width; ++site.column) out[site.column] = uint8_t(sample(site, source));
}

float RowCubic(const SampleSource& s, int row, float xpos) {
  const float x = ClampCoord(xpos, s.width - 1);
  const int ix = int(x);
  const float t = x - float(ix);
  if (row >= 0 && row < s.height && ix >= 1 && ix + 2 < s.width) {
    // All four inside the frame: read them without clamping.
    const uint8_t* p = s.pixels + size_t(row) * size_t(s.width) + size_t(ix);
    return CatmullRom(s.table[p[-1]], s.table[p[0]], s.table[p[1]], s.table[p[2]], t);
  }
  return CatmullRom(Level(s, ix - 1, row), Level(s, ix, row), Level(s, ix + 1, row), Level(s, ix + 2, row), t);
}

}  // namespace

SharpenKernel SharpenKernel_Border() {
  SharpenKernel k;
  for (int& t : k.taps) t = -1;
  k.taps[4] = 8;
  k.divisor = 9;
  return k;
}

float CatmullRom(float a, float b, float c, float d, float t) {
  return b + 0.5f * t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * b - a - 3.0f * c + d)));
}

int SharpenWeight(int d, int height) {
  const int third = height / kOuterThirdDivisor;
  int q = 0;
  if (d < third)
    q = third - d;
  else if (d > height - third)
    q = d - (height - third);
  else
    return 0;
  const int full = height / kFullWeightDivisor;
  if (q >= full) return kFullWeight;
  const int64_t w = int64_t(q) * q * kFullWeight / (int64_t(full) * full);
  return w > kFullWeight ? kFullWeight : int(w);
}

float SharpenNearBorder(const SampleSource& s, int c, int d) {
  if (!s.kernel || s.kernel->divisor == 0) return 0.0f;
  if (c < kSharpenInset || c > s.width - kSharpenInset || d < kSharpenInset || d > s.height - kSharpenInset)
    return 0.0f;
  const int weight = SharpenWeight(d, s.height);
  if (weight == 0) return 0.0f;
  // The inset keeps the 3 x 3 neighbourhood inside the frame.
  int sum = 0;
  const int* tap = s.kernel->taps;
  for (int dy = -1; dy <= 1; ++dy) {
    const uint8_t* p = s.pixels + size_t(d + dy) * size_t(s.width) + size_t(c);
    for (int dx = -1; dx <= 1; ++dx) sum += *tap++ * p[dx];
  }
  return float(sum) / float(s.kernel->divisor) * float(weight) / kWeightScale;
}

int SampleBilinear(const SampleSite& site, const SampleSource& s) {
  return TruncateGrey(Bilinear(s, ClampedPoint(site, s)));
}

int SampleBilinearSharpened(const SampleSite& site, const SampleSource& s) {
  const WarpPoint p = ClampedPoint(site, s);
  return TruncateGrey(Bilinear(s, p) + SharpenNearBorder(s, int(p.x), int(p.y)));
}

float SampleBicubic(const SampleSite& site, const SampleSource& s) {
  const WarpPoint p = ClampedPoint(site, s);
  const WarpPoint dir = ColumnDirection(site);
  const int iy = int(p.y);
  const float t = p.y - float(iy);
  float v[4];
  for (int k = 0; k < 4; ++k) {
    const int row = iy - 1 + k;
    // A column direction without vertical extent reads the row straight.
    const float shift = dir.y == 0.0f ? 0.0f : (float(row) - p.y) * dir.x / dir.y;
    v[k] = RowCubic(s, row, p.x + shift);
  }
  return CatmullRom(v[0], v[1], v[2], v[3], t);
}

int SampleBicubicSharpened(const SampleSite& site, const SampleSource& s) {
  const WarpPoint p = ClampedPoint(site, s);
  return TruncateGrey(SampleBicubic(site, s) + SharpenNearBorder(s, int(p.x), int(p.y)) + kRound);
}

void SampleMap(const WarpMap& map, const SampleSource& source, SamplerKind sampler, uint8_t* out) {
  switch (sampler) {
    case SamplerKind::kBilinear:
      SampleAll(map, source, out, SampleBilinear);
      break;
    case SamplerKind::kBilinearSharpened:
      SampleAll(map, source, out, SampleBilinearSharpened);
      break;
    case SamplerKind::kBicubicSharpened:
      SampleAll(map, source, out, SampleBicubicSharpened);
      break;
  }
}

}  // namespace tg::usb
