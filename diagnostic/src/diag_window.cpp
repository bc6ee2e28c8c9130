#include "tg/diagnostic/diag_window.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/sdk_linked.hpp"
#include "tg/diagnostic/sdk_tests.hpp"
#include "tg/diagnostic/system_probes.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/usb_topology.hpp"
#include "tg/ui/fltk/display.hpp"

namespace tg::diagnostic {
namespace {

// The dialog's 231 x 280 dialog units.
constexpr int kWidth = 347;
constexpr int kHeight = 455;
constexpr int kTextSize = 12;

struct Place {
  int id;
  int x, y, w, h;
};

// Labels and values of the version lines, the status group, the two tests
// with their descriptions, the report's progress, OK. Each text is sized for
// its longest line in either language at kTextSize: a label or value holds
// one line (the widest, "Modello dispositivo:" and the legacy driver's
// version with its system file's), the status four wrapped lines, the
// report's description four and the fingerprint's two.
constexpr Place kLayout[] = {
    {kIdModelLabel, 10, 12, 122, 22},
    {kIdModelValue, 134, 12, 203, 22},
    {kIdDriverLabel, 10, 36, 122, 22},
    {kIdDriverValue, 134, 36, 203, 22},
    {kIdSystemLabel, 10, 60, 122, 22},
    {kIdSystemValue, 134, 60, 203, 22},
    {kIdSdkLabel, 10, 84, 122, 22},
    {kIdSdkValue, 134, 84, 203, 22},
    {kIdStatusGroup, 10, 114, 327, 104},
    {kIdStatusText, 20, 134, 307, 76},
    {kIdReportButton, 10, 247, 100, 26},
    {kIdReportText, 118, 228, 219, 64},
    {kIdFingerprintButton, 10, 305, 100, 26},
    {kIdFingerprintText, 118, 300, 219, 36},
    {kIdProgress, 10, 352, 327, 16},
    {kIdStepText, 10, 374, 327, 22},
    {kIdOk, 237, 417, 100, 26},
};
constexpr int kAboutX = 10, kAboutY = 417, kAboutSide = 26;

bool IsButton(int id) { return id == kIdOk || id == kIdReportButton || id == kIdFingerprintButton; }

// The tests' descriptions wrap; every other text is one line.
bool Wraps(int id) { return id == kIdReportText || id == kIdFingerprintText; }

// "Text files (*.txt)|*.txt||" as FLTK writes it: "Text files \t*.txt". The
// toolkit shows a filter as its name followed by "(pattern)", and reads the
// pattern back from the first parenthesis of what it shows: a description
// that ends with its pattern leaves that part to the toolkit.
std::string FltkFilter(const std::string& filter) {
  const std::vector<std::string> parts = FilterParts(filter);
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string name = parts[i];
    const std::string shown = "(" + parts[i + 1] + ")";
    if (name.size() > shown.size() && name.compare(name.size() - shown.size(), shown.size(), shown) == 0) {
      name.resize(name.size() - shown.size());
    }
    out += name + "\t" + parts[i + 1] + "\n";
  }
  return out;
}

// The toolkit's words in the message boxes and the save dialog, set to the
// dialog's language while one is open and given back afterwards.
class ToolkitWords {
 public:
  explicit ToolkitWords(DiagLanguage language) {
    const bool italian = language == DiagLanguage::Italian;
    const struct {
      const char** word;
      const char* text;
    } words[] = {
        {&fl_ok, StandardButtonText(StandardButton::Ok, language)},
        {&fl_cancel, StandardButtonText(StandardButton::Cancel, language)},
        {&fl_yes, StandardButtonText(StandardButton::Yes, language)},
        {&fl_no, StandardButtonText(StandardButton::No, language)},
        {&Fl_File_Chooser::save_label, StandardButtonText(StandardButton::Save, language)},
        {&Fl_File_Chooser::filename_label, italian ? "Nome file:" : nullptr},
        {&Fl_File_Chooser::show_label, italian ? "Mostra:" : nullptr},
        {&Fl_File_Chooser::hidden_label, italian ? "Mostra file nascosti" : nullptr},
        {&Fl_File_Chooser::preview_label, italian ? "Anteprima" : nullptr},
        {&Fl_File_Chooser::all_files_label, italian ? "Tutti i file (*)" : nullptr},
        {&Fl_File_Chooser::custom_filter_label, italian ? "Filtro personalizzato" : nullptr},
        {&Fl_File_Chooser::favorites_label, italian ? "Preferiti" : nullptr},
        {&Fl_File_Chooser::add_favorites_label, italian ? "Aggiungi ai preferiti" : nullptr},
        {&Fl_File_Chooser::manage_favorites_label, italian ? "Gestisci preferiti" : nullptr},
        {&Fl_File_Chooser::filesystems_label, italian ? "File system" : nullptr},
        {&Fl_File_Chooser::new_directory_label, italian ? "Nuova cartella?" : nullptr},
        {&Fl_File_Chooser::new_directory_tooltip, italian ? "Crea una nuova cartella." : nullptr},
        {&Fl_File_Chooser::existing_file_label, italian ? "Scegliere un file esistente!" : nullptr},
        {&Fl_Native_File_Chooser::file_exists_message, italian ? "Il file esiste gi\u00e0. Sostituirlo?" : nullptr},
    };
    for (const auto& w : words) {
      saved_.push_back({w.word, *w.word});
      if (w.text) *w.word = w.text;
    }
  }
  ~ToolkitWords() {
    for (const Saved& s : saved_) *s.word = s.text;
  }
  ToolkitWords(const ToolkitWords&) = delete;
  ToolkitWords& operator=(const ToolkitWords&) = delete;

 private:
  struct Saved {
    const char** word;
    const char* text;
  };
  std::vector<Saved> saved_;
};

// The title of the save dialog.
const char* SaveTitle(DiagLanguage language) {
  return language == DiagLanguage::Italian ? "Salva con nome" : "Save As";
}

}  // namespace

struct DiagWindow::Widgets {
  Fl_Double_Window window{kWidth, kHeight, kDiagCaption};
  std::map<int, Fl_Widget*> controls;
  Fl_Button* about = nullptr;
  DiagnosticTool* tool = nullptr;
  uint32_t timerMs = 0;
  bool ended = false;
  bool inObserver = false;

  static void Timer(void* self) {
    auto* w = static_cast<Widgets*>(self);
    Fl::repeat_timeout(w->timerMs / 1000.0, &Widgets::Timer, self);
    if (w->tool) w->tool->OnTimer();
  }
};

DiagWindow::DiagWindow() : w_(std::make_unique<Widgets>()) {
  w_->window.begin();
  for (const Place& p : kLayout) {
    Fl_Widget* widget = nullptr;
    if (IsButton(p.id)) {
      widget = new Fl_Button(p.x, p.y, p.w, p.h);
    } else if (p.id == kIdStatusText) {
      auto* out = new Fl_Multiline_Output(p.x, p.y, p.w, p.h);
      out->textsize(kTextSize);
      out->wrap(1);
      widget = out;
    } else if (p.id == kIdProgress) {
      auto* bar = new Fl_Progress(p.x, p.y, p.w, p.h);
      bar->minimum(0);
      bar->maximum(100);
      bar->selection_color(FL_BLUE);
      widget = bar;
    } else if (p.id == kIdStatusGroup) {
      auto* box = new Fl_Box(FL_ENGRAVED_FRAME, p.x, p.y, p.w, p.h, nullptr);
      box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
      widget = box;
    } else {
      auto* box = new Fl_Box(p.x, p.y, p.w, p.h);
      box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | (Wraps(p.id) ? FL_ALIGN_WRAP : 0));
      widget = box;
    }
    widget->labelsize(kTextSize);
    w_->controls[p.id] = widget;
  }
  w_->about = new Fl_Button(kAboutX, kAboutY, kAboutSide, kAboutSide, "?");
  w_->about->labelsize(kTextSize);
  w_->window.end();

  const auto pressed = [](Fl_Widget* widget, void* self) {
    auto* w = static_cast<DiagWindow*>(self);
    for (const auto& [id, control] : w->w_->controls) {
      if (control == widget) w->Press(id);
    }
  };
  for (int id : {kIdOk, kIdReportButton, kIdFingerprintButton}) w_->controls[id]->callback(pressed, this);
  w_->about->callback(
      [](Fl_Widget*, void* self) {
        auto* w = static_cast<DiagWindow*>(self);
        if (w->w_->tool) w->w_->tool->OnAbout();
      },
      this);
  // Closing the window, or Escape, is OK.
  w_->window.callback([](Fl_Widget*, void* self) { static_cast<DiagWindow*>(self)->Press(kIdOk); }, this);
}

DiagWindow::~DiagWindow() { StopTimer(); }

void DiagWindow::Run(DiagnosticTool& tool) {
  w_->tool = &tool;
  w_->window.position((Fl::w() - kWidth) / 2, (Fl::h() - kHeight) / 2);
  w_->window.show();
  tool.Start();
  while (!w_->ended) Fl::wait();
  w_->window.hide();
  Fl::flush();
  w_->tool = nullptr;
}

void DiagWindow::Show(const DiagDialogState& state) {
  for (const auto& [id, widget] : w_->controls) {
    const auto it = state.controls.find(id);
    if (it == state.controls.end()) continue;
    const DiagControl& c = it->second;
    if (id == kIdStatusText) {
      auto* out = static_cast<Fl_Multiline_Output*>(widget);
      if (c.text != out->value()) out->value(c.text.c_str());
    } else if (id == kIdProgress) {
      static_cast<Fl_Progress*>(widget)->value(float(state.progress));
    } else if (!widget->label() || c.text != widget->label()) {
      widget->copy_label(c.text.c_str());
    }
    c.visible ? widget->show() : widget->hide();
    c.enabled ? widget->activate() : widget->deactivate();
  }
  w_->window.redraw();
  if (!w_->window.shown()) return;
  // Long tests run on this thread: let the window draw and take events.
  Fl::check();
  if (observer && !w_->inObserver && !w_->ended) {
    w_->inObserver = true;
    observer(*this);
    w_->inObserver = false;
  }
}

DiagLanguage DiagWindow::Language() const { return w_->tool ? w_->tool->Language() : DiagLanguage::English; }

MessageAnswer DiagWindow::Message(const std::string& text, const std::string& caption, MessageIcon icon,
                                  MessageButtons buttons) {
  const ToolkitWords words(Language());
  fl_message_title(caption.c_str());
  fl_message_icon()->label(icon == MessageIcon::Warning ? "!" : icon == MessageIcon::Question ? "?" : "i");
  // The text is shown as it stands, never read as a format.
  switch (buttons) {
    case MessageButtons::Ok:
      fl_choice("%s", fl_ok, nullptr, nullptr, text.c_str());
      return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
      return fl_choice("%s", fl_cancel, fl_ok, nullptr, text.c_str()) == 1 ? MessageAnswer::Ok : MessageAnswer::Cancel;
    case MessageButtons::YesNoCancel:
      switch (fl_choice("%s", fl_cancel, fl_yes, fl_no, text.c_str())) {
        case 1:
          return MessageAnswer::Yes;
        case 2:
          return MessageAnswer::No;
        default:
          return MessageAnswer::Cancel;
      }
  }
  return MessageAnswer::Cancel;
}

SaveChoice DiagWindow::Save(const SaveRequest& request) {
  // The toolkit's own chooser takes its words when it is made.
  const ToolkitWords words(Language());
  Fl_Native_File_Chooser chooser;
  chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
  chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
  chooser.title(SaveTitle(Language()));
  const std::string filter = FltkFilter(request.filter);
  chooser.filter(filter.c_str());
  // In the working folder, where the file name offered can be saved at once
  // (the desktop's chooser would otherwise show its recent files, where
  // nothing can be saved).
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder)) chooser.directory(folder);
  chooser.preset_file(request.fileName.c_str());
  if (chooser.show() != 0 || !chooser.filename() || !*chooser.filename()) return {};
  return SaveChoice{true, chooser.filename(), chooser.filter_value() + 1};
}

void DiagWindow::StartTimer(uint32_t ms) {
  StopTimer();
  w_->timerMs = ms;
  Fl::add_timeout(ms / 1000.0, &Widgets::Timer, w_.get());
}

void DiagWindow::StopTimer() { Fl::remove_timeout(&Widgets::Timer, w_.get()); }

void DiagWindow::Close() {
  w_->ended = true;
  StopTimer();
  w_->window.hide();
}

void DiagWindow::Press(int id) {
  Fl_Widget* widget = w_->controls.count(id) ? w_->controls[id] : nullptr;
  DiagnosticTool* tool = w_->tool;
  if (!tool || (widget && id != kIdOk && !widget->active())) return;
  if (id == kIdOk) tool->OnOk();
  if (id == kIdReportButton) tool->OnReport();
  if (id == kIdFingerprintButton) tool->OnFingerprint();
}

int RunDiagnosticWindow() {
  if (!ui::fltk::OpenDisplay()) {
    std::fprintf(stderr,
                 "ZELK_DiagnosticTool: no display; for the report without a window use --headless --report=FILE\n");
    return 1;
  }
  LinkedSdk sdk(true);
  LinuxSystemProbes probes;
  platform::SysfsUsbTopology usb;
  DiagWindow window;
  DiagnosticTool tool(window, DiagPorts{LinkedVantyApi(), sdk, probes, usb, platform::SystemClock::Instance()});
  window.Run(tool);
  return 0;
}

}  // namespace tg::diagnostic
