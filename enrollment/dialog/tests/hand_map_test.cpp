// The hand map: which position a point picks, and the layers it draws.
#include <gtest/gtest.h>

#include <vector>

#include "tg/enrollment/dialog/hand_map.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment::dialog {
namespace {

struct HandMapTest : ::testing::Test {
  std::unique_ptr<HandMapPictures> pictures = MakeHandMapPictures();
  HandMap map{*pictures};
  Point A(int k) { return HandMapAnchors()[size_t(k)]; }
};

TEST_F(HandMapTest, PointsPickTheNearestFingerOrTheSlapAroundThem) {
  struct Case {
    int x, y;
    bool slapsOnly;
    int expected;
  };
  const std::vector<Case> cases = {
      {A(5).x + 30, A(5).y + 38, false, 5},  // dy 0, dx 14
      {A(5).x + 20, A(5).y + 38, false, 5},
      {A(0).x + 20, A(0).y + 38, false, 0},
      {A(9).x + 20, A(9).y + 77, false, 9},   // 39 below: inside
      {A(9).x + 20, A(9).y + 78, false, -1},  // 40 below: outside
      {A(10).x + 70, A(10).y + 70, false, 10},
      {A(11).x + 70, A(11).y + 70, false, 11},
      {A(12).x + 70, A(12).y + 75, false, 12},
      {A(13).x + 95, A(13).y + 154, false, 13},
      {A(14).x + 95, A(14).y + 154, false, 14},
      // Slaps only: a finger picks its slap, or nothing.
      {A(7).x + 20, A(7).y + 38, true, 14},
      {A(1).x + 20, A(1).y + 38, true, 13},
      {A(5).x + 20, A(5).y + 38, true, 12},
      {A(0).x + 20, A(0).y + 38, true, 13},
      {A(9).x + 36, A(9).y + 70, true, -1},
      {5, 5, true, -1},
  };
  for (const Case& c : cases) {
    map.ShowSlapsOnly(c.slapsOnly);
    EXPECT_EQ(map.HitTest(c.x, c.y), c.expected) << "(" << c.x << ", " << c.y << ") slaps only " << c.slapsOnly;
  }
}

TEST_F(HandMapTest, GroupsOfPositions) {
  EXPECT_EQ(PositionGroups(kBothThumbs).fingers, (std::vector<int>{4, 5}));
  EXPECT_EQ(PositionGroups(kLeftFour).fingers, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(PositionGroups(kRightFour).fingers, (std::vector<int>{6, 7, 8, 9}));
  EXPECT_EQ(PositionGroups(kLeftThumb).fingerSet, PositionGroups(kBothThumbs).fingerSet);
  EXPECT_EQ(PositionGroups(kRightPalm).groupSet, nullptr);
  EXPECT_TRUE(PositionGroups(15).fingers.empty());
  const ui::Rect r = map.PositionRect(kRightIndex);
  EXPECT_EQ(r.x, kHandMapOrigin);
  EXPECT_GE(r.x + r.w, A(6).x + 40);
}

TEST_F(HandMapTest, MarkersShowWhatHoldsAnImage) {
  const RgbaImage& hand = pictures->Get(kPicHand);
  ASSERT_FALSE(hand.empty());
  ui::Canvas canvas(kHandMapOrigin * 2 + hand.Width(), kHandMapOrigin * 2 + hand.Height());
  HandMapState state;
  int flags = 0x47FF & ~0x400;
  state.enabled = [&](int p) {
    if (p < 10) return bool((flags >> p) & 1);
    if (p < 12) return bool(flags & 0x400);
    return bool(flags & 0x4000);
  };
  state.hasImage = [](int p) { return p == 6 || p == 10 || p == 11; };
  map.DrawHandMap(canvas, state);
  // Marker centres: finger marker offset (3, 52), 14 x 14 markers.
  const auto marker = [&](int k, int ox, int oy) { return canvas.At(A(k).x + ox + 7, A(k).y + oy + 7); };
  const ui::Rgb filled{0, 160, 0};
  EXPECT_EQ(marker(6, 3, 52), filled) << "finger 6 holds an image";
  EXPECT_NE(marker(7, 3, 52), filled) << "an empty marker is a ring";
  EXPECT_NE(marker(10, 48, 100), filled) << "palms disabled: no palm marker";
  flags |= 0x400;
  map.DrawHandMap(canvas, state);
  EXPECT_EQ(marker(10, 48, 100), filled);
}

TEST_F(HandMapTest, TheCurrentPositionIsDrawnOverTheHand) {
  const RgbaImage& hand = pictures->Get(kPicHand);
  ui::Canvas plain(kHandMapOrigin * 2 + hand.Width(), kHandMapOrigin * 2 + hand.Height());
  ui::Canvas selected = plain;
  HandMapState state;
  map.DrawHandMap(plain, state);
  state.current = kRightFour;
  map.DrawHandMap(selected, state);
  // The finger's base at full opacity at the edge of its ellipse (the
  // highlight covers its middle).
  const Point p{A(7).x + 20, A(7).y + 70};
  EXPECT_NE(plain.At(p.x, p.y), selected.At(p.x, p.y));
  EXPECT_EQ(plain.At(A(0).x + 20, A(0).y + 70), selected.At(A(0).x + 20, A(0).y + 70)) << "finger 0 is not in it";
}

}  // namespace
}  // namespace tg::enrollment::dialog
