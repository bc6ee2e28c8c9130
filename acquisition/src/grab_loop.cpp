#include "tg/acquisition/grab_loop.hpp"

#include <cstring>

#include "tg/acquisition/grab_frames.hpp"
#include "tg/acquisition/grab_start.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition {
namespace {

constexpr int kLowQuality = 10;

// The caller's GrabCallback. A frame whose quality is low against its
// presence shows the mean of both as its presence.
class CallbackListener final : public FrameListener {
 public:
  explicit CallbackListener(GrabCallback callback) : callback_(callback) {}
  int OnFrame(const FrameReport& f) override {
    const int shown = (f.quality < f.presence && f.quality <= kLowQuality) ? (f.quality + f.presence) / 2 : f.presence;
    return Call(shown, f);
  }
  void OnFinalImage(const FrameReport& f) override { Call(f.presence, f); }

 private:
  int Call(int presence, const FrameReport& f) {
    return callback_(presence, f.quality, f.image, uint16_t(f.width), uint16_t(f.height));
  }
  GrabCallback callback_;
};

// Marks the grab under way for as long as it runs.
class ActiveGrab {
 public:
  explicit ActiveGrab(LibraryState& lib) : lib_(lib) { lib_.grabActive = true; }
  ~ActiveGrab() { lib_.grabActive = false; }
  ActiveGrab(const ActiveGrab&) = delete;
  ActiveGrab& operator=(const ActiveGrab&) = delete;

 private:
  LibraryState& lib_;
};

void SetParallel(LibraryState& lib, const GrabRun& run, bool on) {
  if (run.parallelCapture && !IsSlapScanner(lib)) Driver_EnableParallelism(lib, on);
}

void Finish(GrabRun& run, int result) {
  run.result = result;
  run.stage = GrabStage::End;
}

void StartStage(LibraryState& lib, GrabRun& run) {
  SetParallel(lib, run, true);
  lib.grab.statusColour = kColourRed;
  if (BeginAcquisition(lib) != QORVISCAN_OK) return Finish(run, QORVISCAN_START_FAILED);
  if (run.pauseAfterStart) lib.clock.SleepMs(kCallbackStartPauseMs);
  run.stage = GrabStage::Preview;
}

void PreviewStage(LibraryState& lib, GrabRun& run) {
  FrameReport frame;
  const int status = AcquirePreviewFrame(lib, frame);
  if (status != QORVISCAN_OK) return Finish(run, status);
  const int answer = run.listener ? run.listener->OnFrame(frame) : 0;
  if (answer == QORVISCAN_CALLBACK_CAPTURE || frame.decision == kDecisionCapture) {
    UpdateStatusColour(lib, frame);
    run.stage = GrabStage::FinalImage;
  } else if (answer == QORVISCAN_CALLBACK_ABORT) {
    Finish(run, QORVISCAN_CANCELLED);
  } else if (frame.decision == kDecisionTimeOut) {
    Finish(run, QORVISCAN_TIMEOUT);
  } else {
    UpdateStatusColour(lib, frame);
  }
}

void FinalStage(LibraryState& lib, GrabRun& run) {
  FrameReport frame;
  const int status = AcquireFinalImage(lib, frame);
  if (status == QORVISCAN_OK && run.listener) run.listener->OnFinalImage(frame);
  Finish(run, status);
}

int RunToEnd(LibraryState& lib, GrabRun& run) {
  while (run.stage != GrabStage::Done) GrabRun_Step(lib, run);
  return run.result;
}

bool RequestUsable(const GrabRequest& r) { return r.context && r.context->image && r.params; }

template <typename Loop>
int WholeGrab(LibraryState& lib, const GrabRequest& request, Loop&& loop) {
  ActiveGrab active(lib);
  const int prepared = PrepareGrab(lib, request);
  if (prepared != QORVISCAN_OK) return prepared;
  return FinishGrab(lib, loop());
}

}  // namespace

void GrabRun_Step(LibraryState& lib, GrabRun& run) {
  switch (run.stage) {
    case GrabStage::Start:
      return StartStage(lib, run);
    case GrabStage::Preview:
      return PreviewStage(lib, run);
    case GrabStage::FinalImage:
      return FinalStage(lib, run);
    case GrabStage::End:
      SetParallel(lib, run, false);
      EndAcquisition(lib);
      run.stage = GrabStage::Done;
      return;
    case GrabStage::Done:
      return;
  }
}

int RunCallbackGrab(LibraryState& lib, FrameListener* listener) {
  GrabRun run;
  run.listener = listener;
  run.parallelCapture = true;
  run.pauseAfterStart = true;
  return RunToEnd(lib, run);
}

int RunSilentGrab(LibraryState& lib) {
  GrabRun run;
  return RunToEnd(lib, run);
}

int FinishGrab(LibraryState& lib, int result) {
  analysis::FingerWorkContext& ctx = *lib.grab.context;
  if (result == QORVISCAN_OK) {
    ctx.imageValid = ctx.fromAcquisition = 1;
  } else {
    ctx.imageValid = 0;
  }
  CloseScannerChannel(lib);
  return result;
}

int Grab_WithCallback(LibraryState& lib, const GrabRequest& request, GrabCallback callback) {
  if (lib.grabActive || !RequestUsable(request)) return QORVISCAN_INVALID_ARGUMENT;
  // Without a callback nothing would ever end a supervised grab.
  if (request.mode == QORVISCAN_MODE_SUPERVISED && !callback) return QORVISCAN_INVALID_ARGUMENT;
  CallbackListener listener(callback);
  return WholeGrab(lib, request, [&] { return RunCallbackGrab(lib, callback ? &listener : nullptr); });
}

int Grab_InDialog(LibraryState& lib, const GrabRequest& request, const GrabDialogPlacement& placement) {
  if (lib.grabActive || !RequestUsable(request)) return QORVISCAN_INVALID_ARGUMENT;
  return WholeGrab(lib, request, [&] { return lib.dialog ? lib.dialog->Run(placement) : kNoDialogStatus; });
}

int Grab_Fingerprint(LibraryState& lib, const GrabRequest& request, const GrabDialogPlacement& placement) {
  if (request.mode == QORVISCAN_MODE_SILENT) return Grab_Silent(lib, request);
  return Grab_InDialog(lib, request, placement);
}

int Grab_Simple(LibraryState& lib, GrabRequest request, const char* appName, int* quality100) {
  if (lib.grabActive) return QORVISCAN_INVALID_ARGUMENT;
  char* name = lib.grab.appName;
  std::strncpy(name, appName ? appName : kDefaultAppName, kAppNameBytes - 1);
  name[kAppNameBytes - 1] = '\0';
  float quality = 0.0f;
  request.qualityOut = &quality;
  request.simple = true;
  GrabDialogPlacement placement;
  placement.appName = name;
  const int result = Grab_InDialog(lib, request, placement);
  if (quality100) *quality100 = int(quality * float(kPercent));
  return result;
}

int Grab_Silent(LibraryState& lib, const GrabRequest& request) {
  if (lib.grabActive || !RequestUsable(request)) return QORVISCAN_INVALID_ARGUMENT;
  if (request.mode == QORVISCAN_MODE_SUPERVISED) return QORVISCAN_INVALID_ARGUMENT;
  return WholeGrab(lib, request, [&] { return RunSilentGrab(lib); });
}

}  // namespace tg::acquisition
