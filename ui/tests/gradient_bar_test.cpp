// The gradient progress bar painted into a canvas.
#include <gtest/gtest.h>

#include "tg/ui/gradient_bar.hpp"

namespace tg::ui {
namespace {

constexpr Rgb kUnpainted{1, 2, 3};
// Red to blue takes 256 stripes; over 100 columns most are narrower than a
// pixel, and the last stripe that reaches a column gives its colour: the
// first column is stripe 2, the last of 100 columns stripe 252.
constexpr Rgb kFirstColumn{253, 0, 2}, kColumn99Of100{3, 0, 252};

Canvas Paint(const GradientBar& bar, int width = -1) {
  Canvas canvas(width < 0 ? bar.width() : width, bar.height(), kUnpainted);
  bar.paint(canvas, 0, 0);
  return canvas;
}

// Index of the first column in [from, to) of row 0 whose colour is not c, or -1.
int FirstOther(const Canvas& canvas, int from, int to, Rgb c) {
  for (int x = from; x < to; ++x) {
    if (!(canvas.at(x, 0) == c)) return x;
  }
  return -1;
}

TEST(GradientBar, APositionAboveTheRangeShowsTheBarEmpty) {
  GradientBar bar(100, 10);
  bar.rebuild();
  bar.setPosition(150);
  EXPECT_EQ(bar.position(), 0);
  EXPECT_EQ(FirstOther(Paint(bar), 0, 100, kButtonFace), -1);
}

TEST(GradientBar, HalfwayShowsTheFirstHalfOfTheWholeWidthGradient) {
  GradientBar bar(100, 10);
  bar.rebuild();
  bar.setPosition(50);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.at(0, 0), kFirstColumn);
  // Column 49 of a red-to-blue gradient over 100 columns, not the blue end.
  EXPECT_EQ(c.at(49, 0), (Rgb{129, 0, 126}));
  EXPECT_EQ(c.at(49, 9), (Rgb{129, 0, 126}));
  EXPECT_EQ(FirstOther(c, 50, 100, kButtonFace), -1);
  bar.setPosition(100);
  EXPECT_EQ(Paint(bar).at(99, 0), kColumn99Of100);
}

TEST(GradientBar, EqualRestColoursPaintTheEmptyPartInThatColour) {
  GradientBar bar(146, 17);
  const Rgb rest{225, 221, 210};
  bar.setBarColours({0, 64, 0}, {0, 255, 0});
  bar.setRestColours(rest, rest);
  bar.setPaintRest(true);
  bar.setPosition(30);
  const Canvas c = Paint(bar);
  const int filled = int(0.3 * 146);
  EXPECT_EQ(c.at(0, 0), (Rgb{0, 65, 0}));
  EXPECT_EQ(FirstOther(c, filled, 146, rest), -1);
  EXPECT_NE(c.at(filled - 1, 0), rest);
}

TEST(GradientBar, ResizingKeepsTheOldBitmapsUntilARebuild) {
  GradientBar bar(100, 10);
  bar.rebuild();
  bar.setPosition(100);
  bar.resize(200, 10);
  Canvas c = Paint(bar);
  EXPECT_EQ(c.at(99, 0), kColumn99Of100);
  EXPECT_EQ(c.at(150, 0), kUnpainted);
  bar.rebuild();
  c = Paint(bar);
  EXPECT_EQ(c.at(199, 0), (Rgb{2, 0, 253}));
  EXPECT_EQ(c.at(99, 0), (Rgb{129, 0, 126}));
}

TEST(GradientBar, AnEmptyRangeShowsNothingFilledAndDividesByNothing) {
  GradientBar bar(100, 10);
  bar.setShowText(true);
  bar.setRange(50, 50);
  bar.setPosition(50);
  EXPECT_EQ(bar.fraction(), 0.0);
  EXPECT_EQ(bar.text(), "0%");
  EXPECT_EQ(FirstOther(Paint(bar), 0, 100, kButtonFace), -1);
}

TEST(GradientBar, ARangeThatStartsAboveZeroEndsItsGradientAtTheRightEdge) {
  GradientBar bar(100, 10);
  bar.setRange(20, 120);
  bar.setPosition(120);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.at(0, 0), kFirstColumn);
  EXPECT_EQ(c.at(99, 0), kColumn99Of100);
  bar.setPosition(70);
  EXPECT_EQ(bar.fraction(), 0.5);
}

TEST(GradientBar, AnEarlierGradientEndLeavesTheRestColoursBeyondIt) {
  GradientBar bar(100, 10);
  bar.setRestColours({10, 10, 10}, {10, 10, 10});
  bar.setGradientEnd(50);
  bar.setPosition(100);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.at(50, 0), (Rgb{1, 0, 254}));
  EXPECT_EQ(FirstOther(c, 51, 100, {10, 10, 10}), -1);
  bar.setGradientEnd(0);  // outside the range: the end of the range
  EXPECT_EQ(bar.gradientEnd(), 100);
}

TEST(GradientBar, StepsWrapToTheLowEndPastTheHighEnd) {
  GradientBar bar(100, 10);
  bar.setStep(40);
  const int expected[] = {40, 80, 0, 40};
  for (int want : expected) {
    bar.stepIt();
    EXPECT_EQ(bar.position(), want);
  }
}

TEST(GradientBar, TheTextIsTheRoundedPercentageWhenShown) {
  GradientBar bar(100, 10);
  bar.setPosition(33);
  EXPECT_EQ(bar.text(), "");
  bar.setShowText(true);
  EXPECT_EQ(bar.text(), "33%");
  bar.setRange(0, 200);
  bar.setPosition(101);
  EXPECT_EQ(bar.text(), "50%");  // 50.5 rounds to even
}

TEST(GradientFill, OneStripePerStepOfTheWidestChannel) {
  Canvas c(4, 1);
  FillGradient(c, 0, 3, {0, 0, 0}, {0, 4, 2});
  // Four steps of green over four columns: one column per step.
  EXPECT_EQ(c.at(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(c.at(1, 0), (Rgb{0, 1, 0}));
  EXPECT_EQ(c.at(2, 0), (Rgb{0, 2, 1}));
  EXPECT_EQ(c.at(3, 0), (Rgb{0, 3, 1}));
}

}  // namespace
}  // namespace tg::ui
