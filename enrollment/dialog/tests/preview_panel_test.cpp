// The live preview panel: frame placement and scaling, finger boxes, the
// guidance message's hold, and the painted area.
#include <gtest/gtest.h>

#include <vector>

#include "tg/enrollment/dialog/preview_panel.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment::dialog {
namespace {

TEST(PreviewPanel, FramesArePlacedScaledAndCentred) {
  struct Case {
    int w, h;
    FramePlacement expected;
  };
  const std::vector<Case> cases = {
      {1600, 1500, {320, 500, 468, 0, 16}},
      {500, 500, {100, 500, 500, 0, 0}},
      {300, 400, {100, 300, 400, 100, 50}},
      {800, 750, {160, 500, 468, 0, 16}},
      // 200 % leaves 501 rows: held to the panel.
      {400, 1002, {200, 200, 500, 150, 0}},
  };
  for (const Case& c : cases) {
    const FramePlacement p = PlaceFrame(c.w, c.h);
    EXPECT_EQ(p.scale, c.expected.scale) << c.w << "x" << c.h;
    EXPECT_EQ(p.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.expected.height) << c.w << "x" << c.h;
    EXPECT_EQ(p.column, c.expected.column) << c.w << "x" << c.h;
    EXPECT_EQ(p.row, c.expected.row) << c.w << "x" << c.h;
  }
}

TEST(PreviewPanel, RenderTakesTheSourcePixelOfEachDisplayPixel) {
  // Each source pixel holds its row (mod 256) so the row it came from shows.
  std::vector<uint8_t> frame(1600 * 1500);
  for (int y = 0; y < 1500; ++y) {
    for (int x = 0; x < 1600; ++x) frame[size_t(y) * 1600 + size_t(x)] = uint8_t(y % 251);
  }
  ui::Canvas buffer(kPanelSize, kPanelSize);
  PreviewPanel::RenderFrame(buffer, frame.data(), 1600, 1500);
  EXPECT_EQ(buffer.At(0, 15), (ui::Rgb{203, 203, 203}));
  EXPECT_EQ(buffer.At(0, 16).r, 0) << "display row 0: source row 50 / 100";
  EXPECT_EQ(buffer.At(0, 17).r, 3) << "display row 1: source row 370 / 100";
  EXPECT_EQ(buffer.At(499, 16 + 467).r, (50 + 467 * 320) / 100 % 251);
  EXPECT_EQ(buffer.At(0, 16 + 468), (ui::Rgb{203, 203, 203}));
  // The 1002-row frame stays inside the buffer.
  std::vector<uint8_t> tall(400 * 1002, 7);
  PreviewPanel::RenderFrame(buffer, tall.data(), 400, 1002);
  EXPECT_EQ(buffer.At(150, 499), (ui::Rgb{7, 7, 7}));
}

TEST(PreviewPanel, AMessageShowsAfterTenFramesAskForIt) {
  PreviewPanel panel;
  panel.SetMessage(0, "");
  for (int i = 0; i < 9; ++i) {
    panel.SetMessage(2, "Move");
    EXPECT_EQ(panel.Severity(), 0) << "frame " << i + 1;
  }
  panel.SetMessage(2, "Move");
  EXPECT_EQ(panel.Severity(), 2);
  EXPECT_EQ(panel.Message(), "Move");
  // The shown message is held for ten more frames.
  for (int i = 0; i < 10; ++i) panel.SetMessage(1, "Press");
  EXPECT_EQ(panel.Message(), "Move");
  panel.SetMessage(1, "Press");
  EXPECT_EQ(panel.Message(), "Press");
  // A frame without a message clears it at once.
  panel.SetMessage(0, "ignored");
  EXPECT_EQ(panel.Severity(), 0);
  EXPECT_EQ(panel.Message(), "");
  EXPECT_EQ(panel.HoldCounter(), 9);
  // Told at once.
  panel.SetMessageNow(2, "Bad");
  EXPECT_EQ(panel.Message(), "Bad");
  panel.SetMessageNow(0, "Bad");
  EXPECT_EQ(panel.Message(), "");
}

TEST(PreviewPanel, ALongMessageIsCutOnACharacterBoundary) {
  PreviewPanel panel;
  std::string text;
  while (text.size() < 400) text += "\xC3\xA0";  // two bytes each
  panel.SetMessageNow(1, text);
  EXPECT_EQ(panel.Message().size(), 298u);
}

TEST(PreviewPanel, BoxesFollowTheFramesPlacementAndAnEleventhIsDropped) {
  PreviewPanel panel;
  SegmentCorners c;
  c.x = {0, 320, 320, 0};
  c.y = {0, 0, 640, 640};
  for (int i = 0; i < 11; ++i) panel.AddBox(1600, 1500, c, kVerdictGood);
  EXPECT_EQ(panel.BoxCount(), 10);
  const PanelBox b = panel.Box(0);
  EXPECT_EQ(b.x, (std::array<int, 5>{0, 100, 100, 0, 0}));
  EXPECT_EQ(b.y, (std::array<int, 5>{16, 16, 216, 216, 16}));
  panel.ClearBoxes();
  EXPECT_EQ(panel.BoxCount(), 0);
}

TEST(PreviewPanel, PaintShowsTheFrameBottomUpWithBoxesAndTheSeverityBorder) {
  PreviewPanel panel;
  int repaints = 0;
  panel.SetRepaintRequest([&] { ++repaints; });
  std::vector<uint8_t> frame(500 * 500, 100);
  for (int x = 0; x < 500; ++x) frame[size_t(x)] = 0;  // the first row black
  panel.DrawFrame(frame.data(), 500, 500, {10, 20, 30, 40}, 1);
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(panel.Values(), (std::array<int, 4>{10, 20, 30, 40}));
  SegmentCorners c;
  c.x = {100, 200, 200, 100};
  c.y = {100, 100, 300, 300};
  panel.AddBox(500, 500, c, kVerdictBad);
  panel.SetMessageNow(2, "Bad");
  const ui::Rect frameRect{20, 20, 502, 502};
  ui::Canvas target(560, 560, {240, 240, 240});
  panel.PaintPanel(target, frameRect);
  EXPECT_EQ(target.At(21 + 10, 21 + 499), (ui::Rgb{0, 0, 0})) << "the first row at the bottom";
  EXPECT_EQ(target.At(21 + 10, 21 + 10), (ui::Rgb{100, 100, 100}));
  // A bad finger's box: half-transparent red, two pixels wide, at buffer
  // row 100 (shown at 399).
  EXPECT_EQ(target.At(21 + 150, 21 + 399), (ui::Rgb{178, 50, 50}));
  EXPECT_EQ(target.At(21 + 150, 21 + 400), (ui::Rgb{178, 50, 50}));
  EXPECT_EQ(target.At(21 + 150, 21 + 401), (ui::Rgb{100, 100, 100}));
  // The border: red for severity 2.
  EXPECT_EQ(target.At(20 - 1, 200), (ui::Rgb{255, 0, 0}));
  panel.SetMessageNow(1, "Hmm");
  panel.PaintFrameBorder(target, frameRect);
  EXPECT_EQ(target.At(20 - 1, 200), (ui::Rgb{255, 200, 0}));
  panel.ResetPanel();
  panel.PaintPanel(target, frameRect);
  EXPECT_EQ(target.At(20 - 1, 200), (ui::Rgb{200, 200, 200}));
  EXPECT_EQ(target.At(21 + 10, 21 + 10), (ui::Rgb{250, 250, 250}));
}

}  // namespace
}  // namespace tg::enrollment::dialog
