// The grab dialog without a toolkit: what it shows (texts, bars, preview,
// status colour), which controls are shown and enabled, and how it runs a
// grab: the first tick starts the acquisition, every later tick takes one
// preview frame, Capture takes the final image, and every end stops the
// timer, ends the acquisition and closes the dialog with its status.
//
// The grab work is done by a GrabEngine; the toolkit (or a test) is the
// GrabDialogHost that delivers ticks and posted commands one at a time, on
// one thread, and shows what the model holds after each of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tg/acquisition/dialog/grab_dialog_layout.hpp"
#include "tg/ui/canvas.hpp"
#include "tg/ui/gradient_bar.hpp"

namespace tg::acquisition::dialog {

// End codes of the dialog (the grab's status).
inline constexpr int kGrabCaptured = 0;
inline constexpr int kGrabCancelled = 1;
inline constexpr int kGrabTimedOut = 2;
inline constexpr int kGrabStartFailed = 13;

// Grab modes as the dialog tells them apart.
inline constexpr int kModeAutomatic = 4;
inline constexpr int kModeSupervised = 5;
inline constexpr int kModeEnrolment = 7;
inline constexpr int kModeVerification = 8;

// Decisions of a preview frame.
inline constexpr int kFrameGoOn = 0;
inline constexpr int kFrameTimeOut = 1;
inline constexpr int kFrameCapture = 2;

inline constexpr uint32_t kGrabTimerMs = 80;

enum class StatusColour { Red, Green, Orange };
inline constexpr ui::Rgb kStatusRed{255, 0, 0};
inline constexpr ui::Rgb kStatusGreen{0, 255, 0};
inline constexpr ui::Rgb kStatusOrange{240, 180, 0};
ui::Rgb ColourOf(StatusColour colour);

struct GrabFrame {
  int presence = 0, quality = 0;  // percent
  int decision = kFrameGoOn;
  const uint8_t* image = nullptr;  // grey, valid until the next frame
  int width = 0, height = 0;
  float latentMeasure = 1.0f;
  StatusColour colour = StatusColour::Red;  // of the grab after this frame
};

// The grab behind the dialog. Results are 0 or the grab's failure status.
class GrabEngine {
 public:
  virtual ~GrabEngine() = default;
  virtual int begin() = 0;
  virtual int PreviewFrame(GrabFrame& frame) = 0;
  virtual int FinalImage(GrabFrame& frame) = 0;
  virtual void end() = 0;    // always runs once the dialog ends
  virtual void Clean() = 0;  // takes a new background
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;
};

enum class DialogCommand { Capture, Cancel, Clean };

class GrabDialogHost {
 public:
  virtual ~GrabDialogHost() = default;
  // Queued behind what the dialog is doing now, handled on its thread.
  virtual void Post(DialogCommand command) = 0;
  virtual void PostTick() = 0;
  virtual void EndDialog(int code) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The dialog's frame timer: ticks every ms milliseconds until killed.
  virtual void SetTimer(uint32_t ms) = 0;
  virtual void KillTimer() = 0;
};

struct GrabDialogConfig {
  int mode = kModeAutomatic;
  int language = 1;  // 0 Italian, anything else English
  int presenceThreshold = 0;
  int frameWidth = 0, frameHeight = 0;  // of the scanner, for the layout
  bool fakeDetection = false;           // shows the latent measure
  bool cleanButton = false;             // shows the Clean button
  bool blindPreview = false;            // the final image is not shown
  std::string appName;                  // modes 7, 8 and 9
};

struct ControlState {
  std::string text;
  bool visible = true;
  bool enabled = true;
};

class GrabDialogModel {
 public:
  GrabDialogModel(const GrabDialogConfig& config, GrabEngine& engine);

  // Labels the controls for the mode and language, and posts the first tick.
  void Start(GrabDialogHost& host);
  void Tick();
  void Command(DialogCommand command);
  // Another part of the process asks the dialog to close as cancelled.
  void CancelRequest();

  // The host the dialog runs in, from start() on.
  GrabDialogHost* Host() const { return host_; }
  const std::string& Caption() const { return caption_; }
  const ControlState& Control(int id) const;
  const GrabDialogLayout& Layout() const { return layout_; }
  const ui::GradientBar& PresenceBar() const { return presenceBar_; }
  const ui::GradientBar& QualityBar() const { return qualityBar_; }
  StatusColour ShownColour() const { return colour_; }
  const uint8_t* PreviewImage() const { return previewImage_; }
  int PreviewWidth() const { return previewWidth_; }
  int PreviewHeight() const { return previewHeight_; }
  bool Ended() const { return ended_; }
  int DialogResult() const { return dialogResult_; }
  int FramesShown() const { return framesShown_; }

 private:
  ControlState& MutableControl(int id);
  void Setup();
  void EndWith(int status);
  void Capture();
  void Cancel();
  void Clean();
  void ShowColour(StatusColour colour);
  const char* Text(int id) const;

  GrabDialogConfig config_;
  GrabEngine& engine_;
  GrabDialogHost* host_ = nullptr;
  GrabDialogLayout layout_;
  std::string caption_;
  std::array<ControlState, kGrabControlCount> controls_;
  ui::GradientBar presenceBar_, qualityBar_;
  StatusColour colour_ = StatusColour::Red;
  const uint8_t* previewImage_ = nullptr;
  int previewWidth_ = 0, previewHeight_ = 0;
  int dialogResult_ = kGrabCancelled;
  bool started_ = false;   // the acquisition started
  bool finished_ = false;  // no more frames are taken
  bool ended_ = false;
  bool timerRunning_ = false;
  int framesShown_ = 0;
};

// The dialog's bars as it sets them up: dark navy text, a dark-to-bright
// green gradient, an even light grey rest, the percentage shown.
void SetUpGrabBar(ui::GradientBar& bar);

// Where a dialog appears: at (x, y) of the screen, or centred when either is
// negative.
struct DialogPlacement {
  int x = -1, y = -1;
  void* parent = nullptr;  // the caller's window, if any
};

// Shows a grab dialog and runs it to its end on the calling thread.
class GrabDialogRunner {
 public:
  virtual ~GrabDialogRunner() = default;
  // The dialog's end code; kGrabStartFailed, at once, when no dialog can be
  // shown (no display).
  virtual int Run(GrabDialogModel& model, const DialogPlacement& placement) = 0;
};

}  // namespace tg::acquisition::dialog
