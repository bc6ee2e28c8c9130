// A grab as a state machine: start, preview frames until a capture, a
// cancel, a time-out or a failure, the final image, and an end that always
// runs. The callback and silent loops step it to the end on the caller's
// thread; the grab dialog steps it once per timer tick, answering each frame
// for the operator.
#pragma once

#include "tg/acquisition/grab_frames.hpp"
#include "tg/acquisition/grab_start.hpp"

namespace tg::acquisition {

// Who answers the preview frames.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // QORVISCAN_CALLBACK_CAPTURE, QORVISCAN_CALLBACK_ABORT or anything else to go on.
  virtual int OnFrame(const FrameReport& frame) = 0;
  // The final image after a successful capture.
  virtual void OnFinalImage(const FrameReport& frame) = 0;
};

enum class GrabStage {
  Start,       // acquisition start
  Preview,     // one preview frame per step
  FinalImage,  // the final image
  End,         // the acquisition ends (always)
  Done
};

struct GrabRun {
  FrameListener* listener = nullptr;  // none: only the decision captures
  bool parallelCapture = false;       // the driver captures the next frame during the analysis
  bool pauseAfterStart = false;
  GrabStage stage = GrabStage::Start;
  int result = QORVISCAN_OK;
};

// Runs the current stage and moves to the next.
void GrabRun_Step(LibraryState& lib, GrabRun& run);

// The callback loop (listener may be null) and the silent loop, from the
// acquisition start to its end; the grab must have been prepared.
int RunCallbackGrab(LibraryState& lib, FrameListener* listener);
int RunSilentGrab(LibraryState& lib);

// Whole grabs as the exports run them: checks, preparation, the loop, the
// context's flags and the channel's close. QORVISCAN_INVALID_ARGUMENT for a
// missing context, image or parameter block, for a grab started from inside a grab's callback, and
// for a supervised grab that nothing could end (no callback, or silent).
int Grab_WithCallback(LibraryState& lib, const GrabRequest& request, GrabCallback callback);
int Grab_Silent(LibraryState& lib, const GrabRequest& request);

// A grab in the modal grab dialog (lib.dialog); without a dialog it cannot
// start (kNoDialogStatus, after the preparation, with the context's image
// not valid and the channel closed). Checks as Grab_WithCallback.
int Grab_InDialog(LibraryState& lib, const GrabRequest& request, const GrabDialogPlacement& placement);

// QORVISCAN_GrabFingerprint: the silent loop in QORVISCAN_MODE_SILENT, else
// the dialog.
int Grab_Fingerprint(LibraryState& lib, const GrabRequest& request, const GrabDialogPlacement& placement);

// QORVISCAN_GrabFingerprintSimple: the dialog, centred, without parent, for
// appName (null: "current application"; cut to fit its 300-byte buffer),
// with the simple grab's timing; *quality100 (may be null) := the quality
// x 100, truncated.
int Grab_Simple(LibraryState& lib, GrabRequest request, const char* appName, int* quality100);

// The end of every grab: the context's image is valid and from the scanner
// on success, not valid on failure; the channel is closed. Returns result.
int FinishGrab(LibraryState& lib, int result);

}  // namespace tg::acquisition
