// The grab dialog's window over a scripted grab, in both languages, every
// mode and the narrowest and a common frame shape, with the latent measure
// and the Clean button shown: after each frame every text the dialog shows
// lies whole inside its control (its ink as the font draws it, unclipped).
// The dialog runs as a grab runs it; the test posts each tick and presses
// Cancel through the button's callback. Screenshots go to the build folder.
// On Xvfb; without a display the cases skip (fail under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tg/acquisition/dialog/fltk/grab_dialog_window.hpp"
#include "tg/acquisition/dialog/grab_dialog_model.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/screen_test.hpp"
#include "tg/ui/testing/text_ink.hpp"

namespace tg::acquisition::dialog {
namespace {

// Frames of one grey level, each with the next of the script's latent
// measures and status colours, at full presence and quality.
class ScriptedEngine final : public GrabEngine {
 public:
  struct Frame {
    float latent;
    StatusColour colour;
  };
  ScriptedEngine(int width, int height, std::vector<Frame> frames)
      : width_(width), height_(height), pixels_(size_t(width) * size_t(height), 170), frames_(std::move(frames)) {}

  int begin() override { return 0; }
  int PreviewFrame(GrabFrame& f) override {
    const Frame& next = frames_[std::min(shown_++, frames_.size() - 1)];
    f.presence = f.quality = 100;
    f.image = pixels_.data();
    f.width = width_;
    f.height = height_;
    f.latentMeasure = next.latent;
    f.colour = next.colour;
    return 0;
  }
  int FinalImage(GrabFrame& f) override { return PreviewFrame(f); }
  void end() override {}
  void Clean() override {}
  void StartTimer() override {}
  void StopTimer() override {}

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  std::vector<Frame> frames_;
  size_t shown_ = 0;
};

// The latent measure at its widest both sides of 0, the status red then
// green (a supervised grab's instruction changes with it).
const std::vector<ScriptedEngine::Frame> kFrames = {{-1.0f, StatusColour::Red}, {9.99f, StatusColour::Green}};

// The texts the dialog paints, each in its control.
std::vector<ui::testing::TextArea> PaintedTexts(const GrabDialogModel& m) {
  const GrabDialogLayout& l = m.Layout();
  std::vector<ui::testing::TextArea> texts;
  for (int id : {kIdInstruction, kIdPresenceLabel, kIdQualityLabel, kIdLatentLabel, kIdLatentValue, kIdGroupBox}) {
    const ControlState& c = m.Control(id);
    if (c.visible && !c.text.empty()) texts.push_back({"control " + std::to_string(id), c.text, l.Of(id)});
  }
  for (int id : {kIdPresenceBar, kIdQualityBar}) {
    const ui::GradientBar& bar = id == kIdPresenceBar ? m.PresenceBar() : m.QualityBar();
    if (m.Control(id).visible && !bar.Text().empty())
      texts.push_back({"bar " + std::to_string(id), bar.Text(), l.Of(id)});
  }
  texts.push_back({"logo", "TESSARIGON", l.Of(kIdLogo)});
  return texts;
}

struct Language {
  const char* name;
  int index;  // the library's: 0 Italian, 1 English
};

struct ModeCase {
  const char* name;
  int mode;
  const char* appName;  // modes 7, 8 and 9
};

struct Shape {
  const char* name;
  int width, height;
};

const Language kLanguages[] = {{"Italian", 0}, {"English", 1}};
const ModeCase kModes[] = {
    {"Automatic", kModeAutomatic, ""},
    {"Supervised", kModeSupervised, ""},
    {"Enrolment", kModeEnrolment, "current application"},
    {"Verification", kModeVerification, "Controllo accessi - Ingresso principale"},
    {"Application", 9, "Controllo accessi - Ingresso principale"},
};
// A square frame, and the narrowest dialog: a frame taller than wide.
const Shape kShapes[] = {{"Square", 500, 500}, {"Tall", 400, 560}};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }
void PrintTo(const ModeCase& m, std::ostream* out) { *out << m.name; }
void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

using TextCase = std::tuple<Language, ModeCase, Shape>;

struct DialogTexts : ::testing::TestWithParam<TextCase> {
  void SetUp() override { TG_SKIP_WITHOUT_DISPLAY(); }
};

TEST_P(DialogTexts, EveryTextLiesWholeInsideItsControl) {
  const auto& [language, mode, shape] = GetParam();
  GrabDialogConfig config;
  config.mode = mode.mode;
  config.language = language.index;
  config.presenceThreshold = 100;  // the widest threshold
  config.frameWidth = shape.width;
  config.frameHeight = shape.height;
  config.fakeDetection = true;
  config.cleanButton = true;
  config.appName = mode.appName;
  ScriptedEngine engine(shape.width, shape.height, kFrames);
  GrabDialogModel model(config, engine);
  fltk::FltkGrabDialogRunner runner;
  std::set<std::string> faults;  // a text that does not fit shows after every frame: once
  ui::Canvas shot;
  runner.SetObserver([&](fltk::GrabDialogWindow& w) {
    const GrabDialogModel& m = w.Model();
    if (m.FramesShown() > 0) {
      Fl_Window* window = Fl::first_window();
      std::istringstream lines(window ? ui::testing::TextsOutsideTheirControls(*window, PaintedTexts(m))
                                      : "no window\n");
      for (std::string line; std::getline(lines, line);) faults.insert(line);
    }
    if (m.FramesShown() < int(kFrames.size())) {
      m.Host()->PostTick();
      return;
    }
    shot = w.Screenshot();
    w.Press(kIdCancel);
  });
  EXPECT_EQ(runner.Run(model, DialogPlacement{}), kGrabCancelled);
  EXPECT_EQ(model.FramesShown(), int(kFrames.size()));
  std::string failure;
  for (const std::string& fault : faults) failure += fault + "\n";
  EXPECT_EQ(failure, "");
  if (std::string(shape.name) == "Square") {
    const std::string path = std::string(TG_BINARY_DIR) + "/grab_dialog_" + language.name + "_" + mode.name + ".png";
    EXPECT_TRUE(ui::SavePng(shot, path)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(LanguagesModesShapes, DialogTexts,
                         ::testing::Combine(::testing::ValuesIn(kLanguages), ::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
                                  std::get<2>(info.param).name;
                         });

// Names longer than the instruction line: 70 characters, the most the grab
// takes (199), and one word longer than the line.
struct LongName {
  const char* name;
  std::string text;
};

void PrintTo(const LongName& n, std::ostream* out) { *out << n.name; }

std::string Repeated(const std::string& words, size_t length) {
  std::string text;
  while (text.size() < length) text += words;
  return text.substr(0, length);
}

const LongName kLongNames[] = {
    {"Seventy", "Comune di Sant'Angelo in Vado - Ufficio anagrafe e stato civile, atrio"},
    {"Longest", Repeated("Controllo accessi - Ingresso principale, ", 199)},
    {"OneWord", Repeated("Controlloaccessi", 80)},
};

using LongNameCase = std::tuple<Language, LongName>;

struct LongNames : ::testing::TestWithParam<LongNameCase> {
  void SetUp() override { TG_SKIP_WITHOUT_DISPLAY(); }
};

// An application's name longer than the instruction line shows as much as
// fits, ending in an ellipsis inside the line, in the narrowest dialog; every
// other text stays whole inside its control.
TEST_P(LongNames, EndInAnEllipsisInsideTheLine) {
  const Language language = std::get<0>(GetParam());
  const LongName& name = std::get<1>(GetParam());
  ASSERT_GE(name.text.size(), 70u);
  const Shape narrowest = kShapes[1];
  GrabDialogConfig config;
  config.mode = kModeVerification;
  config.language = language.index;
  config.frameWidth = narrowest.width;
  config.frameHeight = narrowest.height;
  config.appName = name.text;
  ScriptedEngine engine(narrowest.width, narrowest.height, kFrames);
  GrabDialogModel model(config, engine);
  fltk::FltkGrabDialogRunner runner;
  std::string shown, faults;
  ui::Rect ink{}, line{};
  ui::Canvas shot;
  runner.SetObserver([&](fltk::GrabDialogWindow& w) {
    const GrabDialogModel& m = w.Model();
    if (m.FramesShown() == 0) {
      m.Host()->PostTick();
      return;
    }
    Fl_Window* window = Fl::first_window();
    if (!window) {
      faults = "no window";
      w.Press(kIdCancel);
      return;
    }
    // What the dialog drew over the instruction line, the group box's
    // title above it left out.
    line = m.Layout().Of(kIdInstruction);
    for (const ui::testing::WidgetStrings& widget : ui::testing::StringsOfWindow(*window)) {
      for (const ui::testing::DrawnString& s : widget.strings) {
        const bool over = s.ink.x < line.x + line.w && line.x < s.ink.x + s.ink.w && s.ink.y < line.y + line.h &&
                          line.y < s.ink.y + s.ink.h;
        if (over && s.text != m.Control(kIdGroupBox).text) {
          shown += s.text;
          ink = s.ink;
        }
      }
    }
    std::vector<ui::testing::TextArea> painted = PaintedTexts(m);
    for (ui::testing::TextArea& t : painted) {
      if (t.text == name.text) t.text = shown;
    }
    faults = ui::testing::TextsOutsideTheirControls(*window, painted);
    shot = w.Screenshot();
    w.Press(kIdCancel);
  });
  EXPECT_EQ(runner.Run(model, DialogPlacement{}), kGrabCancelled);
  EXPECT_EQ(faults, "");
  const std::string ellipsis = "\u2026";
  ASSERT_GT(shown.size(), ellipsis.size()) << "nothing drawn in the instruction line";
  EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
  const std::string start = shown.substr(0, shown.size() - ellipsis.size());
  EXPECT_EQ(name.text.rfind(start, 0), 0u) << shown;
  EXPECT_GE(ink.x, line.x);
  EXPECT_LE(ink.x + ink.w, line.x + line.w) << shown;
  EXPECT_GE(2 * ink.w, line.w) << "half the line at least: " << shown;
  const std::string path =
      std::string(TG_BINARY_DIR) + "/grab_dialog_long_name_" + language.name + "_" + name.name + ".png";
  EXPECT_TRUE(ui::SavePng(shot, path)) << path;
}

INSTANTIATE_TEST_SUITE_P(LanguagesNames, LongNames,
                         ::testing::Combine(::testing::ValuesIn(kLanguages), ::testing::ValuesIn(kLongNames)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tg::acquisition::dialog
