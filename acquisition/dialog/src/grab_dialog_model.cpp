#include "tg/acquisition/dialog/grab_dialog_model.hpp"

#include <cstddef>
#include <cstdio>

#include "tg/acquisition/dialog/grab_texts.hpp"

namespace tg::acquisition::dialog {
namespace {

// What the preview shows from the acquisition start to the first frame.
constexpr int kPlaceholderSide = 4;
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
      presenceBar_(layout_.of(kIdPresenceBar).w, layout_.of(kIdPresenceBar).h),
      qualityBar_(layout_.of(kIdQualityBar).w, layout_.of(kIdQualityBar).h) {
  caption_ = kGrabDialogCaption;
  const auto& t = GrabDialog_Template();
  for (int i = 0; i < kGrabControlCount; ++i) {
    controls_[size_t(i)] = {t[size_t(i)].text, t[size_t(i)].visible, t[size_t(i)].enabled};
  }
}

const char* GrabDialogModel::text(int id) const { return GetGrabString(id, config_.language); }

const ControlState& GrabDialogModel::control(int id) const { return controls_[size_t(IndexOf(id))]; }
ControlState& GrabDialogModel::mutableControl(int id) { return controls_[size_t(IndexOf(id))]; }

void GrabDialogModel::setup() {
  SetUpGrabBar(presenceBar_);
  SetUpGrabBar(qualityBar_);
  mutableControl(kIdCancel).text = text(kTextCancel);
  mutableControl(kIdCapture).text = text(kTextCapture);
  mutableControl(kIdClean).text = text(kTextClean);
  mutableControl(kIdPresenceLabel).text = text(kTextPresence);
  mutableControl(kIdQualityLabel).text = text(kTextQuality);

  ControlState& group = mutableControl(kIdGroupBox);
  ControlState& instruction = mutableControl(kIdInstruction);
  const bool namedApplication = config_.mode != kModeAutomatic && config_.mode != kModeSupervised;
  if (config_.mode == kModeAutomatic) {
    caption_ = text(kTextCaptionAuto);
    group.text.clear();
    char line[128];
    std::snprintf(line, sizeof line, "%s %d%%", text(kTextAutomaticCapture), config_.presenceThreshold);
    instruction.text = line;
  } else if (config_.mode == kModeSupervised) {
    caption_ = text(kTextCaptionManual);
    group.text.clear();
    instruction.text = text(kTextPlaceFinger);
  } else {
    const bool enrol = config_.mode == kModeEnrolment, verify = config_.mode == kModeVerification;
    caption_ = text(enrol ? kTextCaptionEnrolment : verify ? kTextCaptionVerification : kTextCaptionApplication);
    group.text = text(enrol ? kTextEnrolmentFor : verify ? kTextAuthenticationFor : kTextRequiredBy);
    instruction.text = config_.appName;
  }

  if (config_.fakeDetection) {
    mutableControl(kIdLatentLabel) = {text(kTextLatent), true, true};
    mutableControl(kIdLatentValue).visible = true;
  }
  if (namedApplication) {
    mutableControl(kIdPresenceLabel).visible = false;
    mutableControl(kIdPresenceBar).visible = false;
  }
  ControlState& clean = mutableControl(kIdClean);
  clean.visible = clean.enabled = config_.cleanButton;
}

void GrabDialogModel::start(GrabDialogHost& host) {
  host_ = &host;
  setup();
  dialogResult_ = kGrabCancelled;
  finished_ = ended_ = started_ = timerRunning_ = false;
  previewImage_ = nullptr;
  colour_ = StatusColour::Red;
  host_->postTick();
}

void GrabDialogModel::tick() {
  if (finished_ || ended_) return;
  if (!started_) {
    if (engine_.begin() != 0) return endWith(kGrabStartFailed);
    started_ = true;
    previewImage_ = kPlaceholder;
    previewWidth_ = previewHeight_ = kPlaceholderSide;
    if (!timerRunning_) {
      engine_.startTimer();
      timerRunning_ = true;
    }
    return;
  }
  GrabFrame frame;
  const int status = engine_.previewFrame(frame);
  if (status != 0) return endWith(status);
  if (frame.decision == kFrameTimeOut) return endWith(kGrabTimedOut);
  previewImage_ = frame.image;
  previewWidth_ = frame.width;
  previewHeight_ = frame.height;
  ++framesShown_;
  qualityBar_.SetPosition(frame.quality);
  presenceBar_.SetPosition(frame.presence);
  if (config_.fakeDetection) {
    char value[32];
    std::snprintf(value, sizeof value, "%3.2f", double(frame.latentMeasure));
    mutableControl(kIdLatentValue).text = value;
  }
  if (frame.decision == kFrameCapture) {
    finished_ = true;
    host_->post(DialogCommand::Capture);
  }
  showColour(frame.colour);
}

void GrabDialogModel::showColour(StatusColour colour) {
  if (colour == colour_) return;
  colour_ = colour;
  if (config_.mode == kModeSupervised) {
    mutableControl(kIdInstruction).text = text(colour == StatusColour::Red ? kTextPlaceFinger : kTextYouCanCapture);
  }
}

void GrabDialogModel::command(DialogCommand c) {
  switch (c) {
    case DialogCommand::Capture:
      return capture();
    case DialogCommand::Cancel:
      return cancel();
    case DialogCommand::Clean:
      return clean();
  }
}

void GrabDialogModel::endWith(int status) {
  dialogResult_ = status;
  finished_ = true;
  host_->post(DialogCommand::Cancel);
}

void GrabDialogModel::capture() {
  // Nothing to capture before the acquisition started or after the end.
  if (ended_ || !started_) return;
  finished_ = true;
  engine_.stopTimer();
  timerRunning_ = false;
  GrabFrame frame;
  const int status = engine_.finalImage(frame);
  if (status != 0) return endWith(status);
  if (!config_.blindPreview) {
    previewImage_ = frame.image;
    previewWidth_ = frame.width;
    previewHeight_ = frame.height;
  }
  colour_ = StatusColour::Green;
  dialogResult_ = kGrabCaptured;
  engine_.end();
  ended_ = true;
  host_->endDialog(kGrabCaptured);
}

void GrabDialogModel::cancel() {
  if (ended_) return;
  finished_ = true;
  engine_.stopTimer();
  timerRunning_ = false;
  engine_.end();
  ended_ = true;
  host_->endDialog(dialogResult_);
}

void GrabDialogModel::cancelRequest() {
  if (ended_) return;
  dialogResult_ = kGrabCancelled;
  cancel();
}

void GrabDialogModel::clean() {
  if (ended_ || !started_ || finished_ || !control(kIdClean).enabled) return;
  host_->setWaitCursor(true);
  engine_.stopTimer();
  engine_.clean();
  engine_.startTimer();
  timerRunning_ = true;
  host_->setWaitCursor(false);
}

}  // namespace tg::acquisition::dialog
