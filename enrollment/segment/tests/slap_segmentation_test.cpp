// Slap segmentation through the shared finger finder: the part of a creased
// finger each flag keeps, the map size guard, crops within the owner's
// capacity and the rotated corners of the preview.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "tg/enrollment/slap_segmentation.hpp"
#include "tg/sim/slap.hpp"

namespace tg::enrollment {
namespace {

using Boxes = std::array<FingerBox, finder::kMaxFingers>;

struct Maps {
  int cols, rows;
  std::vector<uint8_t> energy, mean;
  Maps(int c, int r) : cols(c), rows(r), energy(size_t(c) * r, 0), mean(size_t(c) * r, 250) {}
  // A filled upright ellipse of energetic, dark blocks (semi-axes in blocks).
  void Ellipse(int cx, int cy, double a, double b) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (std::pow((c - cx) / a, 2) + std::pow((r - cy) / b, 2) <= 1.0) {
          energy[size_t(r) * cols + c] = 100;
          mean[size_t(r) * cols + c] = 90;
        }
  }
};

TEST(SlapSegmentation, CreasedFingersKeepThePartTheFlagAsksFor) {
  // Four upright fingers, each split by a crease into an upper part (rows
  // 3-51) and a lower part (rows 53-101).
  Maps m(130, 110);
  for (int k = 0; k < 4; ++k) {
    m.Ellipse(15 + 30 * k, 27, 12, 24);
    m.Ellipse(15 + 30 * k, 77, 12, 24);
  }
  auto seg = SlapSegmentation::New();
  ASSERT_TRUE(seg);
  const struct {
    int flag;
    int row;  // block row of the kept part's centre
  } cases[] = {{kPreviewMode, 77}, {kCaptureMode, 27}, {7, 77}};
  for (const auto& c : cases) {
    int count = -1;
    Boxes boxes{};
    seg->SegmentFingers(m.energy.data(), m.mean.data(), m.cols, m.rows, 500, c.flag, count, boxes);
    ASSERT_EQ(count, 4) << "flag " << c.flag;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(boxes[size_t(k)].x, 8 * (15 + 30 * k) + 24, 8) << "flag " << c.flag << " finger " << k;
      EXPECT_NEAR(boxes[size_t(k)].y, 8 * c.row + 8, 8 * 3) << "flag " << c.flag << " finger " << k;
    }
  }
}

TEST(SlapSegmentation, GeneratedSlapGivesFourFingersLeftToRight) {
  sim::SlapParams params;
  const sim::Slap slap = sim::Slap_Render(params);
  std::vector<uint8_t> energy(static_cast<size_t>(kSegmentMapBlocks)), mean(static_cast<size_t>(kSegmentMapBlocks));
  int nbx = 0, nby = 0;
  ASSERT_TRUE(SlapSegmentation::BlockMap(slap.image.pixels.data(), slap.image.width, slap.image.height, energy.data(),
                                         nbx, nby, mean.data()));
  EXPECT_EQ(nbx, (1600 - 24) / 8);
  EXPECT_EQ(nby, (1500 - 24) / 8);
  auto seg = SlapSegmentation::New();
  int count = 0;
  Boxes boxes{};
  seg->SegmentFingers(energy.data(), mean.data(), nbx, nby, 500, kPreviewMode, count, boxes);
  ASSERT_EQ(count, 4);
  for (int k = 1; k < 4; ++k) EXPECT_LT(boxes[size_t(k - 1)].x, boxes[size_t(k)].x);
}

// ---- a hand whose fingers lie close together ----

// A hand drawn by the generator: its fingers level, spaced gapMm apart edge
// to edge, turned; the second finger then moved left onto the first by
// overlapMm and the ones after it right by moveMm.
struct DrawnHand {
  std::vector<sim::SlapFingerSlot> slots;
  double turnDeg = 0.0, gapMm = 0.0, overlapMm = 0.0, moveMm = 0.0;
};

constexpr double kPlatenMm = 1600 * 25.4 / 500;

sim::Slap Draw(const DrawnHand& hand) {
  sim::SlapParams p;
  p.seed = 442;
  p.fingers = hand.slots;
  p.turnDeg = hand.turnDeg;
  p.fingers = sim::Slap_SpaceFingers(p, hand.gapMm);
  p.fingers[1].across -= hand.overlapMm / kPlatenMm;
  for (size_t k = 2; k < p.fingers.size(); ++k) p.fingers[k].across += hand.moveMm / kPlatenMm;
  return sim::Slap_Render(p);
}

// The image at half the resolution, as a live preview shows it.
GreyImage Halved(const GreyImage& g) {
  GreyImage h(g.width / 2, g.height / 2);
  for (int y = 0; y < h.height; ++y)
    for (int x = 0; x < h.width; ++x)
      h.At(x, y) = uint8_t(
          (g.At(2 * x, 2 * y) + g.At(2 * x + 1, 2 * y) + g.At(2 * x, 2 * y + 1) + g.At(2 * x + 1, 2 * y + 1) + 2) / 4);
  return h;
}

struct Found {
  int finderCount = 0;  // the boxes the finder gives alone
  HandReading hand;
};

Found FindHand(const GreyImage& image, int ppi, int flag, int fingers, double fingerMm) {
  std::vector<uint8_t> energy(static_cast<size_t>(kSegmentMapBlocks)), mean(static_cast<size_t>(kSegmentMapBlocks));
  int nbx = 0, nby = 0;
  EXPECT_TRUE(
      SlapSegmentation::BlockMap(image.pixels.data(), image.width, image.height, energy.data(), nbx, nby, mean.data()));
  auto seg = SlapSegmentation::New();
  Found found;
  Boxes boxes{};
  seg->SegmentFingers(energy.data(), mean.data(), nbx, nby, ppi, flag, found.finderCount, boxes);
  seg->SegmentHand(image.pixels.data(), image.width, image.height, energy.data(), mean.data(), nbx, nby, ppi, flag,
                   fingers, fingerMm, found.hand);
  return found;
}

// Prints the finder joins, because they lie closer than a block or two, are
// cut apart along the valley between them: every finger is found alone, in
// its own place of the hand, its box centred on its own print.
TEST(SlapSegmentation, FingersCloseTogetherAreTakenApart) {
  const struct {
    const char* name;
    DrawnHand hand;
    int ppi;
    double fingerMm;
  } cases[] = {
      {"right four half a millimetre apart, taken", {sim::SlapHand_RightFour(), 0.0, 0.5}, 500, 16.0},
      {"right four 1 mm apart, live", {sim::SlapHand_RightFour(), 0.0, 1.0}, 250, 16.0},
      {"left four turned, touching, live", {sim::SlapHand_LeftFour(), 8.0, 0.0}, 250, 16.0},
      {"both thumbs touching, taken", {sim::SlapHand_Thumbs(), 0.0, 0.0}, 500, 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::Slap slap = Draw(c.hand);
    const std::vector<uint8_t> map = sim::Slap_FingerMap(slap);
    const GreyImage image = c.ppi == 500 ? slap.image : Halved(slap.image);
    const int fingers = int(c.hand.slots.size());
    const Found found = FindHand(image, c.ppi, c.ppi == 500 ? kCaptureMode : kPreviewMode, fingers, c.fingerMm);
    EXPECT_LT(found.finderCount, fingers) << "the finder alone joins prints";
    ASSERT_EQ(found.hand.count, fingers);
    EXPECT_EQ(found.hand.joined, 0);
    const int scale = 500 / c.ppi;
    for (int k = 0; k < fingers; ++k) {
      const FingerBox& b = found.hand.boxes[size_t(k)];
      EXPECT_EQ(found.hand.fingers[size_t(k)], k);
      EXPECT_EQ(map[size_t(b.y * scale) * size_t(slap.image.width) + size_t(b.x * scale)], k)
          << "box " << k << " at " << b.x << ", " << b.y;
    }
  }
}

// Prints pressed into each other hold no valley between them: they stay
// joined and their fingers count as not found, while a finger clear of them
// is found in its own place of the hand.
TEST(SlapSegmentation, PrintsWithoutAValleyStayJoined) {
  const struct {
    const char* name;
    DrawnHand hand;
    double fingerMm;
    std::vector<int> found;  // the places of the hand found alone
  } cases[] = {
      {"both thumbs", {sim::SlapHand_Thumbs(), 0.0, 0.0, 4.0}, 20.0, {}},
      {"index and middle of the right four", {sim::SlapHand_RightFour(), 0.0, 0.0, 4.0, 3.0}, 16.0, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnHand level = c.hand;
    for (sim::SlapFingerSlot& s : level.slots) s.raise = 0.0;
    const sim::Slap slap = Draw(level);
    const int fingers = int(c.hand.slots.size());
    const Found found = FindHand(slap.image, 500, kCaptureMode, fingers, c.fingerMm);
    ASSERT_EQ(found.hand.count, int(c.found.size()));
    EXPECT_EQ(found.hand.joined, fingers - int(c.found.size()));
    for (size_t i = 0; i < c.found.size(); ++i) EXPECT_EQ(found.hand.fingers[i], c.found[i]) << i;
  }
}

// With every finger found at once, or a finger missing from the hand, the
// boxes are the finder's own.
TEST(SlapSegmentation, AHandTheFinderTakesApartKeepsItsBoxes) {
  const struct {
    const char* name;
    int fingersOnThePlaten;
  } cases[] = {{"four fingers", 4}, {"the little finger lifted", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SlapParams params;
    params.fingers.resize(size_t(c.fingersOnThePlaten));
    const sim::Slap slap = sim::Slap_Render(params);
    const Found found = FindHand(slap.image, 500, kCaptureMode, 4, 16.0);
    std::vector<uint8_t> energy(static_cast<size_t>(kSegmentMapBlocks)), mean(static_cast<size_t>(kSegmentMapBlocks));
    int nbx = 0, nby = 0, count = 0;
    ASSERT_TRUE(SlapSegmentation::BlockMap(slap.image.pixels.data(), slap.image.width, slap.image.height, energy.data(),
                                           nbx, nby, mean.data()));
    Boxes boxes{};
    SlapSegmentation::New()->SegmentFingers(energy.data(), mean.data(), nbx, nby, 500, kCaptureMode, count, boxes);
    ASSERT_EQ(count, c.fingersOnThePlaten);
    ASSERT_EQ(found.hand.count, count);
    EXPECT_EQ(found.hand.joined, 0);
    for (int k = 0; k < count; ++k) {
      const FingerBox &a = found.hand.boxes[size_t(k)], &b = boxes[size_t(k)];
      EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.angle, a.major, a.minor, a.meanGrey, a.meanEnergy),
                std::tie(b.x, b.y, b.width, b.height, b.angle, b.major, b.minor, b.meanGrey, b.meanEnergy))
          << "box " << k;
      // Placed by the column it lies in unless the whole hand is there.
      EXPECT_EQ(found.hand.fingers[size_t(k)], count == 4 ? k : -1) << "box " << k;
    }
  }
}

TEST(SlapSegmentation, BlockMapRefusesGridsBeyondTheOwnersMaps) {
  const struct {
    int width, height;
    bool taken;
  } cases[] = {{1600, 1500, true},   // 197 x 184 = 36,248 blocks
               {1624, 1608, false},  // 200 x 198 = 39,600
               {32, 32, true},       // one block
               {31, 500, false},     // no block column
               {-100, 500, false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> image(size_t(std::max(c.width, 0)) * size_t(c.height), 128);
    std::vector<uint8_t> energy(size_t(kSegmentMapBlocks), 7), mean(size_t(kSegmentMapBlocks), 7);
    int nbx = -1, nby = -1;
    EXPECT_EQ(SlapSegmentation::BlockMap(image.data(), c.width, c.height, energy.data(), nbx, nby, mean.data()),
              c.taken)
        << c.width << " x " << c.height;
    if (!c.taken) {
      EXPECT_EQ(nbx, 0);
      EXPECT_EQ(nby, 0);
      EXPECT_EQ(energy[0], 7) << "maps written";
    }
  }
}

TEST(SlapSegmentation, CropStaysWithinTheCapacity) {
  const int w = 1200, h = 1100;
  std::vector<uint8_t> image(size_t(w) * h);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / w);
  const struct {
    const char* name;
    FingerBox box;
    int64_t capacity;
    int width, height, left, top;
  } cases[] = {
      {"1000 x 1000 box loses rows",
       {.x = 600, .y = 550, .width = 1000, .height = 1000},
       kSegmentCropBytes,
       1000,
       810,
       100,
       145},
      {"small capacity", {.x = 600, .y = 550, .width = 100, .height = 100}, 100 * 40, 100, 40, 550, 530},
      {"box over the corner moves inside",
       {.x = 10, .y = 1090, .width = 200, .height = 100},
       kSegmentCropBytes,
       200,
       100,
       0,
       1000},
      {"no capacity", {.x = 600, .y = 550, .width = 100, .height = 100}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(size_t(kSegmentCropBytes) + 16, 0xEE);
    int cw = -1, ch = -1;
    Segment_Crop(image.data(), w, h, c.box, out.data(), c.capacity, cw, ch);
    ASSERT_EQ(cw, c.width) << c.name;
    ASSERT_EQ(ch, c.height) << c.name;
    EXPECT_EQ(out[size_t(std::max<int64_t>(c.capacity, 0))], 0xEE) << c.name << ": written past the capacity";
    for (int y = 0; y < ch; y += 13)
      for (int x = 0; x < cw; x += 11)
        ASSERT_EQ(out[size_t(y) * cw + x], image[size_t(c.top + y) * w + c.left + x]) << c.name;
  }
}

TEST(SlapSegmentation, CornersTurnWithTheBox) {
  const struct {
    const char* name;
    FingerBox box;
    BoxCorners corners;
  } cases[] = {
      {"upright",
       {.x = 500, .y = 600, .angle = 1.5707964f, .major = 400, .minor = 200},
       {{{400, 400}, {400, 800}, {600, 800}, {600, 400}}}},
      {"lying",
       {.x = 500, .y = 600, .angle = 0.0f, .major = 400, .minor = 200},
       {{{300, 700}, {700, 700}, {700, 500}, {300, 500}}}},
      {"odd axes cut to whole pixels",
       {.x = 50, .y = 60, .angle = 1.5707964f, .major = 41.9f, .minor = 21.9f},
       {{{40, 40}, {40, 80}, {60, 80}, {60, 40}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Segment_Corners(c.box), c.corners) << c.name;
}

}  // namespace
}  // namespace tg::enrollment
