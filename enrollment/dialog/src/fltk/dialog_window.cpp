#include "tg/enrollment/dialog/dialog_window.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "tg/enrollment/afis_module.hpp"
#include "tg/ui/fltk/display.hpp"

namespace tg::enrollment::dialog {
namespace {

constexpr int kTextSize = 12;
constexpr std::array<int, 7> kButtons = {kIdStart, kIdNext, kIdAcquire, kIdStop, kIdDelete, kIdClose, kIdCancel};
constexpr std::array<int, 3> kRadios = {kIdContrastNormal, kIdContrastAutomatic, kIdContrastMaximum};

class Window;
// The dialog that runs now (dialog thread only), and a count of dialogs so
// that a task posted by another thread never reaches a later dialog.
Window* g_running = nullptr;
std::atomic<uint64_t> g_generation{0};

// The process ends from another thread while a dialog runs: the dialog's
// thread is held in its event loop, where it touches nothing, until the
// process is gone, so that the teardown never frees what it uses (the
// scanner object, the store, the pictures, the toolkit). The guard only
// bounds how long the teardown waits for a dialog thread that is busy away
// from its loop (a camera connecting, a stream waiting for its last frames).
constexpr std::chrono::seconds kExitHoldGuard{60};

struct ExitHoldState {
  std::mutex mutex;
  std::condition_variable held;
  std::thread::id loop;  // the thread of the dialog that runs; none when none runs
  bool exiting = false;
  bool holding = false;
};

// Never destroyed: the held thread may still be inside it while the
// process's objects are torn down.
ExitHoldState& HoldState() {
  alignas(ExitHoldState) static unsigned char storage[sizeof(ExitHoldState)];
  static ExitHoldState* const state = new (storage) ExitHoldState;
  return *state;
}

// On the dialog's thread once the process is ending: never returns.
[[noreturn]] void HoldUntilTheEnd(std::unique_lock<std::mutex> lock) {
  ExitHoldState& s = HoldState();
  s.holding = true;
  s.held.notify_all();
  lock.unlock();
  for (;;) pause();
}

// On the thread that ends the process, before the dialog's objects go.
void HoldForExit() {
  ExitHoldState& s = HoldState();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.exiting) return;
  s.exiting = true;
  if (s.loop == std::thread::id() || s.loop == std::this_thread::get_id()) return;
  lock.unlock();
  ui::fltk::PostToUi([] { HoldUntilTheEnd(std::unique_lock<std::mutex>(HoldState().mutex)); });
  lock.lock();
  s.held.wait_for(lock, kExitHoldGuard, [&] { return s.holding; });
}

// Once the objects the dialog's thread uses exist, the hold is registered to
// run at exit (or unload) before they are torn down; the module's teardown
// also holds first, registered later when a scanner object opens.
void RegisterHoldForExit() {
  static const bool registered = [] {
    Afis_SetExitHold(&HoldForExit);
    return std::atexit(&HoldForExit) == 0;
  }();
  (void)registered;
}

// The dialog's modal loop begins (true) or has ended on this thread; once
// the process is ending, the thread is held instead.
void MarkLoop(bool runs) {
  ExitHoldState& s = HoldState();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.exiting) HoldUntilTheEnd(std::move(lock));
  s.loop = runs ? std::this_thread::get_id() : std::thread::id();
}

// The pictures and texts of the dialog, and its mouse. It covers the whole
// window under the buttons and paints all of it: a repaint of the surface
// alone would paint over the buttons, which the toolkit does not draw again
// unless they changed. So the dialog is only ever repainted as a whole
// window (Window::Redraw), which draws the surface first and the buttons
// over it.
class Surface final : public Fl_Widget {
 public:
  Surface(int w, int h, DlgARQ& dialog, const HandMapPictures& pictures)
      : Fl_Widget(0, 0, w, h), dialog_(dialog), pictures_(pictures) {}
  void draw() override;
  int handle(int event) override;

 private:
  void Text(int id, Fl_Align align, const std::string& value) const;
  void Group(int id) const;
  DlgARQ& dialog_;
  const HandMapPictures& pictures_;
  ui::Canvas canvas_;  // painted whole on every draw
};

class Window final : public EnrollmentDialogHost {
 public:
  Window(DlgARQ& dialog, const HandMapPictures& pictures);
  ~Window() override;
  int Run();

  // EnrollmentDialogHost
  void SetTimer(uint32_t ms) override;
  void KillTimer() override { Fl::remove_timeout(&Window::Tick, this); }
  void SetTimerFromAnyThread(uint32_t ms) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  void Warn(const std::string& caption, const std::string& text) override;
  void SetWaitCursor(bool on) override { window_.cursor(on ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT); }
  void EndDialog(int) override {
    ended_ = true;
    // Wakes the modal loop.
    ui::fltk::PostToUi([] {});
  }
  void Repaint() override;

  void Pressed(int id);
  void Shown();  // the dialog changed: show it
  void Redraw() { window_.redraw(); }
  uint64_t generation = 0;

 private:
  static void Tick(void* self);
  static void Pressed(Fl_Widget*, void* id);
  static void Closed(Fl_Widget*, void* self);

  DlgARQ& dialog_;
  Fl_Double_Window window_;
  std::map<int, Fl_Button*> buttons_;
  std::string caption_;
  uint32_t intervalMs_ = kCaptureTimerMs;
  std::thread::id uiThread_ = std::this_thread::get_id();
  bool ended_ = false;
};

// The dialog's modal loop on this thread for as long as this lives: the loop
// marked (MarkLoop) and the window the one that runs. However the loop
// ends, by the dialog's end or by an exception out of a handler, the mark
// and the window go with it; the window's timer and the window itself go
// with the Window.
class LoopRun {
 public:
  explicit LoopRun(Window& window) {
    MarkLoop(true);
    g_running = &window;
  }
  ~LoopRun() {
    End();
    g_running = nullptr;
  }
  LoopRun(const LoopRun&) = delete;
  LoopRun& operator=(const LoopRun&) = delete;
  // The loop has ended: unmarked now (or the thread held, once the process
  // is ending).
  void End() {
    if (!marked_) return;
    marked_ = false;
    MarkLoop(false);
  }

 private:
  bool marked_ = true;
};

void Surface::Text(int id, Fl_Align align, const std::string& value) const {
  const ControlState& c = dialog_.Control(id);
  if (!c.visible || value.empty()) return;
  const ui::Rect r = EnrollmentDialogLayout().Of(id);
  fl_draw(value.c_str(), x() + r.x, y() + r.y, r.w, r.h, align);
}

void Surface::Group(int id) const {
  const ui::Rect r = EnrollmentDialogLayout().Of(id);
  fl_draw_box(FL_ENGRAVED_FRAME, x() + r.x, y() + r.y + kTextSize / 2, r.w, r.h - kTextSize / 2, FL_BLACK);
  const std::string& label = dialog_.Control(id).text;
  if (label.empty()) return;
  const int width = int(fl_width(label.c_str())) + 6;
  // The title over the frame's top line, on a patch of the dialog's face.
  fl_color(fl_rgb_color(kDialogFace.r, kDialogFace.g, kDialogFace.b));
  fl_rectf(x() + r.x + 6, y() + r.y, width, kTextSize);
  fl_color(FL_BLACK);
  fl_draw(label.c_str(), x() + r.x + 9, y() + r.y, width, kTextSize, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
}

void Surface::draw() {
  if (canvas_.Width() != w() || canvas_.Height() != h()) canvas_ = ui::Canvas(w(), h());
  PaintDialog(canvas_, dialog_, pictures_);
  fl_draw_image(canvas_.data(), x(), y(), canvas_.Width(), canvas_.Height(), 3);
  fl_font(FL_HELVETICA, kTextSize);
  for (int id : {kIdSequenceGroup, kIdContrastGroup, kIdSelectedGroup}) Group(id);
  fl_color(FL_BLACK);
  const Fl_Align centred = FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_WRAP;
  for (int id : {kIdStatusLine, kIdEmptyLine}) Text(id, centred, dialog_.Control(id).text);
  for (int c = 0; c < 4; ++c) {
    for (int id : {kIdFingerNames[size_t(c)], kIdScores[size_t(c)]}) Text(id, centred, dialog_.Control(id).text);
    Text(kIdNfiqLabels[size_t(c)], FL_ALIGN_LEFT | FL_ALIGN_INSIDE, dialog_.Control(kIdNfiqLabels[size_t(c)]).text);
    const int bar = kIdBars[size_t(c)];
    if (!dialog_.Control(bar).visible) continue;
    const ui::Rect r = EnrollmentDialogLayout().Of(bar);
    fl_draw_box(FL_THIN_DOWN_FRAME, x() + r.x, y() + r.y, r.w, r.h, FL_BLACK);
    const ui::GradientBar shown = dialog_.ShownBar(c);
    const ui::Rgb tc = shown.TextColour();
    fl_color(fl_rgb_color(tc.r, tc.g, tc.b));
    fl_draw(shown.Text().c_str(), x() + r.x, y() + r.y, r.w, r.h, FL_ALIGN_CENTER);
    fl_color(FL_BLACK);
  }
  // The guidance message of a running capture or of the selected slap.
  const int severity = dialog_.Panel().Severity();
  if (severity > 0) {
    fl_color(severity == 2 ? FL_RED : fl_rgb_color(200, 120, 0));
    fl_font(FL_HELVETICA_BOLD, kTextSize);
    const ui::Rect r = EnrollmentDialogLayout().Of(kIdMessage);
    fl_draw(dialog_.Panel().Message().c_str(), x() + r.x, y() + r.y, r.w, r.h, centred);
  }
}

int Surface::handle(int event) {
  switch (event) {
    case FL_ENTER:
      return 1;
    case FL_MOVE:
    case FL_LEAVE:
      dialog_.OnMouseMove(event == FL_LEAVE ? -1 : Fl::event_x(), event == FL_LEAVE ? -1 : Fl::event_y());
      if (g_running) g_running->Shown();
      return 1;
    case FL_PUSH:
      dialog_.OnMouseMove(Fl::event_x(), Fl::event_y());
      dialog_.OnLButtonDown(Fl::event_x(), Fl::event_y());
      if (g_running) g_running->Shown();
      return 1;
    default:
      return Fl_Widget::handle(event);
  }
}

Window::Window(DlgARQ& dialog, const HandMapPictures& pictures)
    : dialog_(dialog), window_(EnrollmentDialogLayout().width, EnrollmentDialogLayout().height) {
  const DialogLayout& l = EnrollmentDialogLayout();
  window_.begin();
  new Surface(window_.w(), window_.h(), dialog_, pictures);  // the window owns its widgets
  for (int id : kButtons) {
    const ui::Rect r = l.Of(id);
    auto* b = new Fl_Button(r.x, r.y, r.w, r.h);
    b->labelsize(kTextSize);
    b->callback(&Window::Pressed, reinterpret_cast<void*>(intptr_t(id)));
    buttons_[id] = b;
  }
  for (int id : kRadios) {
    const ui::Rect r = l.Of(id);
    auto* b = new Fl_Round_Button(r.x, r.y, r.w, r.h);
    b->type(FL_RADIO_BUTTON);
    b->labelsize(kTextSize);
    b->callback(&Window::Pressed, reinterpret_cast<void*>(intptr_t(id)));
    buttons_[id] = b;
  }
  window_.end();
  // Closing the window or Escape cancels, as the Cancel button does.
  window_.callback(&Window::Closed, this);
}

Window::~Window() { KillTimer(); }

void Window::Tick(void* self) {
  auto* w = static_cast<Window*>(self);
  Fl::repeat_timeout(w->intervalMs_ / 1000.0, &Window::Tick, self);
  w->dialog_.OnTimer();
  w->Shown();
}

void Window::SetTimer(uint32_t ms) {
  intervalMs_ = ms;
  KillTimer();
  Fl::add_timeout(ms / 1000.0, &Window::Tick, this);
}

void Window::SetTimerFromAnyThread(uint32_t ms) {
  const uint64_t gen = generation;
  ui::fltk::PostToUi([gen, ms] {
    if (g_running && g_running->generation == gen) g_running->SetTimer(ms);
  });
}

void Window::Repaint() {
  if (std::this_thread::get_id() == uiThread_) {
    Redraw();
    return;
  }
  const uint64_t gen = generation;
  ui::fltk::PostToUi([gen] {
    if (g_running && g_running->generation == gen) g_running->Shown();
  });
}

bool Window::AskYesNo(const std::string& caption, const std::string& text) {
  fl_message_title(caption.c_str());
  return fl_choice("%s", fl_no, fl_yes, nullptr, text.c_str()) == 1;
}

void Window::Warn(const std::string& caption, const std::string& text) {
  fl_message_title(caption.c_str());
  fl_alert("%s", text.c_str());
}

void Window::Shown() {
  if (caption_ != dialog_.Caption()) {
    caption_ = dialog_.Caption();
    window_.copy_label(caption_.c_str());
  }
  for (auto& [id, b] : buttons_) {
    const ControlState& c = dialog_.Control(id);
    if (!b->label() || c.text != b->label()) b->copy_label(c.text.c_str());
    c.visible ? b->show() : b->hide();
    c.enabled ? b->activate() : b->deactivate();
  }
  for (size_t i = 0; i < kRadios.size(); ++i) buttons_[kRadios[i]]->value(dialog_.ContrastChoice() == int(i));
  Redraw();
}

void Window::Pressed(int id) {
  switch (id) {
    case kIdStart:
      dialog_.OnStart();
      break;
    case kIdNext:
      dialog_.OnNext();
      break;
    case kIdAcquire:
      dialog_.OnAcquire();
      break;
    case kIdStop:
      dialog_.OnStop();
      break;
    case kIdDelete:
      dialog_.OnDelete();
      break;
    case kIdClose:
      dialog_.OnClose();
      break;
    case kIdCancel:
      dialog_.OnCancel();
      break;
    default:
      dialog_.SetContrastChoice(id - kIdContrastNormal);
      break;
  }
  Shown();
}

void Window::Pressed(Fl_Widget*, void* id) {
  if (g_running) g_running->Pressed(int(reinterpret_cast<intptr_t>(id)));
}

void Window::Closed(Fl_Widget*, void* self) { static_cast<Window*>(self)->Pressed(kIdCancel); }

int Window::Run() {
  LoopRun loop(*this);
  generation = ++g_generation;
  dialog_.OnInitDialog(*this);
  Shown();
  if (dialog_.PlacementX() < 0 || dialog_.PlacementY() < 0) {
    window_.position((Fl::w() - window_.w()) / 2, (Fl::h() - window_.h()) / 2);
  } else {
    window_.position(dialog_.PlacementX(), dialog_.PlacementY());
  }
  window_.set_modal();
  window_.show();
  while (!ended_) Fl::wait();
  loop.End();
  KillTimer();
  window_.hide();
  Fl::flush();
  return dialog_.Result();
}

}  // namespace

bool DialogLoopMarked() {
  ExitHoldState& s = HoldState();
  const std::lock_guard<std::mutex> lock(s.mutex);
  return s.loop != std::thread::id();
}

int RunDialogWindow(DlgARQ& dialog, const HandMapPictures& pictures) {
  if (!ui::fltk::OpenDisplay()) return -1;
  Window window(dialog, pictures);
  RegisterHoldForExit();
  return window.Run();
}

}  // namespace tg::enrollment::dialog
