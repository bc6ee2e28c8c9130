/*
 * Holds what the grab dialog shows and drives the grab over a GrabEngine. Start labels the
 * controls and posts a tick. The first Tick begins the acquisition and starts the timer, and each
 * later tick takes one preview frame. Only Capture and Cancel end the dialog: they stop the timer,
 * call end() and pass the result to EndDialog. Failures and time-outs record their status and post
 * a Cancel, which ends the dialog as a separate command.
 */
#include "tg/acquisition/dialog/grab_dialog_model.hpp"

#include <cstddef>
#include <cstdio>

#include "tg/acquisition/dialog/grab_texts.hpp"

namespace tg::acquisition::dialog {
namespace {

// What the preview shows from the acquisition start to the first frame.
constexpr int kPlaceholderSide = 4;
// A 4 x 4 white image: its width is already a multiple of 4, so DrawPreview shows all of it.
constexpr uint8_t kPlaceholder[kPlaceholderSide * kPlaceholderSide] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                                       255, 255, 255, 255, 255, 255, 255, 255};

int IndexOf(int id) {
  const auto& t = GrabDialog_Template();
  for (int i = 0; i < kGrabControlCount; ++i) {
    if (t[size_t(i)].id == id) return i;
  }
  return 0;
}

}  // namespace

ui::Rgb ColourOf(StatusColour colour) {
  switch (colour) {
    case StatusColour::Green:
      return kStatusGreen;
    case StatusColour::Orange:
      return kStatusOrange;
    case StatusColour::Red:
      break;
  }
  return kStatusRed;
}

void SetUpGrabBar(ui::GradientBar& bar) {
  bar.SetTextColour({0, 0, 128});
  bar.SetBarColours({0, 64, 0}, {0, 255, 0});
  bar.SetRestColours({225, 221, 210}, {225, 221, 210});
  bar.SetPaintRest(true);
  bar.SetShowText(true);
}

GrabDialogModel::GrabDialogModel(const GrabDialogConfig& config, GrabEngine& engine)
    : config_(config),
      engine_(engine),
      layout_(GrabDialog_Layout(config.frameWidth, config.frameHeight)),
      presenceBar_(layout_.Of(kIdPresenceBar).w, layout_.Of(kIdPresenceBar).h),
      qualityBar_(layout_.Of(kIdQualityBar).w, layout_.Of(kIdQualityBar).h) {
  caption_ = kGrabDialogCaption;
  const auto& t = GrabDialog_Template();
  // Until Setup runs, the controls hold the template's Italian texts and flags.
  for (int i = 0; i < kGrabControlCount; ++i) {
    controls_[size_t(i)] = {t[size_t(i)].text, t[size_t(i)].visible, t[size_t(i)].enabled};
  }
}

const char* GrabDialogModel::Text(int id) const { return GetGrabString(id, config_.language); }

const ControlState& GrabDialogModel::Control(int id) const { return controls_[size_t(IndexOf(id))]; }
ControlState& GrabDialogModel::MutableControl(int id) { return controls_[size_t(IndexOf(id))]; }

void GrabDialogModel::Setup() {
  SetUpGrabBar(presenceBar_);
  SetUpGrabBar(qualityBar_);
  MutableControl(kIdCancel).text = Text(kTextCancel);
  MutableControl(kIdCapture).text = Text(kTextCapture);
  MutableControl(kIdClean).text = Text(kTextClean);
  MutableControl(kIdPresenceLabel).text = Text(kTextPresence);
  MutableControl(kIdQualityLabel).text = Text(kTextQuality);

  ControlState& group = MutableControl(kIdGroupBox);
  ControlState& instruction = MutableControl(kIdInstruction);
  // Modes other than automatic and supervised name the calling application: the instruction line
  // shows appName under a group title. Modes other than 7 and 8 get the generic caption and title.
  const bool namedApplication = config_.mode != kModeAutomatic && config_.mode != kModeSupervised;
  if (config_.mode == kModeAutomatic) {
    caption_ = Text(kTextCaptionAuto);
    group.text.clear();
    char line[128];
    // E.g. a threshold of 60 appends " 60%" to the automatic-capture text.
    std::snprintf(line, sizeof line, "%s %d%%", Text(kTextAutomaticCapture), config_.presenceThreshold);
    instruction.text = line;
  } else if (config_.mode == kModeSupervised) {
    caption_ = Text(kTextCaptionManual);
    group.text.clear();
    instruction.text = Text(kTextPlaceFinger);
  } else {
    const bool enrol = config_.mode == kModeEnrolment, verify = config_.mode == kModeVerification;
    caption_ = Text(enrol ? kTextCaptionEnrolment : verify ? kTextCaptionVerification : kTextCaptionApplication);
    group.text = Text(enrol ? kTextEnrolmentFor : verify ? kTextAuthenticationFor : kTextRequiredBy);
    instruction.text = config_.appName;
  }

  if (config_.fakeDetection) {
    MutableControl(kIdLatentLabel) = {Text(kTextLatent), true, true};
    MutableControl(kIdLatentValue).visible = true;
  }
  if (namedApplication) {
    MutableControl(kIdPresenceLabel).visible = false;
    MutableControl(kIdPresenceBar).visible = false;
  }
  ControlState& clean = MutableControl(kIdClean);
  // Hidden also means disabled, and Clean() checks enabled, so a posted Clean does nothing without
  // the button.
  clean.visible = clean.enabled = config_.cleanButton;
}

void GrabDialogModel::Start(GrabDialogHost& host) {
  host_ = &host;
  Setup();
  dialogResult_ = kGrabCancelled;
  finished_ = ended_ = started_ = timerRunning_ = false;
  previewImage_ = nullptr;
  colour_ = StatusColour::Red;
  // The acquisition begins on the first delivered tick, not inside Start.
  host_->PostTick();
}

void GrabDialogModel::Tick() {
  // Ignores ticks still queued after a capture was decided or the dialog ended.
  if (finished_ || ended_) return;
  if (!started_) {
    // A failed begin still ends through the posted Cancel, which calls end().
    if (engine_.begin() != 0) return EndWith(kGrabStartFailed);
    started_ = true;
    previewImage_ = kPlaceholder;
    previewWidth_ = previewHeight_ = kPlaceholderSide;
    if (!timerRunning_) {
      engine_.StartTimer();
      timerRunning_ = true;
    }
    // The first tick takes no frame; the placeholder shows until the next one.
    return;
  }
  GrabFrame frame;
  const int status = engine_.PreviewFrame(frame);
  if (status != 0) return EndWith(status);
  if (frame.decision == kFrameTimeOut) return EndWith(kGrabTimedOut);
  previewImage_ = frame.image;
  previewWidth_ = frame.width;
  previewHeight_ = frame.height;
  ++framesShown_;
  qualityBar_.SetPosition(frame.quality);
  presenceBar_.SetPosition(frame.presence);
  if (config_.fakeDetection) {
    char value[32];
    std::snprintf(value, sizeof value, "%3.2f", double(frame.latentMeasure));
    MutableControl(kIdLatentValue).text = value;
  }
  // finished_ stops further frames at once. The posted Capture takes the final image after this
  // frame has been shown.
  if (frame.decision == kFrameCapture) {
    finished_ = true;
    host_->Post(DialogCommand::Capture);
  }
  ShowColour(frame.colour);
}

void GrabDialogModel::ShowColour(StatusColour colour) {
  // Only a change of colour touches the instruction, so in supervised mode the text holds while
  // the colour holds.
  if (colour == colour_) return;
  colour_ = colour;
  if (config_.mode == kModeSupervised) {
    MutableControl(kIdInstruction).text = Text(colour == StatusColour::Red ? kTextPlaceFinger : kTextYouCanCapture);
  }
}

void GrabDialogModel::Command(DialogCommand c) {
  switch (c) {
    case DialogCommand::Capture:
      return Capture();
    case DialogCommand::Cancel:
      return Cancel();
    case DialogCommand::Clean:
      return Clean();
  }
}

// The status stays in dialogResult_ for the posted Cancel to report. Cancel's ended_ guard makes
// any second cancel do nothing.
void GrabDialogModel::EndWith(int status) {
  dialogResult_ = status;
  finished_ = true;
  host_->Post(DialogCommand::Cancel);
}

void GrabDialogModel::Capture() {
  // Nothing to capture before the acquisition started or after the end.
  if (ended_ || !started_) return;
  finished_ = true;
  engine_.StopTimer();
  timerRunning_ = false;
  GrabFrame frame;
  const int status = engine_.FinalImage(frame);
  // ended_ is still false here, so the posted Cancel ends the dialog with the failure status.
  if (status != 0) return EndWith(status);
  if (!config_.blindPreview) {
    previewImage_ = frame.image;
    previewWidth_ = frame.width;
    previewHeight_ = frame.height;
  }
  // Set directly, not through ShowColour, so the instruction text is left as it was.
  colour_ = StatusColour::Green;
  dialogResult_ = kGrabCaptured;
  engine_.end();
  ended_ = true;
  host_->EndDialog(kGrabCaptured);
}

void GrabDialogModel::Cancel() {
  if (ended_) return;
  finished_ = true;
  engine_.StopTimer();
  timerRunning_ = false;
  engine_.end();
  ended_ = true;
  // Reports kGrabCancelled unless EndWith recorded a failure or time-out first.
  host_->EndDialog(dialogResult_);
}

void GrabDialogModel::CancelRequest() {
  if (ended_) return;
  // Overrides any recorded status, so a request from elsewhere ends a running dialog as cancelled.
  dialogResult_ = kGrabCancelled;
  Cancel();
}

void GrabDialogModel::Clean() {
  // Runs only while preview frames are running and the button is enabled. The timer restarts
  // afterwards.
  if (ended_ || !started_ || finished_ || !Control(kIdClean).enabled) return;
  host_->SetWaitCursor(true);
  engine_.StopTimer();
  engine_.Clean();
  engine_.StartTimer();
  timerRunning_ = true;
  host_->SetWaitCursor(false);
}

}  // namespace tg::acquisition::dialog
