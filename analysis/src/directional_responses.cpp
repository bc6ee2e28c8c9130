#include "tg/analysis/directional_responses.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tg/analysis/angles.hpp"

namespace tg::analysis {
namespace {

// The nearest integer, halves away from zero, of a value in [0, 2^31): what
// lroundf gives, without the library call in the per-pixel loop.
inline int RoundNonNegative(float v) {
  const int whole = int(v);
  return whole + (v - float(whole) >= 0.5f ? 1 : 0);
}

// g = 1 / D (1 for D = 0) of every absolute deviation D of 9 samples: the
// same floats as the division, looked up.
constexpr int kMaxDeviation = kDirectionSamples * 255;

struct ReciprocalTable {
  float of[kMaxDeviation + 1];
};

const ReciprocalTable& Reciprocals() {
  static const ReciprocalTable table = [] {
    ReciprocalTable t{};
    t.of[0] = 1.0f;
    for (int d = 1; d <= kMaxDeviation; ++d) t.of[d] = 1.0f / float(d);
    return t;
  }();
  return table;
}

// Absolute deviations of direction k for count pixels from first, in one
// pass over the 9 sample rows. 16-bit lanes hold the sums (at most 9 x 255).
template <class Pixel>
void RowDeviations(const Pixel* first, int count, const int32_t* offset, uint16_t* out) {
  const Pixel* p0 = first + offset[0];
  const Pixel* p1 = first + offset[1];
  const Pixel* p2 = first + offset[2];
  const Pixel* p3 = first + offset[3];
  const Pixel* p4 = first + offset[4];
  const Pixel* p5 = first + offset[5];
  const Pixel* p6 = first + offset[6];
  const Pixel* p7 = first + offset[7];
  const Pixel* p8 = first + offset[8];
  static_assert(kDirectionSamples == 9);
  for (int x = 0; x < count; ++x) {
    const uint16_t sum = uint16_t(p0[x] + p1[x] + p2[x] + p3[x] + p4[x] + p5[x] + p6[x] + p7[x] + p8[x]);
    const int16_t mean = int16_t(sum / kDirectionSamples);
    auto dev = [mean](int16_t v) { return uint16_t(std::abs(int16_t(v - mean))); };
    out[x] = uint16_t(dev(p0[x]) + dev(p1[x]) + dev(p2[x]) + dev(p3[x]) + dev(p4[x]) + dev(p5[x]) + dev(p6[x]) +
                      dev(p7[x]) + dev(p8[x]));
  }
}

// out[16 x + k] = bytes[k][x]: written with one pointer per direction, so
// the compiler sees 16 independent streams and transposes them in registers.
template <int Capacity>
void Interleave(const uint8_t (&bytes)[kDirections][Capacity], int count, uint8_t* __restrict out) {
  static_assert(kDirections == 16);
  const uint8_t* __restrict b0 = bytes[0];
  const uint8_t* __restrict b1 = bytes[1];
  const uint8_t* __restrict b2 = bytes[2];
  const uint8_t* __restrict b3 = bytes[3];
  const uint8_t* __restrict b4 = bytes[4];
  const uint8_t* __restrict b5 = bytes[5];
  const uint8_t* __restrict b6 = bytes[6];
  const uint8_t* __restrict b7 = bytes[7];
  const uint8_t* __restrict b8 = bytes[8];
  const uint8_t* __restrict b9 = bytes[9];
  const uint8_t* __restrict b10 = bytes[10];
  const uint8_t* __restrict b11 = bytes[11];
  const uint8_t* __restrict b12 = bytes[12];
  const uint8_t* __restrict b13 = bytes[13];
  const uint8_t* __restrict b14 = bytes[14];
  const uint8_t* __restrict b15 = bytes[15];
  for (int x = 0; x < count; ++x) {
    uint8_t* o = out + size_t(x) * kDirections;
    o[0] = b0[x], o[1] = b1[x], o[2] = b2[x], o[3] = b3[x], o[4] = b4[x], o[5] = b5[x], o[6] = b6[x], o[7] = b7[x];
    o[8] = b8[x], o[9] = b9[x], o[10] = b10[x], o[11] = b11[x], o[12] = b12[x], o[13] = b13[x], o[14] = b14[x];
    o[15] = b15[x];
  }
}

// Every step below keeps, for each pixel, the order of operations of the
// definition (g, d, the running minimum, the running sum in direction
// order), so a row gives the bytes each pixel alone gives.
template <class Pixel, int Capacity>
void RowResponses(const Pixel* first, int count, uint8_t* out, const DirectionTables& t,
                  DirectionRowScratch<Capacity>& s) {
  count = std::min(count, Capacity);
  const float* reciprocal = Reciprocals().of;
  for (int k = 0; k < kDirections; ++k) RowDeviations(first, count, t.offset[k], s.deviation[k]);
  for (int k = 0; k < kDirections; ++k) {
    for (int x = 0; x < count; ++x) s.response[k][x] = reciprocal[s.deviation[k][x]];
  }
  for (int k = 0; k < kOppositeDirection; ++k) {
    float* a = s.response[k];
    float* b = s.response[k + kOppositeDirection];
    for (int x = 0; x < count; ++x) {
      const float ga = a[x], gb = b[x];
      a[x] = ga - gb;
      b[x] = gb - ga;
    }
  }
  for (int x = 0; x < count; ++x) s.least[x] = s.response[0][x];
  for (int k = 1; k < kDirections; ++k) {
    for (int x = 0; x < count; ++x) s.least[x] = s.response[k][x] < s.least[x] ? s.response[k][x] : s.least[x];
  }
  for (int x = 0; x < count; ++x) s.total[x] = 0.0f;
  for (int k = 0; k < kDirections; ++k) {
    for (int x = 0; x < count; ++x) {
      s.response[k][x] -= s.least[x];
      s.total[x] += s.response[k][x];
    }
  }
  for (int k = 0; k < kDirections; ++k) {
    for (int x = 0; x < count; ++x) {
      const float total = s.total[x] > 0.0f ? s.total[x] : 1.0f;  // T = 0: no output
      s.bytes[k][x] = uint8_t(RoundNonNegative(float(kResponseScale) * s.response[k][x] / total));
    }
  }
  // A pixel with T = 0 keeps the bytes it had.
  for (int x = 0; x < count; ++x) {
    if (s.total[x] > 0.0f) continue;
    for (int k = 0; k < kDirections; ++k) s.bytes[k][x] = out[size_t(x) * kDirections + size_t(k)];
  }
  Interleave(s.bytes, count, out);
}

}  // namespace

void Img_BuildDirectionTables(DirectionTables& t, int width) {
  t.width = width;
  for (int k = 0; k < kDirections; ++k) {
    const float angle = float(k) * kPi / float(kDirections);
    t.cos[k] = std::cos(angle);
    t.sin[k] = std::sin(angle);
    t.cos2[k] = std::cos(2.0f * angle);
    t.sin2[k] = std::sin(2.0f * angle);
    for (int j = -kDirectionRadius; j <= kDirectionRadius; ++j) {
      const long dx = std::lround(float(j) * t.cos[k]);
      const long dy = std::lround(float(j) * t.sin[k]);
      t.offset[k][j + kDirectionRadius] = int32_t(dx + long(width) * dy);
    }
  }
}

void Img_PixelDirections(const uint8_t* p, uint8_t out[kDirections], const DirectionTables& t) {
  DirectionRowScratch<1> scratch;
  RowResponses(p, 1, out, t, scratch);
}

void Img_PixelDirectionsRow(const uint8_t* first, int count, uint8_t* out, const DirectionTables& t,
                            DirectionRowBuffers& scratch) {
  RowResponses(first, count, out, t, scratch);
}

void Img_PixelDirectionsRow(const int16_t* first, int count, uint8_t* out, const DirectionTables& t,
                            DirectionRowBuffers& scratch) {
  RowResponses(first, count, out, t, scratch);
}

}  // namespace tg::analysis
