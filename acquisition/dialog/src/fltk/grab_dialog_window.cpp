#include "tg/acquisition/dialog/fltk/grab_dialog_window.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "tg/acquisition/dialog/preview.hpp"
#include "tg/ui/fltk/display.hpp"
#include "tg/ui/fltk/window_capture.hpp"

namespace tg::acquisition::dialog::fltk {
namespace {

constexpr ui::Rgb kDialogFace{240, 240, 240};
constexpr ui::Rgb kPreviewBackground{255, 255, 255};
constexpr ui::Rgb kLogoBackground{0, 0, 96};
constexpr int kTextSize = 12;
constexpr int kTextInset = 2;

Fl_Color ToFl(ui::Rgb c) { return fl_rgb_color(c.r, c.g, c.b); }

// A push button the keyboard cannot press.
class KeylessButton final : public Fl_Button {
 public:
  KeylessButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) { clear_visible_focus(); }
  int handle(int event) override {
    if (event == FL_KEYBOARD || event == FL_KEYUP || event == FL_SHORTCUT) return 0;
    return Fl_Button::handle(event);
  }
};

class DialogWindow;

// Everything but the buttons: the canvas (preview, bars, status square,
// logo) and the texts over it. It covers the whole window under the buttons
// and paints all of it: a repaint of the surface alone would paint over the
// buttons, which the toolkit draws again only when they change. So the
// dialog is only ever repainted as a whole window, which draws the surface
// first and the buttons over it.
class Surface final : public Fl_Widget {
 public:
  Surface(int w, int h, const GrabDialogModel& model) : Fl_Widget(0, 0, w, h), model_(model) {}
  void draw() override;

 private:
  void Text(int id) const;
  const GrabDialogModel& model_;
};

void Surface::draw() {
  const GrabDialogLayout& l = model_.Layout();
  ui::Canvas canvas(w(), h(), kDialogFace);
  const ui::Rect preview = l.Of(kIdPreview);
  canvas.Fill(preview, kPreviewBackground);
  DrawPreview(canvas, preview, model_.PreviewImage(), model_.PreviewWidth(), model_.PreviewHeight());
  if (model_.Control(kIdPresenceBar).visible) {
    model_.PresenceBar().Paint(canvas, l.Of(kIdPresenceBar).x, l.Of(kIdPresenceBar).y);
  }
  model_.QualityBar().Paint(canvas, l.Of(kIdQualityBar).x, l.Of(kIdQualityBar).y);
  canvas.Fill(l.Of(kIdStatusSquare), ColourOf(model_.ShownColour()));
  canvas.Fill(l.Of(kIdLogo), kLogoBackground);
  fl_draw_image(canvas.data(), x(), y(), canvas.Width(), canvas.Height(), 3);

  const auto frame = [&](Fl_Boxtype box, ui::Rect r) { fl_draw_box(box, x() + r.x, y() + r.y, r.w, r.h, FL_BLACK); };
  frame(FL_DOWN_FRAME, preview);
  frame(FL_THIN_DOWN_FRAME, l.Of(kIdQualityBar));
  if (model_.Control(kIdPresenceBar).visible) frame(FL_THIN_DOWN_FRAME, l.Of(kIdPresenceBar));
  const ui::Rect group = l.Of(kIdGroupBox);
  frame(FL_ENGRAVED_FRAME, {group.x, group.y + kTextSize / 2, group.w, group.h - kTextSize / 2});

  fl_font(FL_HELVETICA, kTextSize);
  fl_color(FL_BLACK);
  for (int id : {kIdInstruction, kIdPresenceLabel, kIdQualityLabel, kIdLatentLabel, kIdLatentValue}) Text(id);
  const ControlState& g = model_.Control(kIdGroupBox);
  if (!g.text.empty()) {
    // The title over the frame's top line, on a patch of the dialog's face.
    const int width = int(fl_width(g.text.c_str())) + 6;
    fl_color(ToFl(kDialogFace));
    fl_rectf(x() + group.x + 6, y() + group.y, width, kTextSize);
    fl_color(FL_BLACK);
    fl_draw(g.text.c_str(), x() + group.x + 9, y() + group.y, width, kTextSize, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  }
  for (int id : {kIdPresenceBar, kIdQualityBar}) {
    const ui::GradientBar& bar = id == kIdPresenceBar ? model_.PresenceBar() : model_.QualityBar();
    if (!model_.Control(id).visible || bar.Text().empty()) continue;
    const ui::Rect r = l.Of(id);
    fl_color(ToFl(bar.TextColour()));
    fl_draw(bar.Text().c_str(), x() + r.x, y() + r.y, r.w, r.h, FL_ALIGN_CENTER);
  }
  const ui::Rect logo = l.Of(kIdLogo);
  fl_font(FL_HELVETICA_BOLD, kTextSize + 2);
  fl_color(FL_WHITE);
  fl_draw("TESSARIGON", x() + logo.x, y() + logo.y, logo.w, logo.h, FL_ALIGN_CENTER);
}

void Surface::Text(int id) const {
  const ControlState& c = model_.Control(id);
  if (!c.visible || c.text.empty()) return;
  // A line set in from the left edge by a glyph's overhang, and kept as far
  // from the right one: an application's name longer than the line ends in
  // an ellipsis.
  const ui::Rect r = model_.Layout().Of(id);
  const std::string line = GrabDialog_FitLine(c.text, r.w - 2 * kTextInset, [](const std::string& s) {
    return int(std::ceil(fl_width(s.c_str(), int(s.size()))));
  });
  fl_push_clip(x() + r.x, y() + r.y, r.w, r.h);
  fl_draw(line.c_str(), x() + r.x + kTextInset, y() + r.y, r.w - kTextInset, r.h, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  fl_pop_clip();
}

// The dialog that runs now, only touched on the dialog thread, and a count of
// dialogs so that a late cancel request never reaches a newer dialog.
DialogWindow* g_running = nullptr;
std::atomic<uint64_t> g_generation{0};

class DialogWindow final : public GrabDialogHost, public GrabDialogWindow {
 public:
  DialogWindow(GrabDialogModel& model, const DialogObserver& observer, const DialogObserver& closingObserver);
  ~DialogWindow() override;
  int Run(const DialogPlacement& placement);

  // GrabDialogHost
  void Post(DialogCommand command) override;
  void PostTick() override { Fl::add_timeout(0.0, &DialogWindow::PostedTick, this); }
  void EndDialog(int code) override {
    endCode_ = code;
    ended_ = true;
    // Wakes the modal loop, which would otherwise sleep until the next event
    // with the timer already stopped (a zero time-out would run at once, in
    // the same pass, and not wake it).
    ui::fltk::PostToUi([] {});
  }
  void SetWaitCursor(bool on) override { window_.cursor(on ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT); }
  void SetTimer(uint32_t ms) override;
  void KillTimer() override { Fl::remove_timeout(&DialogWindow::TimerTick, this); }

  // GrabDialogWindow
  const GrabDialogModel& Model() const override { return model_; }
  int Ticks() const override { return ticks_; }
  void Press(int controlId) override;
  void TypeKey(int keysym) override;
  ui::Canvas Screenshot() override;

  void CancelRequest() {
    model_.CancelRequest();
    Shown();
  }
  uint64_t generation = 0;

 private:
  struct ButtonBinding {
    DialogWindow* window;
    DialogCommand command;
    int id;
  };
  static void TimerTick(void* self);
  static void PostedTick(void* self);
  static void PostedCommand(void* self);
  static void Pressed(Fl_Widget*, void* binding);
  static void Closed(Fl_Widget*, void* self);
  void Tick();
  void Shown();  // the model changed: show it, then let the observer see it
  void Refresh();

  GrabDialogModel& model_;
  const DialogObserver& observer_;
  const DialogObserver& closingObserver_;
  Fl_Double_Window window_;
  KeylessButton* buttons_[3] = {};
  ButtonBinding bindings_[3];
  std::deque<DialogCommand> posted_;
  std::string caption_;
  uint32_t intervalMs_ = kGrabTimerMs;
  int ticks_ = 0;
  bool ended_ = false;
  int endCode_ = kGrabCancelled;
};

DialogWindow::DialogWindow(GrabDialogModel& model, const DialogObserver& observer,
                           const DialogObserver& closingObserver)
    : model_(model),
      observer_(observer),
      closingObserver_(closingObserver),
      window_(model.Layout().width, model.Layout().height),
      bindings_{{this, DialogCommand::Capture, kIdCapture},
                {this, DialogCommand::Cancel, kIdCancel},
                {this, DialogCommand::Clean, kIdClean}} {
  window_.begin();
  new Surface(window_.w(), window_.h(), model_);  // the window owns its widgets
  for (int i = 0; i < 3; ++i) {
    const ui::Rect r = model_.Layout().Of(bindings_[i].id);
    buttons_[i] = new KeylessButton(r.x, r.y, r.w, r.h);
    buttons_[i]->labelsize(kTextSize);
    buttons_[i]->callback(&DialogWindow::Pressed, &bindings_[i]);
  }
  window_.end();
  // Closing the window, or Escape, cancels as the Cancel button does.
  window_.callback(&DialogWindow::Closed, this);
}

DialogWindow::~DialogWindow() {
  KillTimer();
  Fl::remove_timeout(&DialogWindow::PostedTick, this);
  Fl::remove_timeout(&DialogWindow::PostedCommand, this);
  if (g_running == this) g_running = nullptr;
}

void DialogWindow::Refresh() {
  if (caption_ != model_.Caption()) {
    caption_ = model_.Caption();
    window_.copy_label(caption_.c_str());
  }
  for (int i = 0; i < 3; ++i) {
    const ControlState& c = model_.Control(bindings_[i].id);
    if (!buttons_[i]->label() || c.text != buttons_[i]->label()) buttons_[i]->copy_label(c.text.c_str());
    c.visible ? buttons_[i]->show() : buttons_[i]->hide();
    c.enabled ? buttons_[i]->activate() : buttons_[i]->deactivate();
  }
  window_.redraw();
}

void DialogWindow::Shown() {
  Refresh();
  if (!observer_ || ended_) return;
  Fl::flush();
  observer_(*this);
}

void DialogWindow::Tick() {
  ++ticks_;
  model_.Tick();
  Shown();
}

void DialogWindow::TimerTick(void* self) {
  auto* w = static_cast<DialogWindow*>(self);
  Fl::repeat_timeout(w->intervalMs_ / 1000.0, &DialogWindow::TimerTick, self);
  w->Tick();
}

void DialogWindow::PostedTick(void* self) { static_cast<DialogWindow*>(self)->Tick(); }

void DialogWindow::SetTimer(uint32_t ms) {
  intervalMs_ = ms;
  KillTimer();
  Fl::add_timeout(ms / 1000.0, &DialogWindow::TimerTick, this);
}

void DialogWindow::Post(DialogCommand command) {
  posted_.push_back(command);
  Fl::add_timeout(0.0, &DialogWindow::PostedCommand, this);
}

void DialogWindow::PostedCommand(void* self) {
  auto* w = static_cast<DialogWindow*>(self);
  if (w->posted_.empty()) return;
  const DialogCommand command = w->posted_.front();
  w->posted_.pop_front();
  w->model_.Command(command);
  w->Shown();
}

void DialogWindow::Pressed(Fl_Widget*, void* binding) {
  const auto* b = static_cast<const ButtonBinding*>(binding);
  b->window->model_.Command(b->command);
  b->window->Shown();
}

void DialogWindow::Closed(Fl_Widget*, void* self) {
  auto* w = static_cast<DialogWindow*>(self);
  w->model_.Command(DialogCommand::Cancel);
  w->Shown();
}

void DialogWindow::Press(int controlId) {
  for (int i = 0; i < 3; ++i) {
    if (bindings_[i].id != controlId) continue;
    if (buttons_[i]->visible() && buttons_[i]->active()) buttons_[i]->do_callback();
  }
}

void DialogWindow::TypeKey(int keysym) {
  // Focus goes to a button first, as a click would leave it on Windows.
  Fl::focus(buttons_[0]);
  Fl::e_keysym = keysym;
  Fl::e_text = const_cast<char*>(keysym == ' ' ? " " : keysym == FL_Enter ? "\r" : "");
  Fl::e_length = int(std::strlen(Fl::e_text));
  Fl::handle(FL_KEYBOARD, &window_);
  Fl::handle(FL_KEYUP, &window_);
}

ui::Canvas DialogWindow::Screenshot() { return ui::fltk::CaptureWindow(window_, ToFl(kDialogFace)); }

int DialogWindow::Run(const DialogPlacement& placement) {
  generation = ++g_generation;
  DialogWindow* outer = g_running;
  g_running = this;
  model_.Start(*this);
  Refresh();
  if (placement.x < 0 || placement.y < 0) {
    window_.position((Fl::w() - window_.w()) / 2, (Fl::h() - window_.h()) / 2);
  } else {
    window_.position(placement.x, placement.y);
  }
  window_.set_modal();
  window_.show();
  while (!ended_) Fl::wait();
  // What the end showed (a capture's final image and green status) reaches
  // the screen before the window closes: the event that ended the dialog
  // was handled after the loop last drew.
  Fl::flush();
  if (closingObserver_) closingObserver_(*this);
  window_.hide();
  Fl::flush();
  g_running = outer;
  return endCode_;
}

}  // namespace

int FltkGrabDialogRunner::Run(GrabDialogModel& model, const DialogPlacement& placement) {
  if (!ui::fltk::OpenDisplay()) return kGrabStartFailed;
  DialogWindow window(model, observer_, closingObserver_);
  return window.Run(placement);
}

void RequestGrabDialogCancel() {
  const uint64_t generation = g_generation.load();
  ui::fltk::PostToUi([generation] {
    if (g_running && g_running->generation == generation) g_running->CancelRequest();
  });
}

}  // namespace tg::acquisition::dialog::fltk
