// The start and the end of a grab: preparation from the caller's arguments,
// the start of the scanner's acquisition, and the end that switches
// everything it started off again. The loops (grab_loop.hpp) and the grab
// dialog drive them around the frames (grab_frames.hpp).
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

// Stores the grab's arguments, resets the context and opens the channel
// (its status). The request must have been checked (context, image, params).
int PrepareGrab(LibraryState& lib, const GrabRequest& request);

// Reads the frame size and model, lights the status LEDs, starts rolled
// capture, sets the switches, applies the background rule, draws the
// challenge, sets the preview decimation and captures the first frame.
int BeginAcquisition(LibraryState& lib);

// Switches everything the acquisition started off again; always runs.
int EndAcquisition(LibraryState& lib);

}  // namespace tg::acquisition
