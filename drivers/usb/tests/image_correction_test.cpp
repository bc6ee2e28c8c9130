// Geometry correction of raw frames: corner checks and tags, sample maps,
// grey tables, samplers, the corrected images at every output size, and the
// block-contrast image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tg/common/grey_image.hpp"
#include "tg/sim/sim_frame_render.hpp"
#include "tg/usb/block_contrast.hpp"
#include "tg/usb/image_correction.hpp"

namespace tg::usb {
namespace {

constexpr int kFrameW = 1600, kFrameH = 1920;
constexpr uint8_t kInside = 200, kOutside = 30, kLine = 60;
// Marker levels of c0, c1, c2 and c3, each a disc centred on its corner.
constexpr uint8_t kMarkers[4] = {10, 70, 130, 170};
constexpr float kMarkerRadius = 20.0f;
constexpr float kLineHalfWidth = 5.5f;
constexpr float kColumnFractions[3] = {0.25f, 0.5f, 0.75f};
// Horizontal lines, as height fractions up from the c2-c3 edge.
constexpr float kRowFractions[2] = {0.3f, 0.7f};

constexpr WarpCorners kRectangle{{200, 150}, {1400, 150}, {200, 1750}, {1400, 1750}};
// A tilted keystone, wider at the top, like the optics of a current scanner.
constexpr WarpCorners kKeystone{{150, 110}, {1450, 90}, {260, 1800}, {1350, 1815}};

WarpPoint Lerp(WarpPoint a, WarpPoint b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

float Cross(WarpPoint o, WarpPoint a, WarpPoint p) { return (a.x - o.x) * (p.y - o.y) - (a.y - o.y) * (p.x - o.x); }

bool InsideQuad(const WarpCorners& c, WarpPoint p) {
  const WarpPoint ring[4] = {c.c0, c.c1, c.c3, c.c2};
  for (int i = 0; i < 4; ++i)
    if (Cross(ring[i], ring[(i + 1) % 4], p) < 0.0f) return false;
  return true;
}

void DrawSegment(GreyImage& img, WarpPoint a, WarpPoint b, float half, uint8_t level) {
  const int x0 = std::max(0, int(std::min(a.x, b.x) - half) - 1),
            x1 = std::min(img.width - 1, int(std::max(a.x, b.x) + half) + 1);
  const int y0 = std::max(0, int(std::min(a.y, b.y) - half) - 1),
            y1 = std::min(img.height - 1, int(std::max(a.y, b.y) + half) + 1);
  const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float t =
          len2 > 0.0f ? std::clamp(((float(x) - a.x) * dx + (float(y) - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
      const float ex = a.x + t * dx - float(x), ey = a.y + t * dy - float(y);
      if (ex * ex + ey * ey <= half * half) img.At(x, y) = level;
    }
}

void DrawDisc(GreyImage& img, WarpPoint c, float r, uint8_t level) { DrawSegment(img, c, c, r, level); }

// The platen as the optics show it: the inside of the quadrilateral, grid
// lines joining points at the same fraction of opposite edges, and the
// corner markers.
GreyImage RenderFrame(const WarpCorners& c) {
  GreyImage img(kFrameW, kFrameH, kOutside);
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x)
      if (InsideQuad(c, {float(x), float(y)})) img.At(x, y) = kInside;
  for (float t : kColumnFractions) DrawSegment(img, Lerp(c.c0, c.c1, t), Lerp(c.c2, c.c3, t), kLineHalfWidth, kLine);
  for (float f : kRowFractions) DrawSegment(img, Lerp(c.c2, c.c0, f), Lerp(c.c3, c.c1, f), kLineHalfWidth, kLine);
  const WarpPoint corners[4] = {c.c0, c.c1, c.c2, c.c3};
  for (int k = 0; k < 4; ++k) DrawDisc(img, corners[k], kMarkerRadius, kMarkers[k]);
  return img;
}

// The frame at half or quarter resolution: rounded block means.
GreyImage Reduce(const GreyImage& full, int factor) {
  GreyImage out(full.width / factor, full.height / factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      int sum = 0;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) sum += full.At(x * factor + i, y * factor + j);
      out.At(x, y) = uint8_t((sum + factor * factor / 2) / (factor * factor));
    }
  return out;
}

std::unique_ptr<CorrectionContext> ContextWith(const WarpCorners& c, int w = kFrameW, int h = kFrameH) {
  auto ctx = std::make_unique<CorrectionContext>();
  Correction_SetCorners(*ctx, c, w, h);
  return ctx;
}

int Correct(CorrectionContext& ctx, CorrectionRequest request, const GreyImage& raw) {
  return CorrectRawFrame(ctx, request, raw.pixels.data(), raw.pixels.size(), uint32_t(raw.width), uint32_t(raw.height));
}

GreyImage Output(const CorrectionContext& ctx) {
  GreyImage out(ctx.workWidth, ctx.workHeight);
  EXPECT_TRUE(CopyRowsBottomUp(ctx, out.width, out.height, out.pixels.data()));
  return out;
}

// ---------------------------------------------------------------- corners

struct CornerCase {
  const char* name;
  WarpCorners corners;
  int width, height;
  CornerFault fault;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const CornerCase kCornerCases[] = {
    {"keystone", kKeystone, kFrameW, kFrameH, CornerFault::kNone},
    {"rectangle", kRectangle, kFrameW, kFrameH, CornerFault::kNone},
    {"frame edges", {{0, 0}, {1599, 0}, {0, 1919}, {1599, 1919}}, kFrameW, kFrameH, CornerFault::kNone},
    {"mirrored", {{1400, 150}, {200, 150}, {1400, 1750}, {200, 1750}}, kFrameW, kFrameH, CornerFault::kNone},
    {"horizontal left edge",
     {{150, 110}, {1450, 90}, {260, 110}, {1350, 1815}},
     kFrameW,
     kFrameH,
     CornerFault::kHorizontalSide},
    {"horizontal right edge",
     {{150, 110}, {1450, 90}, {260, 1800}, {1350, 90}},
     kFrameW,
     kFrameH,
     CornerFault::kHorizontalSide},
    {"all zero (no tags)", {}, kFrameW, kFrameH, CornerFault::kHorizontalSide},
    {"top without width",
     {{700, 110}, {700, 90}, {260, 1800}, {1350, 1815}},
     kFrameW,
     kFrameH,
     CornerFault::kDegenerateWidth},
    {"crossed widths",
     {{1450, 110}, {150, 90}, {260, 1800}, {1350, 1815}},
     kFrameW,
     kFrameH,
     CornerFault::kDegenerateWidth},
    {"NaN", {{kNaN, 110}, {1450, 90}, {260, 1800}, {1350, 1815}}, kFrameW, kFrameH, CornerFault::kNotFinite},
    {"infinite", {{150, 110}, {1450, 90}, {260, kInf}, {1350, 1815}}, kFrameW, kFrameH, CornerFault::kNotFinite},
    {"left of the frame",
     {{-1, 110}, {1450, 90}, {260, 1800}, {1350, 1815}},
     kFrameW,
     kFrameH,
     CornerFault::kOutsideFrame},
    {"right of the frame",
     {{150, 110}, {1600, 90}, {260, 1800}, {1350, 1815}},
     kFrameW,
     kFrameH,
     CornerFault::kOutsideFrame},
    {"below the frame",
     {{150, 110}, {1450, 90}, {260, 1800}, {1350, 1920}},
     kFrameW,
     kFrameH,
     CornerFault::kOutsideFrame},
    {"far away", {{150, 110}, {1450, 90}, {260, 1800}, {3.2e9f, 1815}}, kFrameW, kFrameH, CornerFault::kOutsideFrame},
    {"frame size unknown", kKeystone, 0, 0, CornerFault::kOutsideFrame},
};

class CornerCheck : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerCheck, FaultAndMapBuild) {
  const CornerCase& c = GetParam();
  EXPECT_EQ(WarpCorners_Check(c.corners, c.width, c.height), c.fault);
  auto ctx = ContextWith(c.corners, c.width, c.height);
  const int expected = c.fault == CornerFault::kNone ? ZELKUSB_OK : kCorrectionBadDeviceData;
  EXPECT_EQ(BuildWarpMaps(*ctx), expected);
  const GreyImage raw(kFrameW, kFrameH, kInside);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kFull500, raw), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CornerCheck, ::testing::ValuesIn(kCornerCases), [](const auto& info) {
  std::string n = info.param.name;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(uint8_t(ch)); }, '_');
  return n;
});

// A scanner whose corners are refused must not be served with the maps of
// the scanner opened before it.
TEST(WarpMaps, RefusedCornersNeverReuseEarlierMaps) {
  auto ctx = ContextWith(kKeystone);
  ASSERT_EQ(BuildWarpMaps(*ctx), ZELKUSB_OK);
  const GreyImage full = RenderFrame(kKeystone), half = Reduce(full, 2), quarter = Reduce(full, 4);
  ASSERT_EQ(Correct(*ctx, CorrectionRequest::kFull500, full), ZELKUSB_OK);

  Correction_SetCorners(*ctx, WarpCorners{}, kFrameW, kFrameH);  // the next scanner has no corners
  EXPECT_EQ(BuildWarpMaps(*ctx), kCorrectionBadDeviceData);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kFull500, full), kCorrectionBadDeviceData);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kFull1000, full), kCorrectionBadDeviceData);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kHalfTo500, half), kCorrectionBadDeviceData);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kHalfTo250, half), kCorrectionBadDeviceData);
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kQuarterContrast, quarter), kCorrectionBadDeviceData);

  Correction_SetCorners(*ctx, kRectangle, kFrameW, kFrameH);  // good corners again
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kFull500, full), ZELKUSB_OK);
}

TEST(WarpMaps, BuiltOnFirstUseAndNeverFromNothing) {
  const GreyImage raw(kFrameW, kFrameH, kInside);
  CorrectionContext fresh;  // no corners were ever read
  EXPECT_EQ(Correct(fresh, CorrectionRequest::kFull500, raw), kCorrectionBadDeviceData);
  auto ctx = ContextWith(kKeystone);  // corners stored, maps not built yet
  EXPECT_EQ(Correct(*ctx, CorrectionRequest::kFull500, raw), ZELKUSB_OK);
  EXPECT_EQ(ctx->mapsState, MapsState::kBuilt);
}

// ------------------------------------------------------------------- tags

std::vector<uint8_t> Entry(uint8_t tag, std::vector<uint8_t> data, int lengthDelta = 0) {
  const uint32_t n = uint32_t(int(data.size()) + lengthDelta);
  data.insert(data.begin(), {tag, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  return data;
}

std::vector<uint8_t> Tenths(int16_t x, int16_t y) {
  return {uint8_t(x), uint8_t(uint16_t(x) >> 8), uint8_t(y), uint8_t(uint16_t(y) >> 8)};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void ExpectPoint(WarpPoint p, float x, float y) {
  EXPECT_FLOAT_EQ(p.x, x);
  EXPECT_FLOAT_EQ(p.y, y);
}

TEST(CornerTags, TagsOneToFourAreC0C2C1C3) {
  const auto data = Join({Entry(9, {'S', 'I', 'M'}), Entry(3, Tenths(14505, 905)), Entry(1, Tenths(1502, 1100)),
                          Entry(4, Tenths(13500, 18150)), Entry(7, {}), Entry(2, Tenths(-26, 18000))});
  const WarpCorners c = WarpCorners_FromTags(data.data(), data.size());
  ExpectPoint(c.c0, 150.2f, 110.0f);
  ExpectPoint(c.c1, 1450.5f, 90.5f);
  ExpectPoint(c.c2, -2.6f, 1800.0f);
  ExpectPoint(c.c3, 1350.0f, 1815.0f);
}

TEST(CornerTags, BadEntriesAreSkippedWithinTheData) {
  // Tag 1 too short, tag 3 twice (the first counts), tag 4 running past the end.
  const auto data = Join({Entry(1, {1, 2, 3}), Entry(2, Tenths(20, 30)), Entry(3, Tenths(40, 50)),
                          Entry(3, Tenths(60, 70)), Entry(4, Tenths(80, 90), 1)});
  const WarpCorners c = WarpCorners_FromTags(data.data(), data.size());
  ExpectPoint(c.c0, 0, 0);
  ExpectPoint(c.c2, 2, 3);
  ExpectPoint(c.c1, 4, 5);
  ExpectPoint(c.c3, 0, 0);
  // Every cut of the data stays inside it.
  for (size_t n = 0; n <= data.size(); ++n) WarpCorners_FromTags(data.data(), n);
  const uint8_t huge[] = {1, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  ExpectPoint(WarpCorners_FromTags(huge, sizeof huge).c0, 0, 0);
  ExpectPoint(WarpCorners_FromTags(nullptr, 100).c0, 0, 0);
}

TEST(CornerTags, WarpValuesInCommandOrder) {
  const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const WarpCorners c = WarpCorners_FromWarp(v);
  ExpectPoint(c.c0, 1, 2);
  ExpectPoint(c.c1, 3, 4);
  ExpectPoint(c.c2, 5, 6);
  ExpectPoint(c.c3, 7, 8);
}

// ------------------------------------------------------------ frame sizes

struct SizeCase {
  uint32_t width, height;
  size_t received;
  int status;
};

const SizeCase kSizeCases[] = {
    {1600, 1920, 3072000, ZELKUSB_OK},
    {1, 1, 1, ZELKUSB_OK},
    {800, 960, 768000 + 5, ZELKUSB_OK},
    {0, 1920, 3072000, kCorrectionBadDeviceData},
    {1600, 0, 3072000, kCorrectionBadDeviceData},
    {1600, 1920, 3071999, kCorrectionBadDeviceData},                               // fewer bytes than pixels
    {1601, 1920, 4000000, kCorrectionBadDeviceData},                               // larger than the raw buffer
    {65536, 65536, std::numeric_limits<size_t>::max(), kCorrectionBadDeviceData},  // 2^32 pixels
    {0xFFFFFFFFu, 0xFFFFFFFFu, std::numeric_limits<size_t>::max(), kCorrectionBadDeviceData},
};

TEST(RawFrameSize, CheckedAgainstBytesAndBuffer) {
  for (const SizeCase& c : kSizeCases)
    EXPECT_EQ(CheckRawFrame(c.width, c.height, c.received), c.status)
        << c.width << " x " << c.height << " in " << c.received;
}

TEST(RawFrameSize, RefusedFrameIsNotRead) {
  auto ctx = ContextWith(kKeystone);
  std::vector<uint8_t> raw(1000, kInside);
  EXPECT_EQ(CorrectRawFrame(*ctx, CorrectionRequest::kFull500, raw.data(), raw.size(), 1600, 1920),
            kCorrectionBadDeviceData);
  EXPECT_EQ(CorrectRawFrame(*ctx, CorrectionRequest::kFull500, nullptr, 3072000, 1600, 1920), kCorrectionBadDeviceData);
  // A small frame that does hold its pixels is read with every map point
  // clamped to it.
  EXPECT_EQ(CorrectRawFrame(*ctx, CorrectionRequest::kHalfTo250, raw.data(), raw.size(), 40, 25), ZELKUSB_OK);
  EXPECT_EQ(CorrectRawFrame(*ctx, CorrectionRequest::kFull1000, raw.data(), raw.size(), 1, 1), ZELKUSB_OK);
}

// ------------------------------------------------------------------- maps

TEST(WarpMaps, RampsOfTheProfile) {
  float v[10] = {};
  FillRamp(v, 0, 4, 3.0f, 2.0f);  // 1 .. 1.5
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[2], 1.25f);
  EXPECT_FLOAT_EQ(v[4], 1.5f);
  FillRamp(v, 4, 9, 1.0f, 2.0f);  // from 1.5 down by 0.5 in all
  EXPECT_FLOAT_EQ(v[9], 1.0f);
  EXPECT_FLOAT_EQ(v[5], 1.4f);
}

// Axis-aligned corners: horizontal rows, evenly spaced columns; the profile
// dips to 0.99 at a third of the height and ends within 0.02 % of 1, so the
// rows stay within 1 % of an even spacing.
TEST(WarpMaps, RectangleGivesStraightEvenGrid) {
  std::vector<float> r(500);
  WarpProfile(r.data(), 500, 1200.0f, 1200.0f);
  EXPECT_FLOAT_EQ(r[0], 1.0f);
  EXPECT_NEAR(r[166], 0.99f, 1e-6f);
  EXPECT_NEAR(r[499], 1.0f, 2e-4f);

  auto ctx = ContextWith(kRectangle);
  ASSERT_EQ(BuildWarpMaps(*ctx), ZELKUSB_OK);
  const WarpMap& m = ctx->Map(WarpMapId::kFull);
  for (int n = 0; n < m.height; ++n) {
    const float even = 1750.0f - 1600.0f * float(n) / 499.0f;
    EXPECT_NEAR(m.At(0, n).y, even, 0.01f * 1600.0f) << n;
    for (int j = 0; j < m.width; j += 37) {
      EXPECT_FLOAT_EQ(m.At(j, n).y, m.At(0, n).y);
      EXPECT_NEAR(m.At(j, n).x, 200.0f + 1200.0f * float(j) / 499.0f, 1e-3f);
    }
  }
}

// Row 0 of every map is the c2-c3 edge and its last row the c0-c1 edge, at
// the scale of the frame the map reads.
TEST(WarpMaps, MapEdgesAreTheCornerEdges) {
  auto ctx = ContextWith(kKeystone);
  ASSERT_EQ(BuildWarpMaps(*ctx), ZELKUSB_OK);
  const std::pair<WarpMapId, float> maps[] = {{WarpMapId::kFull, 1.0f},
                                              {WarpMapId::kHalfToFull, 0.5f},
                                              {WarpMapId::kHalfToHalf, 0.5f},
                                              {WarpMapId::kQuarter, 0.25f},
                                              {WarpMapId::kDouble, 1.0f}};
  for (const auto& [id, k] : maps) {
    const WarpMap& m = ctx->Map(id);
    const int w = m.width - 1, h = m.height - 1;
    const WarpPoint expected[4][2] = {
        {m.At(0, h), kKeystone.c0}, {m.At(w, h), kKeystone.c1}, {m.At(0, 0), kKeystone.c2}, {m.At(w, 0), kKeystone.c3}};
    for (const auto& [got, corner] : expected) {
      EXPECT_NEAR(got.x, corner.x * k, 1e-2f);
      EXPECT_NEAR(got.y, corner.y * k, 1e-2f);
    }
  }
  EXPECT_EQ(ctx->Map(WarpMapId::kDouble).width, kDoubleSide);
  EXPECT_EQ(ctx->Map(WarpMapId::kHalfToHalf).height, kHalfSide);
}

// Every column of a keystone map lies on the straight line between the
// points at the same fraction of the top and bottom edges.
TEST(WarpMaps, KeystoneColumnsAreStraight) {
  auto ctx = ContextWith(kKeystone);
  ASSERT_EQ(BuildWarpMaps(*ctx), ZELKUSB_OK);
  const WarpMap& m = ctx->Map(WarpMapId::kFull);
  for (int j = 0; j < m.width; j += 49) {
    const float t = float(j) / 499.0f;
    const WarpPoint top = Lerp(kKeystone.c0, kKeystone.c1, t), bottom = Lerp(kKeystone.c2, kKeystone.c3, t);
    for (int n = 0; n < m.height; n += 7) EXPECT_NEAR(Cross(bottom, top, m.At(j, n)) / 1700.0f, 0.0f, 0.05f);
  }
}

// ------------------------------------------------------------ grey tables

TEST(GreyTables, SelectionAndGain) {
  GreyTables t;
  GreyTables_Build(t);
  EXPECT_EQ(GreyTables_Current(t), t.identity.data());
  const std::pair<int, const float*> choices[] = {{1, t.gain.data()},
                                                  {2, t.stretch.data()},
                                                  {0, t.identity.data()},
                                                  {3, t.identity.data()},
                                                  {-1, t.identity.data()}};
  for (const auto& [kind, table] : choices) {
    SelectGrayLut(t, kind);
    EXPECT_EQ(GreyTables_Current(t), table) << kind;
  }
  EXPECT_FLOAT_EQ(t.gain[16], 17.0f);
  EXPECT_FLOAT_EQ(t.gain[200], 212.5f);
  EXPECT_FLOAT_EQ(t.gain[240], 255.0f);
  EXPECT_FLOAT_EQ(t.identity[255], 255.0f);
}

struct StretchCase {
  const char* name;
  std::vector<std::pair<uint8_t, int>> levels;  // (level, pixels at even positions)
  int peak;
  float scale;  // of the stretch table
};

TEST(GreyTables, StretchFromTheBackgroundPeak) {
  const StretchCase cases[] = {
      {"peak 230", {{230, 50}, {250, 40}, {120, 500}}, 230, 255.0f / 230.0f},
      {"peak 205 keeps the levels", {{205, 50}, {240, 10}}, 205, 1.0f},
      {"peak 210 stretches", {{210, 50}}, 210, 255.0f / 210.0f},
      {"tie: the lowest level", {{240, 30}, {220, 30}}, 220, 255.0f / 220.0f},
      {"no bright level", {{100, 30}}, 200, 1.0f},
  };
  for (const StretchCase& c : cases) {
    std::vector<uint8_t> raw;
    for (const auto& [level, n] : c.levels)
      for (int i = 0; i < n; ++i) raw.insert(raw.end(), {level, 255});  // odd pixels are not counted
    const int w = int(raw.size()) / 2;
    EXPECT_EQ(StretchPeakLevel(raw.data(), w, 2), c.peak) << c.name;
    GreyTables t;
    BuildStretchLut(t, raw.data(), w, 2);
    EXPECT_NEAR(t.stretch[100], std::min(255.0f, 100.0f * c.scale), 1e-3f) << c.name;
    EXPECT_NEAR(t.stretch[c.peak], std::min(255.0f, float(c.peak) * c.scale), 1e-3f) << c.name;
    EXPECT_LE(t.stretch[255], 255.0f);
  }
}

// ---------------------------------------------------------------- samplers

// A raw frame and a one-row map around a point, for sampler cases.
struct SamplerFixture {
  GreyImage raw;
  WarpMap map;
  GreyTables tables;
  SharpenKernel kernel = SharpenKernel_Border();

  SamplerFixture(int w, int h, uint8_t fill) : raw(w, h, fill) {
    map.width = 1;
    map.height = 2;
    map.points.resize(2);
    GreyTables_Build(tables);
  }
  SampleSource Source() const { return {raw.pixels.data(), raw.width, raw.height, tables.identity.data(), &kernel}; }
  // The sample at p; the next map row lies at p + direction.
  SampleSite At(WarpPoint p, WarpPoint direction = {0.0f, 1.0f}) {
    map.points[0] = p;
    map.points[1] = {p.x + direction.x, p.y + direction.y};
    return {&map, 0, 0};
  }
};

TEST(Samplers, CatmullRomPassesThroughItsKnots) {
  EXPECT_FLOAT_EQ(CatmullRom(3, 10, 20, 7, 0.0f), 10.0f);
  EXPECT_FLOAT_EQ(CatmullRom(3, 10, 20, 7, 1.0f), 20.0f);
  EXPECT_FLOAT_EQ(CatmullRom(0, 10, 20, 30, 0.25f), 12.5f);  // linear data stays linear
  EXPECT_FLOAT_EQ(CatmullRom(0, 0, 100, 100, 0.5f), 50.0f);
}

TEST(Samplers, BilinearWeightsAndTruncation) {
  SamplerFixture f(8, 8, 0);
  f.raw.At(2, 3) = 100;
  f.raw.At(3, 3) = 200;
  f.raw.At(2, 4) = 50;
  f.raw.At(3, 4) = 10;
  // 0.5*0.75*100 + 0.5*0.25*200 + 0.5*0.75*50 + 0.5*0.25*10 = 82.5
  EXPECT_EQ(SampleBilinear(f.At({2.25f, 3.5f}), f.Source()), 82);
  EXPECT_EQ(SampleBilinear(f.At({3.0f, 4.0f}), f.Source()), 10);
  // Outside the frame the point is clamped to it.
  EXPECT_EQ(SampleBilinear(f.At({-40.0f, 3.0f}), f.Source()), 0);
  EXPECT_EQ(SampleBilinear(f.At({kNaN, kInf}), f.Source()), 0);
  f.raw.At(7, 7) = 99;
  EXPECT_EQ(SampleBilinear(f.At({1e30f, 1e30f}), f.Source()), 99);
}

// Ridges slanted like the map's columns are read along their own direction:
// the four rows all give the same value, so the result is the horizontal
// interpolation of one row; a vertical read mixes ridge phases.
TEST(Samplers, BicubicFollowsTheColumnDirection) {
  SamplerFixture f(64, 64, 0);
  auto g = [](int u) { return uint8_t(128.0 + 100.0 * std::sin(2.0 * M_PI * u / 3.0 + 0.3)); };
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) f.raw.At(x, y) = g(x - y);
  const float expected = CatmullRom(g(-12), g(-11), g(-10), g(-9), 0.9f);  // row 59 around x = 48.9
  EXPECT_NEAR(SampleBicubic(f.At({50.3f, 60.4f}, {1.0f, 1.0f}), f.Source()), expected, 1e-2f);
  EXPECT_NEAR(SampleBicubic(f.At({50.3f, 60.4f}, {2.0f, 2.0f}), f.Source()), expected, 1e-2f);
  EXPECT_GT(std::fabs(SampleBicubic(f.At({50.3f, 60.4f}, {0.0f, 1.0f}), f.Source()) - expected), 20.0f);
  // A direction without vertical extent reads straight down, like a vertical one.
  EXPECT_FLOAT_EQ(SampleBicubic(f.At({50.3f, 60.4f}, {1.0f, 0.0f}), f.Source()),
                  SampleBicubic(f.At({50.3f, 60.4f}, {0.0f, 1.0f}), f.Source()));
}

TEST(Samplers, SharpeningWeightByDepthIntoTheOuterThirds) {
  // H = 1920: outer thirds above row 640 and below row 1280, full weight
  // from 320 rows into them.
  const std::pair<int, int> weights[] = {{0, 1000}, {320, 1000}, {480, 250},  {639, 0},     {640, 0},    {960, 0},
                                         {1280, 0}, {1281, 0},   {1440, 250}, {1600, 1000}, {1919, 1000}};
  for (const auto& [d, w] : weights) EXPECT_EQ(SharpenWeight(d, 1920), w) << d;
}

TEST(Samplers, SharpeningNearBorders) {
  SamplerFixture f(100, 1920, 0);
  auto spike = [&](int c, int d) {
    std::fill(f.raw.pixels.begin(), f.raw.pixels.end(), 0);
    f.raw.At(c, d) = 90;  // kernel response 720, / 9 = 80
    return SharpenNearBorder(f.Source(), c, d);
  };
  EXPECT_FLOAT_EQ(spike(50, 320), 80.0f);
  EXPECT_FLOAT_EQ(spike(50, 480), 20.0f);
  EXPECT_FLOAT_EQ(spike(50, 960), 0.0f);
  EXPECT_FLOAT_EQ(spike(50, 1600), 80.0f);
  EXPECT_FLOAT_EQ(spike(97, 1916), 80.0f);  // exactly 3 pixels inside
  EXPECT_FLOAT_EQ(spike(2, 320), 0.0f);
  EXPECT_FLOAT_EQ(spike(98, 320), 0.0f);
  EXPECT_FLOAT_EQ(spike(50, 1918), 0.0f);
  // The sharpened samplers add it: bilinear truncates, bicubic rounds.
  f.raw.At(50, 320) = 90;
  EXPECT_EQ(SampleBilinearSharpened(f.At({50.0f, 320.0f}), f.Source()), 170);
  EXPECT_EQ(SampleBicubicSharpened(f.At({50.0f, 320.0f}), f.Source()), 170);
  f.raw.At(50, 960) = 90;
  EXPECT_EQ(SampleBilinearSharpened(f.At({50.0f, 960.0f}), f.Source()), 90);
}

// ------------------------------------------------- corrected images, whole

struct OutputCase {
  const char* name;
  CorrectionRequest request;
  int reduction;  // of the raw frame: 1 full, 2 half, 4 quarter
  int side;
  int table;
};

const OutputCase kOutputCases[] = {
    {"full_to_500", CorrectionRequest::kFull500, 1, 500, kGreyTableStretch},
    {"full_to_1000", CorrectionRequest::kFull1000, 1, 1000, kGreyTableStretch},
    {"half_to_500", CorrectionRequest::kHalfTo500, 2, 500, kGreyTableIdentity},
    {"half_to_250", CorrectionRequest::kHalfTo250, 2, 250, kGreyTableGain},
    {"quarter_to_250", CorrectionRequest::kQuarterContrast, 4, 250, kGreyTableGain},
};

struct Rectified : ::testing::TestWithParam<std::tuple<OutputCase, bool>> {
  static float Level(int table, uint8_t v) {
    return table == kGreyTableGain ? std::min(255.0f, float(v) * 1.0625f) : float(v);
  }
  static float ColumnMean(const GreyImage& img, int x, int y0, int y1) {
    float s = 0;
    for (int y = y0; y <= y1; ++y) s += float(img.At(x, y));
    return s / float(y1 - y0 + 1);
  }
  // The darkness-weighted centre of a line crossing column x between rows y0 and y1.
  static float LineCentre(const GreyImage& img, int x, int y0, int y1) {
    float sum = 0, weight = 0;
    for (int y = y0; y <= y1; ++y) {
      const float d = std::max(0.0f, float(kInside) - float(img.At(x, y)));
      sum += d * float(y);
      weight += d;
    }
    return weight > 0 ? sum / weight : -1.0f;
  }
};

// A raw frame with a known quadrilateral comes out upright and square: each
// corner marker in its own corner, the lines between the same fractions of
// opposite edges as straight rows and columns where they belong.
TEST_P(Rectified, CornersInPlaceAndGridStraight) {
  const auto& [c, keystone] = GetParam();
  const WarpCorners& corners = keystone ? kKeystone : kRectangle;
  auto ctx = ContextWith(corners);
  ASSERT_EQ(BuildWarpMaps(*ctx), ZELKUSB_OK);
  const GreyImage full = RenderFrame(corners);
  const GreyImage raw = c.reduction == 1 ? full : Reduce(full, c.reduction);
  ASSERT_EQ(Correct(*ctx, c.request, raw), ZELKUSB_OK);
  ASSERT_EQ(ctx->workWidth, c.side);
  ASSERT_EQ(ctx->workHeight, c.side);
  const GreyImage out = Output(*ctx);
  const int last = c.side - 1;

  const int xy[4][2] = {{0, 0}, {last, 0}, {0, last}, {last, last}};  // c0 c1 c2 c3
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(out.At(xy[k][0], xy[k][1]), Level(c.table, kMarkers[k]), 2.0f) << "corner c" << k;

  // Columns: exact at every shape, averaged over the middle rows.
  const int y0 = c.side * 2 / 5, y1 = c.side * 3 / 5;
  for (float t : kColumnFractions) {
    const int x = int(std::lround(t * float(last)));
    const float darkest =
        std::min({ColumnMean(out, x - 1, y0, y1), ColumnMean(out, x, y0, y1), ColumnMean(out, x + 1, y0, y1)});
    EXPECT_LT(darkest, Level(c.table, (kLine + kInside) / 2)) << "line at " << t;
    EXPECT_GT(ColumnMean(out, x + c.side / 16, y0, y1), Level(c.table, kInside) - 8) << "beside " << t;
  }
  // Rows: straight (one row across the image); on the rectangle within 1 %
  // of an even spacing.
  for (float f : kRowFractions) {
    const float even = (1.0f - f) * float(last);
    const int window = c.side / 8;
    std::vector<float> rows;
    for (float t : {0.1f, 0.4f, 0.6f, 0.9f})
      rows.push_back(LineCentre(out, int(t * float(last)), int(even) - window, int(even) + window));
    const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_LE(*hi - *lo, 1.0f) << "row line at " << f;
    if (!keystone) {
      EXPECT_NEAR(*lo, even, 0.01f * float(c.side) + 1.0f) << "row line at " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, Rectified, ::testing::Combine(::testing::ValuesIn(kOutputCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_keystone" : "_rectangle");
                         });

// The simulated scanner draws its platen into the frame through its own
// model of the optics; correcting that frame gives the platen back with its
// grid lines evenly spaced again.
TEST(CorrectedImage, SimulatedOpticsAreTakenOut) {
  constexpr int kPlaten = 500, kPitch = 50;
  GreyImage platen(kPlaten, kPlaten, kInside);
  for (int p = kPitch / 2; p < kPlaten; p += kPitch)
    for (int i = 0; i < kPlaten; ++i)
      for (int d = -1; d <= 1; ++d) platen.At(p + d, i) = platen.At(i, p + d) = kLine;
  const sim::SimCorners corners = {kKeystone.c0.x, kKeystone.c0.y, kKeystone.c1.x, kKeystone.c1.y,
                                   kKeystone.c2.x, kKeystone.c2.y, kKeystone.c3.x, kKeystone.c3.y};
  const GreyImage full = sim::Frame_Render(&platen, kFrameW, kFrameH, corners);
  const std::pair<CorrectionRequest, const GreyImage> cases[] = {
      {CorrectionRequest::kFull500, full},
      {CorrectionRequest::kFull1000, full},
      {CorrectionRequest::kHalfTo500, sim::Frame_Reduce(full, 2)}};
  for (const auto& [request, raw] : cases) {
    auto ctx = ContextWith(kKeystone);
    ASSERT_EQ(Correct(*ctx, request, raw), ZELKUSB_OK);
    const GreyImage out = Output(*ctx);
    const float scale = float(out.width - 1) / float(kPlaten - 1);
    GreyImage across(out.height, out.width);  // transposed, to find the vertical lines the same way
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) across.At(y, x) = out.At(x, y);
    for (int p = kPitch / 2 + kPitch; p < kPlaten - kPitch; p += kPitch) {
      const float expected = float(p) * scale;
      const int third = kPitch / 3;  // a third of the pitch in whole source pixels
      const int window = int(float(third) * scale);
      for (int q = kPitch; q < kPlaten; q += 2 * kPitch) {
        const int between = int(float(q) * scale);
        EXPECT_NEAR(Rectified::LineCentre(out, between, int(expected) - window, int(expected) + window), expected,
                    1.5f * scale)
            << "row line " << p << " at column " << q << ", side " << out.width;
        EXPECT_NEAR(Rectified::LineCentre(across, between, int(expected) - window, int(expected) + window), expected,
                    1.5f * scale)
            << "column line " << p << " at row " << q << ", side " << out.width;
      }
    }
  }
}

// Full frames are stretched from their own background peak.
TEST(CorrectedImage, FullFramesAreStretched) {
  auto ctx = ContextWith(kRectangle);
  GreyImage raw(kFrameW, kFrameH, 230);
  ASSERT_EQ(Correct(*ctx, CorrectionRequest::kFull500, raw), ZELKUSB_OK);
  EXPECT_EQ(Output(*ctx).At(250, 250), 255);
  std::fill(raw.pixels.begin(), raw.pixels.end(), 205);
  ASSERT_EQ(Correct(*ctx, CorrectionRequest::kFull1000, raw), ZELKUSB_OK);
  EXPECT_EQ(Output(*ctx).At(500, 500), 205);
  ASSERT_EQ(Correct(*ctx, CorrectionRequest::kHalfTo500, Reduce(raw, 2)), ZELKUSB_OK);
  EXPECT_EQ(Output(*ctx).At(250, 250), 205);  // stream frames: identity
}

TEST(CorrectedImage, CopyWritesWorkRowsBottomUp) {
  CorrectionContext ctx;
  for (int n = 0; n < 3; ++n) std::fill_n(ctx.work.begin() + n * 4, 4, uint8_t(10 * (n + 1)));
  uint8_t out[12] = {};
  ASSERT_TRUE(CopyRowsBottomUp(ctx, 4, 3, out));
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[4], 20);
  EXPECT_EQ(out[11], 10);
  EXPECT_FALSE(CopyRowsBottomUp(ctx, 1001, 1000, out));
  EXPECT_FALSE(CopyRowsBottomUp(ctx, 4, 3, nullptr));
}

// ------------------------------------------------------------ contrast

TEST(BlockContrast, DestinationSides) {
  const int cases[][3] = {{1024, 16, 63}, {24, 16, 1}, {23, 16, 0}, {1024, 0, 0}, {1024, -4, 0}, {280, 1, 257}};
  for (const auto& c : cases) EXPECT_EQ(ContrastImage_Side(c[0], c[1]), c[2]) << c[0] << " / " << c[1];
}

TEST(BlockContrast, RobertsCrossOverTheBlockSpacing) {
  std::vector<uint8_t> src(250 * 250, 0);
  std::fill(src.begin(), src.begin() + 100 * 250, 200);  // the 100 rows nearest the bottom edge
  std::vector<uint8_t> dst(15 * 15, 7);
  ASSERT_TRUE(BuildContrastImage(src.data(), 250, 250, dst.data(), 15, 15));
  // Rows step by 249 / 16 source rows with a gap of 16: only destination
  // row i = 5 from the bottom (source rows 86 and 102) spans the edge.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_EQ(dst[size_t(y) * 15 + size_t(x)], y == 9 ? 200 : 0) << x << "," << y;

  std::fill(src.begin(), src.end(), 90);
  dst.assign(63 * 40, 7);
  ASSERT_TRUE(BuildContrastImage(src.data(), 250, 250, dst.data(), 63, 40));
  EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 0; }));
  dst.assign(300 * 300, 1);
  ASSERT_TRUE(BuildContrastImage(src.data(), 250, 250, dst.data(), 300, 300));  // finer than the source
  EXPECT_FALSE(BuildContrastImage(src.data(), 250, 250, dst.data(), 0, 10));
}

}  // namespace
}  // namespace tg::usb
