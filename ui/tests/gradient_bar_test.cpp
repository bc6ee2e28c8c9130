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
  Canvas canvas(width < 0 ? bar.Width() : width, bar.Height(), kUnpainted);
  bar.Paint(canvas, 0, 0);
  return canvas;
}

// Index of the first column in [from, to) of row 0 whose colour is not c, or -1.
int FirstOther(const Canvas& canvas, int from, int to, Rgb c) {
  for (int x = from; x < to; ++x) {
    if (!(canvas.At(x, 0) == c)) return x;
  }
  return -1;
}

TEST(GradientBar, APositionAboveTheRangeShowsTheBarEmpty) {
  GradientBar bar(100, 10);
  bar.Rebuild();
  bar.SetPosition(150);
  EXPECT_EQ(bar.Position(), 0);
  EXPECT_EQ(FirstOther(Paint(bar), 0, 100, kButtonFace), -1);
}

TEST(GradientBar, HalfwayShowsTheFirstHalfOfTheWholeWidthGradient) {
  GradientBar bar(100, 10);
  bar.Rebuild();
  bar.SetPosition(50);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.At(0, 0), kFirstColumn);
  // Column 49 of a red-to-blue gradient over 100 columns, not the blue end.
  EXPECT_EQ(c.At(49, 0), (Rgb{129, 0, 126}));
  EXPECT_EQ(c.At(49, 9), (Rgb{129, 0, 126}));
  EXPECT_EQ(FirstOther(c, 50, 100, kButtonFace), -1);
  bar.SetPosition(100);
  EXPECT_EQ(Paint(bar).At(99, 0), kColumn99Of100);
}

TEST(GradientBar, EqualRestColoursPaintTheEmptyPartInThatColour) {
  GradientBar bar(146, 17);
  const Rgb rest{225, 221, 210};
  bar.SetBarColours({0, 64, 0}, {0, 255, 0});
  bar.SetRestColours(rest, rest);
  bar.SetPaintRest(true);
  bar.SetPosition(30);
  const Canvas c = Paint(bar);
  const int filled = int(0.3 * 146);
  EXPECT_EQ(c.At(0, 0), (Rgb{0, 65, 0}));
  EXPECT_EQ(FirstOther(c, filled, 146, rest), -1);
  EXPECT_NE(c.At(filled - 1, 0), rest);
}

TEST(GradientBar, ResizingKeepsTheOldBitmapsUntilARebuild) {
  GradientBar bar(100, 10);
  bar.Rebuild();
  bar.SetPosition(100);
  bar.Resize(200, 10);
  Canvas c = Paint(bar);
  EXPECT_EQ(c.At(99, 0), kColumn99Of100);
  EXPECT_EQ(c.At(150, 0), kUnpainted);
  bar.Rebuild();
  c = Paint(bar);
  EXPECT_EQ(c.At(199, 0), (Rgb{2, 0, 253}));
  EXPECT_EQ(c.At(99, 0), (Rgb{129, 0, 126}));
}

TEST(GradientBar, AnEmptyRangeShowsNothingFilledAndDividesByNothing) {
  GradientBar bar(100, 10);
  bar.SetShowText(true);
  bar.SetRange(50, 50);
  bar.SetPosition(50);
  EXPECT_EQ(bar.Fraction(), 0.0);
  EXPECT_EQ(bar.Text(), "0%");
  EXPECT_EQ(FirstOther(Paint(bar), 0, 100, kButtonFace), -1);
}

TEST(GradientBar, ARangeThatStartsAboveZeroEndsItsGradientAtTheRightEdge) {
  GradientBar bar(100, 10);
  bar.SetRange(20, 120);
  bar.SetPosition(120);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.At(0, 0), kFirstColumn);
  EXPECT_EQ(c.At(99, 0), kColumn99Of100);
  bar.SetPosition(70);
  EXPECT_EQ(bar.Fraction(), 0.5);
}

TEST(GradientBar, AnEarlierGradientEndLeavesTheRestColoursBeyondIt) {
  GradientBar bar(100, 10);
  bar.SetRestColours({10, 10, 10}, {10, 10, 10});
  bar.SetGradientEnd(50);
  bar.SetPosition(100);
  const Canvas c = Paint(bar);
  EXPECT_EQ(c.At(50, 0), (Rgb{1, 0, 254}));
  EXPECT_EQ(FirstOther(c, 51, 100, {10, 10, 10}), -1);
  bar.SetGradientEnd(0);  // outside the range: the end of the range
  EXPECT_EQ(bar.GradientEnd(), 100);
}

TEST(GradientBar, StepsWrapToTheLowEndPastTheHighEnd) {
  GradientBar bar(100, 10);
  bar.SetStep(40);
  const int expected[] = {40, 80, 0, 40};
  for (int want : expected) {
    bar.StepIt();
    EXPECT_EQ(bar.Position(), want);
  }
}

TEST(GradientBar, TheTextIsTheRoundedPercentageWhenShown) {
  GradientBar bar(100, 10);
  bar.SetPosition(33);
  EXPECT_EQ(bar.Text(), "");
  bar.SetShowText(true);
  EXPECT_EQ(bar.Text(), "33%");
  bar.SetRange(0, 200);
  bar.SetPosition(101);
  EXPECT_EQ(bar.Text(), "50%");  // 50.5 rounds to even
}

TEST(GradientFill, OneStripePerStepOfTheWidestChannel) {
  Canvas c(4, 1);
  FillGradient(c, 0, 3, {0, 0, 0}, {0, 4, 2});
  // Four steps of green over four columns: one column per step.
  EXPECT_EQ(c.At(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(c.At(1, 0), (Rgb{0, 1, 0}));
  EXPECT_EQ(c.At(2, 0), (Rgb{0, 2, 1}));
  EXPECT_EQ(c.At(3, 0), (Rgb{0, 3, 1}));
}

}  // namespace
}  // namespace tg::ui
