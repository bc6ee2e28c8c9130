// The check that a window's texts fit their controls, on windows made for
// it: a label sized to its own ink passes, and one pixel less at any side
// that the text reaches is reported; so are wrapped lines beyond the top
// and bottom, the lines of a value that its box cannot show, and the texts
// a surface paints outside their control. On Xvfb; without a display
// the cases skip (fail under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <string>
#include <vector>

#include "tg/ui/testing/screen_test.hpp"
#include "tg/ui/testing/text_ink.hpp"

namespace tg::ui::testing {
namespace {

constexpr int kTextSize = 12;
// Descenders, and ink no further left than the pen.
constexpr const char* kLabel = "Hiding jq";

struct TextInk : ::testing::Test {
  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    fl_open_display();
  }
};

// A label set top left, clipped, in a box at (20, 20).
Fl_Box* AddLabel(Fl_Window& window, int w, int h) {
  window.begin();
  auto* box = new Fl_Box(20, 20, w, h, kLabel);
  box->labelsize(kTextSize);
  box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  window.end();
  return box;
}

// The label's ink, drawn in a box far larger than it.
Rect InkOfLabel() {
  Fl_Window window(300, 200);
  AddLabel(window, 200, 100);
  const std::vector<WidgetStrings> drawn = StringsOfWindow(window);
  return drawn.size() == 1 && drawn[0].strings.size() == 1 ? drawn[0].strings[0].ink : Rect{};
}

struct Fit {
  const char* name;
  int lessWide, lessHigh;  // pixels less than the ink needs
  const char* reported;    // in the report, "" for nothing
};

void PrintTo(const Fit& f, std::ostream* out) { *out << f.name; }

const Fit kFits[] = {
    {"Exact", 0, 0, ""},
    {"OneColumnShort", 1, 0, "crosses its right by 1"},
    {"DescendersCutByOneRow", 0, 1, "crosses its bottom by 1"},
    {"BothShort", 2, 3, "crosses its right by 2, bottom by 3"},
};

struct LabelFit : TextInk, ::testing::WithParamInterface<Fit> {};

TEST_P(LabelFit, ALabelFitsWhenItsBoxHoldsItsInk) {
  const Fit& f = GetParam();
  const Rect ink = InkOfLabel();
  ASSERT_GT(ink.h, 0);
  ASSERT_GT(ink.y + ink.h, 20 + kTextSize - 3) << "the descenders reach below the baseline";
  // The clipped label keeps 3 pixels free at either side.
  Fl_Window window(300, 200);
  const Fl_Box* box = AddLabel(window, ink.x + ink.w + 3 - 20 - f.lessWide, ink.y + ink.h - 20 - f.lessHigh);
  const std::string wrong = TextsOutsideTheirControls(window);
  if (*f.reported == 0) {
    EXPECT_EQ(wrong, "");
  } else {
    EXPECT_NE(wrong.find(f.reported), std::string::npos) << wrong;
    EXPECT_NE(wrong.find("\"" + std::string(kLabel) + "\""), std::string::npos) << "names the text: " << wrong;
  }
  EXPECT_EQ(InkAreaOf(*box).x, 23);
}

INSTANTIATE_TEST_SUITE_P(Boxes, LabelFit, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextInk, WrappedLinesBeyondTheBoxAreCutAtTheTopAndTheBottom) {
  Fl_Window window(300, 200);
  window.begin();
  auto* box = new Fl_Box(20, 20, 120, 2 * fl_height(FL_HELVETICA, kTextSize),
                         "three lines of words wrapped in a box two lines high");
  box->labelsize(kTextSize);
  box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
  window.end();
  const std::string wrong = TextsOutsideTheirControls(window);
  EXPECT_NE(wrong.find("crosses its top"), std::string::npos) << wrong;
  EXPECT_NE(wrong.find("crosses its bottom"), std::string::npos) << wrong;
  box->size(120, 6 * fl_height(FL_HELVETICA, kTextSize));
  EXPECT_EQ(TextsOutsideTheirControls(window), "");
}

TEST_F(TextInk, AValueWithMoreLinesThanItsBoxShowsIsReported) {
  Fl_Window window(300, 200);
  window.begin();
  auto* out = new Fl_Multiline_Output(20, 20, 200, 40);
  out->textsize(kTextSize);
  window.end();
  out->value("one\ntwo");
  EXPECT_EQ(TextsOutsideTheirControls(window), "");
  out->value("one\ntwo\nthree\nfour\nfive\nsix");
  EXPECT_NE(TextsOutsideTheirControls(window), "");
}

// A widget that paints two texts of the dialog, as the dialogs' surfaces
// do, and a third string when told.
class Surface final : public Fl_Widget {
 public:
  Surface() : Fl_Widget(0, 0, 300, 200) {}
  void draw() override {
    fl_font(FL_HELVETICA, kTextSize);
    fl_color(FL_BLACK);
    fl_draw("Quality:", 20, 20, 100, 20, FL_ALIGN_LEFT);
    fl_draw("Presence: a long text", 20, 60, 100, 20, FL_ALIGN_LEFT);
    if (stray) fl_draw("stray", 20, 100, 100, 20, FL_ALIGN_LEFT);
  }
  bool stray = false;
};

TEST_F(TextInk, ThePaintedTextsLieInTheirControls) {
  Fl_Window window(300, 200);
  window.begin();
  auto* surface = new Surface;
  window.end();
  const std::vector<TextArea> fitting = {{"quality", "Quality:", {20, 20, 100, 20}},
                                         {"presence", "Presence: a long text", {20, 60, 200, 20}}};
  EXPECT_EQ(TextsOutsideTheirControls(window, fitting), "");
  const std::vector<TextArea> narrow = {{"quality", "Quality:", {20, 20, 100, 20}},
                                        {"presence", "Presence: a long text", {20, 60, 60, 20}}};
  const std::string wrong = TextsOutsideTheirControls(window, narrow);
  EXPECT_EQ(wrong.rfind("presence: \"Presence: a long text\" at ", 0), 0u) << wrong;
  EXPECT_NE(wrong.find("crosses its right by"), std::string::npos) << wrong;
  surface->stray = true;
  EXPECT_NE(TextsOutsideTheirControls(window, fitting).find("\"stray\" at (20, "), std::string::npos);
  // A text that is not drawn at all is not whole.
  const std::vector<TextArea> more = {{"quality", "Quality:", {20, 20, 100, 20}},
                                      {"presence", "Presence: a long text", {20, 60, 200, 20}},
                                      {"stray", "stray", {20, 100, 100, 20}},
                                      {"latent", "Latent:", {20, 140, 100, 20}}};
  EXPECT_EQ(TextsOutsideTheirControls(window, more), "latent: drawn as \"\", not whole\n");
}

}  // namespace
}  // namespace tg::ui::testing
