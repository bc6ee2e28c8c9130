#include "tg/extraction/section_table.hpp"

#include <cmath>
#include <cstdlib>

#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/angles.hpp"

namespace tg::extraction {
namespace {

using analysis::kHalfPi;
using analysis::kPi;

int Sign(int v) { return (v > 0) - (v < 0); }

SectionTable BuildTable() {
  SectionTable table;
  for (int code = 0; code < kSectionCodes; ++code) table.lines[code] = Ext_BuildSectionLine(code);
  return table;
}

}  // namespace

SectionLine Ext_BuildSectionLine(int code) {
  const float theta = float(code) * analysis::kCodeStep - kHalfPi;
  const int ex = int(std::lround(float(kSectionHalfLength) * std::cos(theta)));
  const int ey = int(std::lround(float(kSectionHalfLength) * std::sin(theta)));
  const bool alongX = std::abs(ex) > std::abs(ey);  // ties go to y
  const int major = alongX ? ex : ey;
  const int other = alongX ? ey : ex;
  // Start at the endpoint with the smaller major coordinate: -E when E's is positive.
  const int startOther = major > 0 ? -other : other;
  const int step = Sign(-startOther - startOther);
  const int half = std::abs(major);
  const float slope = float(std::abs(other)) / float(half);
  SectionLine line;
  line.count = 2 * half + 1;
  line.steep = std::abs(code - kHorizontalCode) > kSteepDistance;
  for (int i = 0; i < line.count; ++i) {
    const int m = -half + i;
    const int o = startOther + step * int(slope * float(i) + 0.5f);
    line.dx[i] = int8_t(alongX ? m : o);
    line.dy[i] = int8_t(alongX ? o : m);
  }
  return line;
}

const SectionTable& Ext_SectionTable() {
  static const SectionTable table = BuildTable();
  return table;
}

uint8_t Ext_SectionCode(float g) {
  float a = g + kHalfPi;
  if (a > analysis::kThreeHalvesPi) a -= analysis::kTwoPi;
  if (a > kHalfPi) a -= kPi;
  return uint8_t(std::lround((a + kHalfPi) / kPi * 256.0f) & 0xFF);
}

}  // namespace tg::extraction
