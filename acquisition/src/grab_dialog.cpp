#include "tg/acquisition/grab_dialog.hpp"

#include "tg/acquisition/grab_loop.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_model.hpp"

namespace tg::acquisition {
namespace {

dialog::StatusColour DialogColour(int colour) {
  if (colour == kColourGreen) return dialog::StatusColour::Green;
  if (colour == kColourOrange) return dialog::StatusColour::Orange;
  return dialog::StatusColour::Red;
}

// The grab stage machine as the dialog's engine. Its frames are answered
// "go on": the operator's Capture and Cancel reach it as commands. It is also
// the library's frame timer while the dialog runs, and hands the timer on to
// the dialog's host.
class DialogEngine final : public dialog::GrabEngine, public FrameListener, public GrabTimer {
 public:
  explicit DialogEngine(LibraryState& lib) : lib_(lib) { run_.listener = this; }

  void Attach(dialog::GrabDialogModel& model) { model_ = &model; }
  bool Started() const { return run_.stage != GrabStage::Start; }
  bool Done() const { return run_.stage == GrabStage::Done; }

  // dialog::GrabEngine
  int begin() override {
    GrabRun_Step(lib_, run_);
    return run_.stage == GrabStage::Preview ? QORVISCAN_OK : run_.result;
  }
  int PreviewFrame(dialog::GrabFrame& out) override {
    if (run_.stage != GrabStage::Preview) return QORVISCAN_CAPTURE_FAILED;
    seen_ = false;
    GrabRun_Step(lib_, run_);
    if (!seen_) return run_.result;
    Report(out);
    return QORVISCAN_OK;
  }
  int FinalImage(dialog::GrabFrame& out) override {
    if (run_.stage == GrabStage::Preview) run_.stage = GrabStage::FinalImage;
    if (run_.stage != GrabStage::FinalImage) return QORVISCAN_CAPTURE_FAILED;
    seen_ = false;
    GrabRun_Step(lib_, run_);
    if (run_.result != QORVISCAN_OK) return run_.result;
    Report(out);
    return QORVISCAN_OK;
  }
  void end() override {
    if (run_.stage == GrabStage::Done) return;
    run_.stage = GrabStage::End;
    GrabRun_Step(lib_, run_);
  }
  void Clean() override { ApplyBackgroundRule(lib_, true); }
  void StartTimer() override { StartGrabTimer(lib_); }
  void StopTimer() override { StopGrabTimer(lib_); }

  // FrameListener
  int OnFrame(const FrameReport& frame) override {
    last_ = frame;
    seen_ = true;
    return 0;
  }
  void OnFinalImage(const FrameReport& frame) override {
    last_ = frame;
    seen_ = true;
  }

  // GrabTimer
  void Kill() override {
    if (model_ && model_->Host()) model_->Host()->KillTimer();
  }
  void Set(uint32_t intervalMs) override {
    if (model_ && model_->Host()) model_->Host()->SetTimer(intervalMs);
  }

 private:
  void Report(dialog::GrabFrame& out) const {
    out.presence = last_.presence;
    out.quality = last_.quality;
    out.decision = last_.decision;
    out.image = last_.image;
    out.width = last_.width;
    out.height = last_.height;
    out.latentMeasure = lib_.grab.latentMeasure;
    out.colour = DialogColour(lib_.grab.statusColour);
  }

  LibraryState& lib_;
  dialog::GrabDialogModel* model_ = nullptr;
  GrabRun run_;
  FrameReport last_;
  bool seen_ = false;
};

// The frame size the dialog is laid out for: the driver's answer to a full
// frame transfer without a buffer; none when it cannot tell.
void FrameSize(LibraryState& lib, int& width, int& height) {
  width = height = 0;
  if (IsSlapScanner(lib)) {
    width = height = kSquareFrameSide;
    return;
  }
  if (Driver_Call(lib.driver.TransferImageNormal, lib.grab.challenge, nullptr, &width, &height,
                  uint8_t(kFullResolution)) != 0) {
    width = height = 0;
  }
}

}  // namespace

dialog::GrabDialogConfig GrabDialog_Config(LibraryState& lib, const GrabDialogPlacement& placement) {
  dialog::GrabDialogConfig c;
  c.mode = lib.grab.mode;
  c.language = lib.settings.language;
  c.presenceThreshold = lib.grab.decision.presenceThreshold;
  FrameSize(lib, c.frameWidth, c.frameHeight);
  c.fakeDetection = lib.settings.fakeDetection;
  const ChannelState& ch = lib.channel;
  c.cleanButton = !IsSlapScanner(lib) && ch.cleanButton && ch.previewMode == QORVISCAN_PREVIEW_FULL;
  c.blindPreview = ch.previewMode == QORVISCAN_PREVIEW_BLIND;
  c.appName = placement.appName ? placement.appName : lib.grab.appName;
  return c;
}

int EngineGrabDialog::Run(const GrabDialogPlacement& placement) {
  DialogEngine engine(lib_);
  dialog::GrabDialogModel model(GrabDialog_Config(lib_, placement), engine);
  engine.Attach(model);
  GrabTimer* const outerTimer = lib_.timer;
  lib_.timer = &engine;
  const int code = runner_.Run(model, {placement.x, placement.y, placement.parent});
  // Every end of the dialog ends the acquisition; this is for a runner that
  // stopped without its dialog ending.
  if (engine.Started() && !engine.Done()) engine.end();
  lib_.timer = outerTimer;
  return code;
}

}  // namespace tg::acquisition
