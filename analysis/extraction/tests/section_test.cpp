// The section lines, the grey profile across a ridge and the mean grey of a
// band along a step, on hand-drawn images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "extraction_test_support.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/extraction/line_walk.hpp"
#include "tg/extraction/section_profile.hpp"
#include "tg/extraction/section_table.hpp"

namespace tg::extraction {
namespace {

using analysis::kHalfPi;
using analysis::kPi;
using testing::Blank;
using testing::Rig;

TEST(SectionTable, AxesAndLengths) {
  const SectionTable& t = Ext_SectionTable();
  const SectionLine& vertical = t.lines[0];
  const SectionLine& horizontal = t.lines[128];
  ASSERT_EQ(vertical.count, 15);
  ASSERT_EQ(horizontal.count, 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(vertical.dx[i], 0);
    EXPECT_EQ(vertical.dy[i], i - 7);
    EXPECT_EQ(horizontal.dx[i], i - 7);
    EXPECT_EQ(horizontal.dy[i], 0);
  }
  EXPECT_TRUE(vertical.steep);
  EXPECT_FALSE(horizontal.steep);
  // The diagonals tie (5, 5): one point per y, 11 in all, starting at the
  // endpoint with the smaller y.
  EXPECT_EQ(t.lines[64].count, 11);
  EXPECT_EQ(t.lines[64].dx[0], 5);
  EXPECT_EQ(t.lines[64].dy[0], -5);
  EXPECT_EQ(t.lines[192].dx[0], -5);
  EXPECT_EQ(t.lines[192].dy[0], -5);
}

// Every line is a connected digital line from E to -E (or back) through the
// origin, one point per step of its major axis, within a pixel of the
// code's angle. (The rounding of the other coordinate, the integer part of
// slope x i + 0.5, is not symmetric at exact halves, so neither are all lines.)
TEST(SectionTable, EveryLineIsADigitalLineAtItsAngle) {
  int counts[16] = {};
  for (int code = 0; code < kSectionCodes; ++code) {
    const SectionLine& l = Ext_SectionTable().lines[code];
    ASSERT_TRUE(l.count == 11 || l.count == 13 || l.count == 15) << code;
    ++counts[l.count];
    const int n = l.count, middle = n / 2;
    EXPECT_EQ(l.dx[middle], 0) << code;
    EXPECT_EQ(l.dy[middle], 0) << code;
    const double theta = code * M_PI / 256 - M_PI / 2;
    EXPECT_EQ(l.dx[0], -l.dx[n - 1]) << code;
    EXPECT_EQ(l.dy[0], -l.dy[n - 1]) << code;
    EXPECT_EQ(std::lround(7 * std::fabs(std::cos(theta))), std::abs(l.dx[0])) << code;
    for (int i = 0; i < n; ++i) {
      // Distance of the point from the ideal line through the origin.
      EXPECT_LE(std::fabs(l.dx[i] * std::sin(theta) - l.dy[i] * std::cos(theta)), 1.0) << code;
      if (i == 0) continue;
      const int stepX = std::abs(l.dx[i] - l.dx[i - 1]), stepY = std::abs(l.dy[i] - l.dy[i - 1]);
      EXPECT_EQ(std::max(stepX, stepY), 1) << code;
    }
    EXPECT_EQ(l.steep, std::abs(code - 128) > 63) << code;
  }
  EXPECT_GT(counts[15], 0);
  EXPECT_GT(counts[13], 0);
  EXPECT_GT(counts[11], 0);
}

// The section across a walking direction: vertical across a horizontal walk.
TEST(SectionTable, CodeAcrossTheWalkingDirection) {
  const struct {
    float g;
    int code;
  } cases[] = {{0.0f, 0},     {kHalfPi, 128},     {kPi, 0},        {3 * kHalfPi, 128},
               {kPi / 4, 64}, {3 * kPi / 4, 192}, {-kPi / 4, 192}, {2 * kPi - 0.01f, 255}};
  for (const auto& c : cases) EXPECT_EQ(Ext_SectionCode(c.g), c.code) << c.g;
  // Both senses of a ridge have the same section.
  for (float theta = -1.5f; theta < 1.5f; theta += 0.1f)
    EXPECT_EQ(Ext_SectionCode(theta), Ext_SectionCode(theta + kPi)) << theta;
}

class SectionProfile : public ::testing::Test {
 protected:
  void SetUp() override { Blank(rig, kSize, kSize, 200); }
  RidgeImage Image() {
    rig.state->grey.Load(rig.pixels.data(), kSize, kSize, kGreyGuardLevel);
    return RidgeImage{rig.state->grey.Pixels(), rig.state->mark.Pixels(), kSize, kSize};
  }
  void Set(int x, int y, uint8_t v) { rig.pixels[size_t(y) * kSize + x] = v; }
  int Minima(Point centre, uint8_t code, SectionMinima& out) { return Ext_Section(Image(), centre, code, 1, out); }

  static constexpr int kSize = 64;
  static constexpr Point kCentre{32, 32};
  Rig rig;
};

// A dark column seen by the horizontal section: found within 4 points of the
// middle, never next to the section's ends.
TEST_F(SectionProfile, DarkColumnFoundAwayFromTheEnds) {
  for (int offset = -7; offset <= 7; ++offset) {
    SetUp();
    for (int y = 0; y < kSize; ++y) Set(kCentre.x + offset, y, 40);
    SectionMinima m;
    const int found = Minima(kCentre, 128, m);
    if (std::abs(offset) <= 4) {
      ASSERT_EQ(found, 1) << offset;
      EXPECT_EQ(m.At(kCentre, 0), (Point{kCentre.x + offset, kCentre.y})) << offset;
    } else {
      EXPECT_EQ(found, 0) << offset;
    }
  }
}

// Samples are thickened across the section: along x on steep sections, along
// y on flat ones, so a dark pixel one step beside the line counts.
TEST_F(SectionProfile, SamplesThickenedAcrossTheLine) {
  SectionMinima m;
  Set(kCentre.x + 1, kCentre.y + 2, 0);  // beside the vertical line, along x
  ASSERT_EQ(Minima(kCentre, 0, m), 1);
  EXPECT_EQ(m.At(kCentre, 0), (Point{kCentre.x, kCentre.y + 2}));
  EXPECT_EQ(Minima(kCentre, 128, m), 0);  // not beside the horizontal line along y
  SetUp();
  Set(kCentre.x + 2, kCentre.y + 1, 0);  // beside the horizontal line, along y
  ASSERT_EQ(Minima(kCentre, 128, m), 1);
  EXPECT_EQ(m.At(kCentre, 0), (Point{kCentre.x + 2, kCentre.y}));
  EXPECT_EQ(Minima(kCentre, 0, m), 0);
}

TEST_F(SectionProfile, RunsCountOnceAtTheirMiddleAndMinimaComeInOrder) {
  SectionMinima m;
  EXPECT_EQ(Minima(kCentre, 128, m), 0);  // a flat profile has no minimum
  // Two equal dark columns next to each other smooth into a run of two equal
  // values: one minimum, at the first of the two ((first + last) / 2).
  for (int y = 0; y < kSize; ++y) Set(kCentre.x - 1, y, 40), Set(kCentre.x, y, 40);
  ASSERT_EQ(Minima(kCentre, 128, m), 1);
  EXPECT_EQ(m.positions[0], 6);
  // Two separate ridges: both, left to right.
  SetUp();
  for (int y = 0; y < kSize; ++y) Set(kCentre.x - 3, y, 40), Set(kCentre.x + 3, y, 60);
  ASSERT_EQ(Minima(kCentre, 128, m), 2);
  EXPECT_EQ(m.positions[0], 4);
  EXPECT_EQ(m.positions[1], 10);
}

TEST_F(SectionProfile, MeanGreyAlongABand) {
  // Rows 31, 32, 33 of 30, 60 and 91: the band along row 32 averages them.
  for (int x = 0; x < kSize; ++x) Set(x, 31, 30), Set(x, 32, 60), Set(x, 33, 91);
  const RidgeImage image = Image();
  EXPECT_EQ(Ext_MeanGreyAlong(image, {10, 32}, {20, 32}), 60);  // 181 / 3 = 60.33
  // The endpoints do not count.
  Set(10, 32, 0);
  Set(20, 32, 0);
  EXPECT_EQ(Ext_MeanGreyAlong(Image(), {10, 32}, {20, 32}), 60);
  // Two points or fewer: 0.
  EXPECT_EQ(Ext_MeanGreyAlong(image, {10, 32}, {10, 32}), 0);
  EXPECT_EQ(Ext_MeanGreyAlong(image, {10, 32}, {11, 33}), 0);
  // A steep band reads its neighbours along x: column 40 of 100 beside 200s.
  SetUp();
  for (int y = 0; y < kSize; ++y) Set(40, y, 101);
  EXPECT_EQ(Ext_MeanGreyAlong(Image(), {41, 10}, {41, 20}), 167);  // 501 / 3 = 167
  // Halves round up: two inner points summing 1005 over 6 pixels give 167.5.
  Set(40, 11, 104);
  EXPECT_EQ(Ext_MeanGreyAlong(Image(), {41, 10}, {41, 13}), 168);
}

TEST_F(SectionProfile, MarkedSegmentsAreThickenedAcrossTheirLongerAxis) {
  const RidgeImage image = Image();
  rig.state->mark.Fill(kSize, kSize, 0);
  Ext_MarkSegment(image, {10, 10}, {20, 13}, 1);
  int marked = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) marked += image.mark[y * kSize + x];
  EXPECT_EQ(marked, 11 * 3);  // 11 points along x, each with its two y neighbours
  EXPECT_EQ(image.Mark({10, 9}), kMarked);
  EXPECT_EQ(image.Mark({20, 14}), kMarked);
  EXPECT_EQ(image.Mark({9, 10}), 0);
}

}  // namespace
}  // namespace tg::extraction
