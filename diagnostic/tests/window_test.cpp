// The diagnostic window on screen against the simulated scanner, put
// together as the program puts it: it polls, finds the scanner on the USB
// tree that the simulated build serves (the system's tree reader, pointed
// at it), checks it through the simulated driver and shows "Ready"; the
// Fingerprint button captures a finger put on the simulated platen and
// saves it where the save dialog is told; the Report button runs the report
// with the LED question answered in its message box and saves it the same
// way, and every way out of a report gives the window back; the message
// boxes and the save dialogs speak the program's language, and the
// desktop's save dialog saves the file it offers in the working folder. A
// user at the screen clicks the buttons of the window and of its dialogs
// through the X server as a mouse does (the file name and the filter are set
// in their widgets; the desktop's dialog is typed into). While the status
// polling repaints, every enabled control is checked on the X server's
// pixels. Runs on Xvfb; without a display it reports itself skipped
// (failed under CI).
// The screenshots, read from the server, go to the build folder.
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "jp2_test_support.hpp"
#include "qorvi.h"
#include "report_sections.hpp"
#include "sim_scanner_controls.hpp"
#include "tg/diagnostic/diag_window.hpp"
#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/sdk_linked.hpp"
#include "tg/diagnostic/system_probes.hpp"
#include "tg/platform/usb_topology.hpp"
#include "tg/ui/fltk/display.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/foreign_window.hpp"
#include "tg/ui/testing/screen_script.hpp"
#include "tg/ui/testing/screen_test.hpp"
#include "tg/ui/testing/text_ink.hpp"
#include "tg/ui/testing/x_screen.hpp"

namespace tg::diagnostic {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A line "Fingerprint quality: N/100" or "NFIQ-V score: N/100", N from 1,
// or the same in Italian.
bool HasQualityLine(const std::string& log, DiagLanguage language) {
  const bool italian = language == DiagLanguage::Italian;
  const char* quality1 = italian ? "Qualit\u00e0 impronta: %d/100%n" : "Fingerprint quality: %d/100%n";
  const char* nfiq = italian ? "Punteggio NFIQ-%d: %d/100%n" : "NFIQ-%d score: %d/100%n";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    int version = 0, quality = 0, end = -1;
    if (std::sscanf(line.c_str(), quality1, &quality, &end) != 1 &&
        std::sscanf(line.c_str(), nfiq, &version, &quality, &end) != 2) {
      continue;
    }
    if (end == int(line.size()) && quality >= 1 && quality <= 100) return true;
  }
  return false;
}

// Every widget of a group, depth first.
void Collect(Fl_Group& group, std::vector<Fl_Widget*>& out) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    out.push_back(child);
    if (Fl_Group* inner = child->as_group()) Collect(*inner, out);
  }
}

template <class T>
std::vector<T*> WidgetsOf(Fl_Window& window) {
  std::vector<Fl_Widget*> all;
  Collect(window, all);
  std::vector<T*> found;
  for (Fl_Widget* w : all) {
    if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
  }
  return found;
}

Fl_Button* ButtonLabelled(Fl_Window& window, const std::string& label) {
  for (Fl_Button* b : WidgetsOf<Fl_Button>(window)) {
    if (b->visible() && b->label() && b->label() == label) return b;
  }
  return nullptr;
}

// The diagnostic window while it is shown.
Fl_Window* DiagnosticWindow() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (w->shown() && w->label() && std::string(w->label()) == kDiagCaption) return w;
  }
  return nullptr;
}

// A click at the middle of a button of window, through the X server.
bool ClickOn(Fl_Window& window, Fl_Widget& button) {
  return ui::testing::ClickAt(window, button.x() + button.w() / 2, button.y() + button.h() / 2);
}

// A message box as it was on screen.
struct SeenBox {
  std::string caption;
  std::string text;
  std::vector<std::string> buttons;  // the labels offered
};

// The answer given in the save dialog: the file name typed and the filter
// chosen, 1 for the first of the list; or the name and filter offered,
// saved at once; or Cancel.
struct FileAnswer {
  std::string name;
  int filter = 1;
  enum { Typed, AsOffered, Cancelled } how = Typed;
};

// A save dialog as it was on screen.
struct SeenChooser {
  std::string title;
  std::string name;                  // in its file name field
  std::vector<std::string> filters;  // its filter list
  std::vector<std::string> buttons;  // the labels offered
  ui::Canvas picture;                // as the screen showed it
};

// A user at the screen: clicks the window's buttons, and answers the
// dialogs the window opens (its file chooser and its message boxes) from the
// scripted answers, in order, clicking their buttons. The event loops of the
// window and of its dialogs run a check before they wait; when a dialog is
// up the check has it answered from a time-out once the server shows it
// drawn. A click reaches the dialog later, through the server: a dialog is
// answered once for each time it is shown (its X window). A dialog no
// answer was scripted for is a failure and is cancelled; so is one the
// server never shows drawn within the bound of a step.
class ScreenUser {
 public:
  ScreenUser() { Fl::add_check(&ScreenUser::Check, this); }
  ~ScreenUser() {
    Fl::remove_check(&ScreenUser::Check, this);
    Fl::remove_timeout(&ScreenUser::Answer, this);
    Fl::remove_timeout(&ScreenUser::Click, this);
  }
  ScreenUser(const ScreenUser&) = delete;
  ScreenUser& operator=(const ScreenUser&) = delete;

  // Clicks the diagnostic window's button that shows label, from the event
  // loop.
  void Click(const std::string& label) {
    clicks_.push_back(label);
    Fl::add_timeout(0.0, &ScreenUser::Click, this);
  }

  std::deque<FileAnswer> files;
  std::deque<std::string> buttons;  // the label pressed in each message box
  // Sees each message box before it is answered (screenshots).
  std::function<void(Fl_Window&)> beforeBoxAnswer;

  std::vector<SeenBox> boxes;
  std::vector<SeenChooser> choosers;
  std::vector<std::string> chosenFilters;   // the item chosen in each
  std::vector<std::string> chosenPatterns;  // the files its list then shows

 private:
  static Fl_Window* MessageBox() {
    Fl_Window* box = fl_message_icon()->window();
    return box && box->shown() ? box : nullptr;
  }
  static Fl_Window* FileChooser() {
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
      if (w->shown() && !WidgetsOf<Fl_File_Browser>(*w).empty()) return w;
    }
    return nullptr;
  }

  static Fl_Window* Dialog() {
    Fl_Window* dialog = FileChooser();
    return dialog ? dialog : MessageBox();
  }

  static void Check(void* self) {
    auto* user = static_cast<ScreenUser*>(self);
    Fl_Window* dialog = Dialog();
    if (user->answering_ || !dialog || fl_xid(dialog) == user->answered_) return;
    user->answering_ = true;
    Fl::add_timeout(0.0, &ScreenUser::Answer, self);
  }

  static void Click(void* self) {
    auto* user = static_cast<ScreenUser*>(self);
    const std::string label = user->clicks_.front();
    user->clicks_.pop_front();
    Fl_Window* window = DiagnosticWindow();
    Fl_Button* button = window ? ButtonLabelled(*window, label) : nullptr;
    if (!button || !ClickOn(*window, *button)) ADD_FAILURE() << "no button \"" << label << "\" to click";
  }

  // The dialog is drawn on the screen (its texts show). A click before it is
  // would reach what lies under it.
  static bool Drawn(Fl_Window& dialog) {
    const ui::Canvas screen = ui::testing::ScreenOfWindow(dialog);
    return ui::testing::DarkPixels(screen, {0, 0, screen.Width(), screen.Height()}, 80) > 0;
  }

  static void Answer(void* self) {
    auto* user = static_cast<ScreenUser*>(self);
    Fl_Window* dialog = Dialog();
    if (!dialog || fl_xid(dialog) == user->answered_) {
      user->answering_ = false;
      return;
    }
    if (!user->drawing_ || user->drawingWindow_ != fl_xid(dialog)) {
      user->drawing_.emplace(std::string("the dialog \"") + (dialog->label() ? dialog->label() : "") +
                             "\" drawn on the screen");
      user->drawingWindow_ = fl_xid(dialog);
    }
    const bool drawn = Drawn(*dialog);
    if (!drawn && !user->drawing_->Passed()) {
      Fl::add_timeout(0.02, &ScreenUser::Answer, self);
      return;
    }
    user->answering_ = false;
    user->answered_ = fl_xid(dialog);
    if (!drawn) {
      ADD_FAILURE() << user->drawing_->NeverCame();
      dialog->hide();
      return;
    }
    if (dialog == FileChooser()) {
      user->AnswerChooser(*dialog);
    } else {
      user->AnswerBox(*dialog);
    }
  }

  void AnswerChooser(Fl_Window& chooser) {
    const std::vector<Fl_Choice*> choices = WidgetsOf<Fl_Choice>(chooser);
    const std::vector<Fl_File_Input*> names = WidgetsOf<Fl_File_Input>(chooser);
    const std::vector<Fl_File_Browser*> lists = WidgetsOf<Fl_File_Browser>(chooser);
    SeenChooser seen;
    seen.picture = ui::testing::ScreenOfWindow(chooser);
    seen.title = chooser.label() ? chooser.label() : "";
    if (names.size() == 1 && names[0]->value()) seen.name = names[0]->value();
    if (choices.size() == 1) {
      for (int i = 0; i < choices[0]->size() - 1; ++i) {
        const char* text = choices[0]->text(i);
        seen.filters.push_back(text ? text : "");
      }
    }
    for (Fl_Button* b : WidgetsOf<Fl_Button>(chooser)) {
      if (b->visible() && b->label()) seen.buttons.push_back(b->label());
    }
    choosers.push_back(seen);
    // The dialog's own words are the program's while it is open.
    Fl_Button* ok = ButtonLabelled(chooser, fl_ok);
    Fl_Button* cancel = ButtonLabelled(chooser, fl_cancel);
    if (files.empty() || choices.size() != 1 || names.size() != 1 || !ok || !cancel) {
      ADD_FAILURE() << "a save dialog nobody answers, or one without its file name, filter, OK or Cancel";
      if (cancel) ClickOn(chooser, *cancel);
      return;
    }
    const FileAnswer answer = files.front();
    files.pop_front();
    if (answer.how == FileAnswer::Cancelled) {
      ClickOn(chooser, *cancel);
      return;
    }
    if (answer.how == FileAnswer::Typed) {
      // The filter first: choosing one may rewrite the file list, never the name.
      choices[0]->value(answer.filter - 1);
      choices[0]->do_callback();
      names[0]->value(answer.name.c_str());
    }
    chosenFilters.push_back(choices[0]->text() ? choices[0]->text() : "");
    chosenPatterns.push_back(lists[0]->filter() ? lists[0]->filter() : "");
    ClickOn(chooser, *ok);
  }

  void AnswerBox(Fl_Window& box) {
    SeenBox seen;
    seen.caption = box.label() ? box.label() : "";
    for (Fl_Box* b : WidgetsOf<Fl_Box>(box)) {
      if (b != fl_message_icon() && b->label()) seen.text = b->label();
    }
    for (Fl_Button* b : WidgetsOf<Fl_Button>(box)) {
      if (b->visible() && b->label()) seen.buttons.push_back(b->label());
    }
    boxes.push_back(seen);
    if (beforeBoxAnswer) beforeBoxAnswer(box);
    const std::string wanted = buttons.empty() ? std::string() : buttons.front();
    if (!buttons.empty()) buttons.pop_front();
    Fl_Button* button = wanted.empty() ? nullptr : ButtonLabelled(box, wanted);
    if (!button) {
      ADD_FAILURE() << "no answer \"" << wanted << "\" for the message box [" << seen.caption << "] " << seen.text;
      button = ButtonLabelled(box, fl_cancel);
      if (!button) button = ButtonLabelled(box, fl_ok);
    }
    if (button) ClickOn(box, *button);
  }

  bool answering_ = false;
  std::optional<ui::testing::StepBound> drawing_;  // of the dialog waited for
  Window drawingWindow_ = 0;                       // its X window
  Window answered_ = 0;                            // the X window of the dialog answered last
  std::deque<std::string> clicks_;
};

// Ends what a test shows once a step of its script never came: each dialog
// hidden (its loop returns, as cancelled) and the window closed.
void GiveUp(DiagWindow& window) {
  window.Close();
  std::vector<Fl_Window*> shown;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) shown.push_back(w);
  for (Fl_Window* w : shown) w->hide();
}

// Runs the window with the script, which looks at each state the window
// shows (everyState sees it first).
void RunScripted(DiagWindow& window, DiagnosticTool& tool, ui::testing::ScreenScript& script,
                 const std::function<void(const DiagDialogState&)>& everyState = {}) {
  window.observer = [&](DiagWindow&) {
    if (everyState) everyState(tool.State());
    script.Look();
  };
  script.Start();
  window.Run(tool);
  script.End();
}

// The dialog's language, chosen by the locale the program starts in.
struct Language {
  const char* name;
  const char* locale;
  DiagLanguage column;
};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

const Language kLanguages[] = {
    {"English", "en_US.UTF-8", DiagLanguage::English},
    {"Italian", "it_IT.UTF-8", DiagLanguage::Italian},
};

const Language& LanguageOf(DiagLanguage column) { return kLanguages[column == DiagLanguage::Italian ? 1 : 0]; }

std::string Word(StandardButton button, DiagLanguage language) { return StandardButtonText(button, language); }

// The labels as a set: the toolkit lays them out its own way.
std::set<std::string> Labels(const std::vector<std::string>& labels) { return {labels.begin(), labels.end()}; }

// A window over the simulated scanner: the program's SDK port with its grab
// dialog, the system's probes, the system's USB tree reader (which the
// simulated build points at its own tree), the fake clock for the program's
// own pauses. SpeakLanguage starts the program in a language (its locale);
// WorkInFolder makes the test's folder the working folder.
struct OnScreen : ::testing::Test {
  fs::path folder = fs::temp_directory_path() / ("tg_diag_window_" + std::to_string(::getpid()));
  const sim::SimScannerControls sim = sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  platform::FakeClock clock;
  LinkedSdk sdk{true};
  LinuxSystemProbes probes;
  platform::SysfsUsbTopology usb;

  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(ui::fltk::OpenDisplay());
    ASSERT_NE(sim.reset, nullptr) << "the simulated driver beside libqorvi.so: " << sim.path;
    ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
    // The toolkit's own file chooser, which the test answers through its
    // widgets (the desktop's chooser is another toolkit's window).
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    ASSERT_NE(platform::UsbDevicesRoot(), platform::kSysfsUsbDevices) << "the USB tree of the simulated build";
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (sim.setFinger) sim.setFinger(0);
    if (sim.setPlugged) sim.setPlugged(1);
    if (!workedIn.empty()) fs::current_path(workedIn);
    if (locale) locale->empty() ? ::unsetenv("LC_ALL") : ::setenv("LC_ALL", locale->c_str(), 1);
    fs::remove_all(folder);
  }

  void SpeakLanguage(const Language& language) {
    if (!locale) {
      const char* now = std::getenv("LC_ALL");
      locale = now ? now : "";
    }
    ::setenv("LC_ALL", language.locale, 1);
  }
  void WorkInFolder() {
    if (workedIn.empty()) workedIn = fs::current_path();
    fs::current_path(folder);
  }

 private:
  std::optional<std::string> locale;  // LC_ALL before the test; empty when unset
  fs::path workedIn;                  // the working folder before the test
};

TEST_F(OnScreen, ShowsReadyAgainstTheSimulatedScanner) {
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  ui::Canvas shot;
  bool ready = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the status \"Ready\"", [&] {
    if (tool.State()[kIdStatusText].text != "Ready") return false;
    ready = true;
    shot = ui::testing::ScreenOfWindow(*DiagnosticWindow());
    user.Click(tool.State()[kIdOk].text);
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script);
  ASSERT_TRUE(ready);
  EXPECT_EQ(tool.State()[kIdModelValue].text, "Palvo");
  EXPECT_TRUE(tool.Cancelled());
  ASSERT_EQ(shot.Width(), 347);
  ASSERT_EQ(shot.Height(), 455);
  // Drawn: the window holds its face colour, text and frames.
  std::set<int> colours;
  for (int y = 0; y < shot.Height(); y += 3) {
    for (int x = 0; x < shot.Width(); x += 3) {
      const ui::Rgb c = shot.At(x, y);
      colours.insert(c.r << 16 | c.g << 8 | c.b);
    }
  }
  EXPECT_GT(colours.size(), 3u);
  EXPECT_TRUE(ui::SavePng(shot, TG_BINARY_DIR "/diagnostic/diagnostic_window.png"));
}

// A label on screen: at least this many pixels darker than this; a button's
// face: more than half of its rectangle lighter than this.
constexpr int kInkPixels = 12, kInkLuminance = 80, kFaceLuminance = 150;

// What is wrong on the screen (the X server's pixels, as the program left
// them) with the window's enabled controls, one line each; empty when every
// button shows its label on its face and every text, value and status its
// ink (a text of one dash only a few pixels). Saves the screen as seen.
std::string CheckScreen(const std::string& moment, Fl_Window& window, const std::string& shot) {
  const ui::Canvas screen = ui::testing::ScreenOfWindow(window, false);
  if (screen.Width() != window.w()) return moment + ": the window is not on the screen\n";
  ui::SavePng(screen, shot);
  std::vector<Fl_Widget*> widgets;
  Collect(window, widgets);
  std::string wrong;
  for (Fl_Widget* w : widgets) {
    if (!w->visible() || !w->active()) continue;
    ui::Rect r{w->x(), w->y(), w->w(), w->h()};
    std::string text = w->label() ? w->label() : "";
    const auto* output = dynamic_cast<Fl_Multiline_Output*>(w);
    if (output) {
      text = output->value();
      r = {r.x + 3, r.y + 3, r.w - 6, r.h - 6};  // inside its sunken border
    }
    if (text.empty()) continue;
    const int ink = ui::testing::DarkPixels(screen, r, kInkLuminance);
    const bool button = dynamic_cast<Fl_Button*>(w) != nullptr;
    const int face = ui::testing::LightPixels(screen, r, kFaceLuminance);
    const int enough = std::min(kInkPixels, 2 * int(text.size()));
    if (ink < enough || (button && face < r.w * r.h / 2)) {
      wrong += moment + ": \"" + text + "\" at (" + std::to_string(w->x()) + ", " + std::to_string(w->y()) +
               ") is enabled but not on the screen (" + std::to_string(ink) + " pixels of ink, " +
               std::to_string(face) + " of its face)\n";
    }
  }
  return wrong;
}

// The status polling repaints the window once a second while the simulated
// scanner is pulled out (no scanner on the USB tree), then shows "Ready"
// once it is plugged in: each time the screen shows every control the
// window enables, Report, Fingerprint and OK among them once the scanner is
// ready. OK is clicked through the X server.
TEST_F(OnScreen, EveryEnabledControlStaysOnTheScreenWhileThePollingRepaints) {
  ASSERT_EQ(sim.setPlugged(0), SIMSCANNER_OK);
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  const std::string prefix = TG_BINARY_DIR "/diagnostic/diagnostic_window_screen_";
  std::string failure;
  int polls = 0;
  bool plugged = false, ready = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the third poll that finds no scanner", [&] {
    Fl_Window* shown = Fl::first_window();
    if (!shown || tool.State()[kIdModelValue].text != tool.Text(kMsgNotConnected) || ++polls < 3) return false;
    failure += CheckScreen("polling", *shown, prefix + "polling.png");
    plugged = sim.setPlugged(1) == SIMSCANNER_OK;
    return true;
  });
  script.Then("the status \"Ready\" once the scanner is plugged in", [&] {
    Fl_Window* shown = Fl::first_window();
    const DiagDialogState& state = tool.State();
    if (!shown || state[kIdStatusText].text != "Ready") return false;
    ready = true;
    for (int id : {kIdReportButton, kIdFingerprintButton, kIdOk}) {
      if (!state[id].enabled) failure += "ready: control " + std::to_string(id) + " is not enabled\n";
    }
    failure += CheckScreen("ready", *shown, prefix + "ready.png");
    Fl_Button* ok = ButtonLabelled(*shown, state[kIdOk].text.c_str());
    if (!ok || !ui::testing::ClickAt(*shown, ok->x() + ok->w() / 2, ok->y() + ok->h() / 2)) {
      failure += "OK cannot be clicked (no button, or no XTEST)\n";
      window.Press(kIdOk);
    }
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(plugged);
  EXPECT_TRUE(ready);
  EXPECT_EQ(polls, 3) << "the polls before the scanner was plugged in";
  EXPECT_TRUE(tool.Cancelled()) << "closed by OK";
}

// The values and statuses a control can show in the language, the longest
// of each kind: the messages it takes, the versions at the widest the
// program writes them, a status not ready with its code and hint.
std::map<int, std::vector<std::string>> ShownValues(DiagLanguage l) {
  const auto text = [l](int message) { return GetDiagText(message, l); };
  std::vector<std::string> statuses;
  for (int m : {kMsgScannerInUse, kMsgErrorOpening, kMsgNoRegistration, kMsgMalfunction, kMsgCaptureError, kMsgError}) {
    statuses.push_back(text(m) + " (" + text(kMsgNotReady) + " -2147483647)");
  }
  statuses.push_back(text(kMsgCaptureError) + " (" + text(kMsgNotReady) + " -2147483647)\n" + text(kMsgOtherPort));
  for (int m : {kMsgSlowPort, kMsgStrongLight, kMsgReady, kMsgReboot, kMsgNeedsDriver31}) statuses.push_back(text(m));
  std::vector<std::string> steps;
  for (ReportStep step : kReportSteps) steps.push_back(GetStepText(step, l));
  return {
      {kIdModelValue,
       {text(kMsgLegacyScanner), text(kMsgCurrentScanner), text(kMsgWaitingScanner), text(kMsgNotConnected)}},
      {kIdDriverValue, {"ZELK v.10.20.3000.4000", "ZELK v.65535.65535", text(kMsgNotConnected)}},
      {kIdSystemValue, {"Tessarigon v.3.10 (sys: 2.12.36)", "v.10.0.22621", "-"}},
      {kIdSdkValue, {"Qorvi v.10.20.3000.4000", "Qorvi v.65535.65535", text(kMsgSdkNotFound)}},
      {kIdStatusText, statuses},
      {kIdStepText, steps},
  };
}

// The diagnostic window in each language against the simulated scanner:
// once it shows "Ready", and then with each value and status it can show,
// every text lies whole inside its control (its ink as the font draws it,
// unclipped). The window as it is ready, and with the longest of each value
// at once and the report's progress, is saved for a look.
struct TextsOnScreen : OnScreen, ::testing::WithParamInterface<Language> {
  void SetUp() override {
    SpeakLanguage(GetParam());
    OnScreen::SetUp();
  }
};

TEST_P(TextsOnScreen, EveryTextLiesWholeInsideItsControl) {
  const Language& language = GetParam();
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  const std::string prefix = std::string(TG_BINARY_DIR "/diagnostic/diagnostic_window_") + language.name;
  const std::map<int, std::vector<std::string>> values = ShownValues(language.column);
  std::set<std::string> faults;  // a text that does not fit shows in many states: once
  const auto look = [&faults](Fl_Window& shown) {
    std::istringstream lines(ui::testing::TextsOutsideTheirControls(shown));
    for (std::string line; std::getline(lines, line);) faults.insert(line);
  };
  bool ready = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then(std::string("the status \"") + GetDiagText(kMsgReady, language.column) + "\"", [&] {
    if (tool.State()[kIdStatusText].text != GetDiagText(kMsgReady, language.column)) return false;
    ready = true;
    DiagWindow& w = window;
    Fl_Window* shown = DiagnosticWindow();
    if (!shown) {
      ADD_FAILURE() << "the window is not shown";
      w.Press(kIdOk);
      return true;
    }
    look(*shown);
    ui::SavePng(ui::testing::ScreenOfWindow(*shown), prefix + ".png");
    // Each value in turn, then the longest of each at once with the
    // report's progress.
    DiagDialogState longest = tool.State();
    longest.controls[kIdProgress].visible = true;
    longest.progress = 40;
    for (const auto& [id, texts] : values) {
      for (const std::string& text : texts) {
        DiagDialogState state = tool.State();
        state.controls[id].text = text;
        w.Show(state);
        look(*shown);
        if (text.size() > longest.controls[id].text.size()) longest.controls[id].text = text;
      }
    }
    w.Show(longest);
    look(*shown);
    ui::SavePng(ui::testing::ScreenOfWindow(*shown), prefix + "_longest.png");
    w.Show(tool.State());
    user.Click(tool.State()[kIdOk].text);
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script);
  EXPECT_TRUE(ready);
  EXPECT_EQ(tool.Language(), language.column);
  std::string failure;
  for (const std::string& fault : faults) failure += fault + "\n";
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsOnScreen, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

// A filter of the image save dialog, the file it writes and the image the
// file holds.
// The program in a language, the filter chosen in it.
struct ImageFilter {
  const char* name;
  DiagLanguage language;
  int filter;  // 1 for the first of the list
  const char* extension;
  int side;  // the image's width and height
};

void PrintTo(const ImageFilter& f, std::ostream* out) { *out << f.name; }

const ImageFilter kImageFilters[] = {
    {"Tiff500English", DiagLanguage::English, 1, ".tif", 500},
    {"Bmp500Italian", DiagLanguage::Italian, 2, ".bmp", 500},
    {"Tiff1000English", DiagLanguage::English, 3, ".tif", 1000},
    {"Jpeg2000Italian", DiagLanguage::Italian, 4, ".jp2", 1000},
};

// The formats of the image's save dialog as the program names them.
std::vector<std::string> ListedFormats(DiagLanguage language) {
  if (language == DiagLanguage::Italian) {
    return {"Formato TIFF 500 DPI (*.tif)", "Formato BMP 500 DPI (*.bmp)", "Formato TIFF 1000 DPI (*.tif)",
            "Formato jpeg2000 compresso 1000 DPI (*.jp2)"};
  }
  return {"TIFF format 500 DPI (*.tif)", "BMP format 500 DPI (*.bmp)", "TIFF format 1000 DPI (*.tif)",
          "Compressed jpeg2000 format 1000 DPI (*.jp2)"};
}

struct FingerprintOnScreen : OnScreen, ::testing::WithParamInterface<ImageFilter> {
  void SetUp() override {
    SpeakLanguage(LanguageOf(GetParam().language));
    OnScreen::SetUp();
  }
};

// Ready, a finger on the platen, Fingerprint: the grab dialog captures it,
// the save dialog, in the program's language, is told a name without
// extension and the filter, the message box shows the capture's log with its
// quality line in that language.
TEST_P(FingerprintOnScreen, SavesTheCaptureInTheChosenFormat) {
  const ImageFilter& f = GetParam();
  const DiagLanguage l = f.language;
  ASSERT_EQ(sim.setGeneratedImage(3, 1), SIMSCANNER_OK);
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  const std::string name = (folder / "finger").string();
  user.files.push_back({name, f.filter});
  user.buttons.push_back(Word(StandardButton::Ok, l));
  ui::Canvas shot, box;
  bool testsEnabled = false;
  user.beforeBoxAnswer = [&](Fl_Window& dialog) { box = ui::testing::ScreenOfWindow(dialog); };
  bool done = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the status \"" + tool.Text(kMsgReady) + "\"", [&] {
    if (tool.State()[kIdStatusText].text != tool.Text(kMsgReady)) return false;
    EXPECT_TRUE(tool.State()[kIdFingerprintButton].enabled);
    EXPECT_EQ(sim.setFinger(1), SIMSCANNER_OK);
    user.Click(tool.State()[kIdFingerprintButton].text);
    return true;
  });
  script.Then("the capture's log", [&] {
    if (tool.LastFingerprintLog().empty()) return false;
    done = true;
    shot = ui::testing::ScreenOfWindow(*DiagnosticWindow());
    testsEnabled = tool.State()[kIdFingerprintButton].enabled && tool.State()[kIdReportButton].enabled;
    user.Click(tool.State()[kIdOk].text);
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script);
  ASSERT_TRUE(done) << "the window closed before the capture ended";

  EXPECT_EQ(tool.Language(), l);
  ASSERT_EQ(user.choosers.size(), 1u);
  ASSERT_EQ(user.chosenFilters.size(), 1u);
  // The dialog in the language: its title and buttons, the file name it
  // offers, the formats listed as the program names them (then the
  // toolkit's own entries), the chosen one's files shown.
  const SeenChooser& chooser = user.choosers[0];
  EXPECT_EQ(chooser.title, l == DiagLanguage::Italian ? "Salva con nome" : "Save As");
  EXPECT_TRUE(Labels(chooser.buttons).count(Word(StandardButton::Cancel, l))) << chooser.buttons.size();
  EXPECT_EQ(fs::path(chooser.name).filename(), l == DiagLanguage::Italian ? "Impronta.tif" : "Fingerprint.tif");
  const std::vector<std::string> formats = ListedFormats(l);
  const std::vector<std::string>& listed = chooser.filters;
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + std::min(listed.size(), formats.size())),
            formats);
  EXPECT_EQ(user.chosenFilters[0], formats[size_t(f.filter - 1)]);
  EXPECT_EQ(user.chosenPatterns[0], std::string("*") + f.extension);
  ASSERT_EQ(user.boxes.size(), 1u);
  const SeenBox& result = user.boxes[0];
  EXPECT_EQ(result.caption, tool.Text(kMsgImageSaved)) << result.text;
  EXPECT_EQ(result.buttons, std::vector<std::string>{Word(StandardButton::Ok, l)});
  EXPECT_EQ(result.text, tool.LastFingerprintLog());
  EXPECT_TRUE(HasQualityLine(result.text, l)) << result.text;

  const fs::path saved = name + f.extension;
  ASSERT_TRUE(fs::exists(saved)) << result.text;
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "the one file written";
  const std::string file = Read(saved);
  if (std::string(f.extension) == ".jp2") {
    EXPECT_LE(file.size(), 30'820u);
    const imagetools::test::Jp2Decoded jp2 = imagetools::test::DecodeJp2({file.begin(), file.end()});
    ASSERT_TRUE(jp2.ok);
    EXPECT_EQ(jp2.components, 1);
    EXPECT_EQ(jp2.image.width, f.side);
    EXPECT_EQ(jp2.image.height, f.side);
  } else {
    EXPECT_EQ(file.substr(0, 2), f.extension == std::string(".bmp") ? "BM" : "II");
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
    QorviBuffer image{};
    ASSERT_EQ(Qorvi_Mem_NewBuffer(&image), QORVI_OK);
    EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(saved.c_str(), &image), QORVI_OK);
    EXPECT_EQ(image.width, f.side);
    EXPECT_EQ(image.height, f.side);
    // A print, not an empty platen: ridges dark, valleys light.
    std::vector<uint8_t> pixels(size_t(std::max(image.length, 0)));
    ASSERT_EQ(Qorvi_Mem_CopyBufferToArray(&image, pixels.data(), image.length), QORVI_OK);
    const auto [darkest, lightest] = std::minmax_element(pixels.begin(), pixels.end());
    EXPECT_LT(*darkest, 100);
    EXPECT_GT(*lightest, 150);
    Qorvi_Mem_DeleteBuffer(&image);
    Qorvi_End();
  }

  // The window after the capture, and the message box that told of it.
  ASSERT_EQ(shot.Width(), 347);
  EXPECT_TRUE(testsEnabled) << "both tests offered again";
  if (f.filter <= 2) {
    const std::string language = LanguageOf(l).name;
    EXPECT_TRUE(ui::SavePng(shot, TG_BINARY_DIR "/diagnostic/diagnostic_window_fingerprint_" + language + ".png"));
    EXPECT_TRUE(ui::SavePng(box, TG_BINARY_DIR "/diagnostic/diagnostic_fingerprint_message_" + language + ".png"));
    EXPECT_TRUE(ui::SavePng(chooser.picture,
                            TG_BINARY_DIR "/diagnostic/diagnostic_fingerprint_save_dialog_" + language + ".png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, FingerprintOnScreen, ::testing::ValuesIn(kImageFilters),
                         [](const auto& info) { return std::string(info.param.name); });

// Ready, Report: the introduction and the LED test's question are answered
// in their message boxes (the LEDs seen working), the report is saved under
// the name the save dialog is told and holds every section, the LED answer
// among them.
TEST_F(OnScreen, ReportWithTheLedTestAnsweredIsSaved) {
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  const std::string name = (folder / "report").string();
  user.files.push_back({name, 1});
  const DiagLanguage l = DiagLanguage::English;
  user.buttons = {Word(StandardButton::Ok, l), Word(StandardButton::Ok, l), Word(StandardButton::Yes, l)};
  bool done = false, progressShown = false, testsEnabled = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the status \"Ready\"", [&] {
    if (tool.State()[kIdStatusText].text != "Ready") return false;
    user.Click(tool.State()[kIdReportButton].text);
    return true;
  });
  script.Then("Report offered again with the report written", [&] {
    if (tool.LastReport().empty() || !tool.State()[kIdReportButton].enabled) return false;
    done = true;
    testsEnabled = tool.State()[kIdFingerprintButton].enabled && !tool.State()[kIdProgress].visible;
    user.Click(tool.State()[kIdOk].text);
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script,
              [&](const DiagDialogState& state) { progressShown = progressShown || state[kIdProgress].visible; });
  ASSERT_TRUE(done) << "the window closed before the report ended";
  EXPECT_TRUE(progressShown);

  ASSERT_EQ(user.boxes.size(), 3u);
  EXPECT_EQ(user.boxes[0].text, tool.Text(kMsgReportIntro));
  EXPECT_EQ(user.boxes[1].text, tool.Text(kMsgFgTest));
  EXPECT_EQ(user.boxes[2].text, tool.Text(kMsgLedQuestion));
  EXPECT_EQ(user.boxes[2].buttons.size(), 3u) << "yes, no and cancel";
  EXPECT_TRUE(user.buttons.empty());
  ASSERT_EQ(user.chosenFilters.size(), 1u);
  EXPECT_EQ(user.chosenFilters[0], "Text files (*.txt)");
  EXPECT_EQ(user.chosenPatterns[0], "*.txt");

  const std::string path = name + ".txt";
  EXPECT_EQ(tool.LastReportPath(), path);
  const std::string text = Read(path);
  EXPECT_EQ(text, tool.LastReport());
  EXPECT_EQ(testing::FirstMissingSection(text, testing::SimReportSections("User reported: LED OK")), "") << text;
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  EXPECT_TRUE(testsEnabled) << "the progress bar gone and both tests offered again";
}

// The ways out of a report run.
enum class WayOut {
  Saved,           // the run ends and its report is saved as the save dialog offers it
  SaveCancelled,   // the run ends and the save dialog is cancelled
  IntroCancelled,  // Cancel in the introduction: nothing runs
  LedCancelled,    // Cancel in the LED question: the run stops there
  TestFailed,      // the scanner is gone: the run fails and is saved
  DialogClosed,    // OK, closing the program, during the SDK test
};

struct ReportExit {
  const char* name;
  WayOut way;
};

void PrintTo(const ReportExit& e, std::ostream* out) { *out << e.name; }

const ReportExit kReportExits[] = {
    {"Saved", WayOut::Saved},
    {"SaveCancelled", WayOut::SaveCancelled},
    {"IntroCancelled", WayOut::IntroCancelled},
    {"LedCancelled", WayOut::LedCancelled},
    {"TestFailed", WayOut::TestFailed},
    {"DialogClosed", WayOut::DialogClosed},
};

struct ReportOnScreen : OnScreen, ::testing::WithParamInterface<std::tuple<ReportExit, Language>> {
  void SetUp() override {
    SpeakLanguage(std::get<1>(GetParam()));
    OnScreen::SetUp();
    WorkInFolder();
  }
};

// Ready, Report, and one way out of the run, in the program's language: the
// message boxes and the save dialog speak it (their buttons too), and so
// does the step line while the report runs. Every way out but closing the
// program gives the window back as it was: the bar gone, the step line
// empty, both tests offered and drawn, and Report starts a run again when
// clicked. A report saved as offered lands in the working folder.
TEST_P(ReportOnScreen, EveryWayOutGivesTheWindowBack) {
  const ReportExit exit = std::get<0>(GetParam());
  const Language language = std::get<1>(GetParam());
  const WayOut way = exit.way;
  const DiagLanguage l = language.column;
  const std::string ok = Word(StandardButton::Ok, l), cancel = Word(StandardButton::Cancel, l);
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  switch (way) {
    case WayOut::Saved:
    case WayOut::DialogClosed:
      user.buttons = {ok, ok, Word(StandardButton::Yes, l)};
      break;
    case WayOut::SaveCancelled:
      user.buttons = {ok, ok, Word(StandardButton::No, l)};
      break;
    case WayOut::IntroCancelled:
      user.buttons = {cancel};
      break;
    case WayOut::LedCancelled:
      user.buttons = {ok, ok, cancel};
      break;
    case WayOut::TestFailed:
      user.buttons = {ok};
      break;
  }
  const size_t boxesOfTheRun = user.buttons.size();
  if (way == WayOut::Saved || way == WayOut::TestFailed) user.files.push_back({"", 1, FileAnswer::AsOffered});
  if (way == WayOut::SaveCancelled) user.files.push_back({"", 1, FileAnswer::Cancelled});
  // Given back, Report is clicked again: its introduction, cancelled.
  if (way != WayOut::DialogClosed) user.buttons.push_back(cancel);
  user.beforeBoxAnswer = [&](Fl_Window& box) {
    if (way == WayOut::LedCancelled && user.boxes.size() == 3) {
      ui::SavePng(ui::testing::ScreenOfWindow(box),
                  std::string(TG_BINARY_DIR "/diagnostic/diagnostic_led_question_") + language.name + ".png");
    }
  };

  enum { Waiting, Running, GivenBack, Again, Closing } phase = Waiting;
  std::set<std::string> steps;  // the step lines shown
  DiagDialogState after;        // the state the run left
  std::string report, path;     // its report, and where it was saved
  std::string failure;
  const auto greyed = [&] { return !tool.State()[kIdReportButton].enabled; };
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the status \"" + tool.Text(kMsgReady) + "\"", [&] {
    if (tool.State()[kIdStatusText].text != tool.Text(kMsgReady)) return false;
    phase = Running;
    if (way == WayOut::TestFailed) {
      EXPECT_EQ(sim.setPlugged(0), SIMSCANNER_OK);
    }
    user.Click(tool.State()[kIdReportButton].text);
    return true;
  });
  script.Then("Report greyed out as the run starts", greyed);
  if (way == WayOut::DialogClosed) {
    script.Then("the SDK test's step line", [&] {
      if (tool.State()[kIdStepText].text != GetStepText(ReportStep::Sdk, l)) return false;
      phase = Closing;
      user.Click(tool.State()[kIdOk].text);
      return true;
    });
    script.Then("the window closed by OK during the run");
  } else {
    script.Then("Report offered again after the run", [&] {
      const DiagDialogState& state = tool.State();
      if (!state[kIdReportButton].enabled) return false;
      phase = GivenBack;
      after = state;
      report = tool.LastReport();
      path = tool.LastReportPath();
      if (Fl_Window* shown = DiagnosticWindow())
        failure += CheckScreen(
            exit.name, *shown,
            std::string(TG_BINARY_DIR "/diagnostic/diagnostic_report_") + exit.name + "_" + language.name + ".png");
      user.Click(state[kIdReportButton].text);
      return true;
    });
    script.Then("Report greyed out as it starts again", greyed);
    script.Then("Report offered again after its introduction was cancelled", [&] {
      if (user.boxes.size() <= boxesOfTheRun || !tool.State()[kIdReportButton].enabled) return false;
      phase = Again;
      user.Click(tool.State()[kIdOk].text);
      return true;
    });
    script.Then("the window closed by OK");
  }
  RunScripted(window, tool, script, [&](const DiagDialogState& state) {
    if (!state[kIdStepText].text.empty()) steps.insert(state[kIdStepText].text);
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(tool.Language(), l);
  EXPECT_TRUE(user.buttons.empty()) << "message boxes not shown: " << user.buttons.size();
  EXPECT_TRUE(user.files.empty()) << "save dialogs not shown: " << user.files.size();

  // The boxes and the save dialog in the language.
  for (const SeenBox& box : user.boxes) {
    const std::set<std::string> expected =
        box.text == tool.Text(kMsgLedQuestion)
            ? std::set<std::string>{Word(StandardButton::Yes, l), Word(StandardButton::No, l), cancel}
            : std::set<std::string>{ok, cancel};
    EXPECT_EQ(Labels(box.buttons), expected) << box.text;
  }
  ASSERT_GE(user.boxes.size(), 1u);
  EXPECT_EQ(user.boxes[0].caption, tool.Text(kMsgReportCaption));
  for (const SeenChooser& chooser : user.choosers) {
    EXPECT_EQ(chooser.filters.at(0), l == DiagLanguage::Italian ? "File di testo (*.txt)" : "Text files (*.txt)");
    EXPECT_TRUE(Labels(chooser.buttons).count(cancel));
    EXPECT_EQ(chooser.name, (fs::current_path() / "VANTY_report.txt").string()) << "offered in the working folder";
  }
  // The step lines shown while it ran.
  std::set<ReportStep> expectedSteps;
  if (way != WayOut::IntroCancelled) expectedSteps.insert(ReportStep::Connection);
  if (way == WayOut::Saved || way == WayOut::SaveCancelled || way == WayOut::DialogClosed)
    expectedSteps.insert(ReportStep::Sdk);
  if (way == WayOut::Saved || way == WayOut::SaveCancelled) expectedSteps.insert(ReportStep::Ending);
  if (way == WayOut::TestFailed) expectedSteps.insert(ReportStep::Failed);
  for (ReportStep step : expectedSteps) {
    EXPECT_TRUE(steps.count(GetStepText(step, l))) << GetStepText(step, l);
  }

  const bool saved = way == WayOut::Saved || way == WayOut::TestFailed;
  EXPECT_EQ(user.choosers.size(), saved || way == WayOut::SaveCancelled ? 1u : 0u);
  const fs::path offered = fs::current_path() / "VANTY_report.txt";
  EXPECT_EQ(fs::exists(offered), saved);
  if (way == WayOut::DialogClosed) {
    report = tool.LastReport();
    path = tool.LastReportPath();
  }
  if (saved) {
    EXPECT_EQ(path, offered.string());
    EXPECT_EQ(Read(offered), report);
    EXPECT_EQ(report.substr(report.size() - 14), "Test concluded");
  } else {
    EXPECT_EQ(path, "");
  }
  if (way == WayOut::LedCancelled) {
    EXPECT_NE(report.find("User aborted report generation after LED test\n"), std::string::npos);
  }

  if (way == WayOut::DialogClosed) {
    EXPECT_EQ(phase, Closing);
    EXPECT_TRUE(tool.Cancelled());
    return;
  }
  // The window given back, and Report working again.
  ASSERT_EQ(phase, Again) << "the window was not given back";
  EXPECT_FALSE(after[kIdProgress].visible);
  EXPECT_EQ(after[kIdStepText].text, "");
  for (int id : {kIdReportButton, kIdReportText, kIdFingerprintButton, kIdFingerprintText})
    EXPECT_TRUE(after[id].enabled) << id;
  EXPECT_EQ(user.boxes.back().text, tool.Text(kMsgReportIntro));
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ReportOnScreen,
                         ::testing::Combine(::testing::ValuesIn(kReportExits), ::testing::ValuesIn(kLanguages)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// The desktop's save dialog (the other toolkit's, which the program uses
// when the desktop has it), as a user at the screen meets it: Report, and
// Return pressed at once in the save dialog, saves the report offered in the
// working folder. The dialog holds the program's thread in its own loop, so
// a second thread, on a connection of its own, waits for it on the X server
// and types. Run as a test of its own (the toolkit picks its chooser once a
// process), only in the plain build: the other toolkit is not built with
// the sanitizers.
struct NativeChooser : OnScreen, ::testing::WithParamInterface<Language> {
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the desktop's toolkit under a sanitizer";
#endif
    if (!dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_GLOBAL) && !dlopen("libgtk-3.so.0", RTLD_LAZY | RTLD_GLOBAL))
      GTEST_SKIP() << "no desktop toolkit (GTK) for the save dialog";
    SpeakLanguage(GetParam());
    OnScreen::SetUp();
    Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
    WorkInFolder();
  }
};

TEST_P(NativeChooser, SavingAtOnceSavesInTheWorkingFolder) {
  const DiagLanguage l = GetParam().column;
  const std::string ok = Word(StandardButton::Ok, l);
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  ScreenUser user;
  user.buttons = {ok, ok, Word(StandardButton::Yes, l)};

  // The user at the desktop's dialog: Return once it shows. It closes; or,
  // once the bound of the step has passed, what it answered in a window of
  // its own is answered with Return, and it is cancelled with Escape. The
  // failures are reported at once: the program's thread may be held in the
  // other toolkit's loop.
  std::atomic<bool> over{false};
  std::thread desk([&] {
    ui::testing::ForeignWindows x;
    if (!x.Usable()) {
      ADD_FAILURE() << "no display or no XTEST for the desktop's save dialog";
      return;
    }
    using Key = ui::testing::ForeignWindows::Key;
    const std::string title = l == DiagLanguage::Italian ? "Salva con nome" : "Save As";
    const auto poll = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    unsigned long dialog = 0;
    const ui::testing::StepBound drawn("the desktop's save dialog \"" + title + "\" drawn on the screen");
    while (!over && !(dialog && x.Drawn(dialog))) {
      if (drawn.Passed()) {
        ADD_FAILURE() << drawn.NeverCame();
        return;
      }
      poll();
      dialog = x.Find(title);
    }
    if (!dialog) {
      ADD_FAILURE() << "no save dialog titled \"" << title << "\"";
      return;
    }
    ui::SavePng(x.Picture(dialog),
                std::string(TG_BINARY_DIR "/diagnostic/diagnostic_native_save_dialog_") + GetParam().name + ".png");
    const std::vector<unsigned long> before = x.Shown();
    x.Press(dialog, Key::Return);
    const ui::testing::StepBound gone("the desktop's save dialog gone after Return");
    while (x.Find(title) && !gone.Passed()) poll();
    if (!x.Find(title)) return;  // saved
    std::string failure = gone.NeverCame();
    for (unsigned long w : x.Shown()) {
      if (std::find(before.begin(), before.end(), w) == before.end()) {
        failure += ", answering \"" + x.Title(w) + "\"";
        x.Press(w, Key::Return);
      }
    }
    ADD_FAILURE() << failure;
    x.Press(dialog, Key::Escape);
  });

  bool done = false;
  ui::testing::ScreenScript script([&] { GiveUp(window); });
  script.Then("the status \"" + tool.Text(kMsgReady) + "\"", [&] {
    if (tool.State()[kIdStatusText].text != tool.Text(kMsgReady)) return false;
    user.Click(tool.State()[kIdReportButton].text);
    return true;
  });
  script.Then("Report offered again with the report written", [&] {
    if (tool.LastReport().empty() || !tool.State()[kIdReportButton].enabled) return false;
    done = true;
    user.Click(tool.State()[kIdOk].text);
    return true;
  });
  script.Then("the window closed by OK");
  RunScripted(window, tool, script);
  over = true;
  desk.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(user.buttons.empty());
  EXPECT_TRUE(user.choosers.empty()) << "the toolkit's own chooser instead of the desktop's";
  const fs::path offered = fs::current_path() / "VANTY_report.txt";
  EXPECT_EQ(tool.LastReportPath(), offered.string());
  ASSERT_TRUE(fs::exists(offered));
  EXPECT_EQ(Read(offered), tool.LastReport());
}

INSTANTIATE_TEST_SUITE_P(Languages, NativeChooser, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::diagnostic
