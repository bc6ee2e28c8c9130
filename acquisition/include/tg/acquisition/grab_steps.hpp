// The steps of a grab: preparation from the caller's arguments, the start of
// the scanner's acquisition, one preview frame with its presence, quality and
// capture decision, the final full-resolution image and the end of the
// acquisition. The loops (grab_loop.hpp) and the grab dialog drive them.
#pragma once

#include <cstdint>

#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

struct GrabRequest {
  analysis::FingerWorkContext* context = nullptr;  // image storage of kContextImageCapacity bytes
  int mode = QORVISCAN_MODE_AUTOMATIC;
  uint16_t presenceThreshold = 0;  // percent
  const analysis::AnalysisParams* params = nullptr;
  float* qualityOut = nullptr;  // may be null
  float stableSeconds = 0.0f;
  float timeoutSeconds = 0.0f;
  bool simple = false;  // the simple grab: stability 0.5 s, the time-out as given
};

// One frame as a loop sees it.
struct FrameReport {
  int presence = 0;  // percent
  int quality = 0;   // percent
  int decision = kDecisionGoOn;
  int width = 0;
  int height = 0;
  uint8_t* image = nullptr;  // in the grab context's storage
  bool rollReady = false;
};

// Stores the grab's arguments, resets the context and opens the channel
// (its status). The request must have been checked (context, image, params).
int PrepareGrab(LibraryState& lib, const GrabRequest& request);

// Reads the frame size and model, lights the status LEDs, starts rolled
// capture, sets the switches, applies the background rule, draws the
// challenge, sets the preview decimation and captures the first frame.
int BeginAcquisition(LibraryState& lib);

// One preview frame into the grab context, with its decision.
// QORVISCAN_CAPTURE_FAILED when the scanner fails to deliver it.
int AcquirePreviewFrame(LibraryState& lib, FrameReport& frame);

// The final image at full resolution into the grab context, analysed; its
// quality goes through qualityOut. QORVISCAN_CAPTURE_FAILED on a scanner
// failure, QORVISCAN_LATENT_REFUSED when the latent gate refuses it.
int AcquireFinalImage(LibraryState& lib, FrameReport& frame);

// Switches everything the acquisition started off again; always runs.
int EndAcquisition(LibraryState& lib);

// Shows the frame's status colour on the indication LEDs when it changed.
void UpdateStatusColour(LibraryState& lib, const FrameReport& frame);

}  // namespace tg::acquisition
