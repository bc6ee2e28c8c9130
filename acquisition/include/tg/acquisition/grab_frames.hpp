// The frames of a grab: one preview frame with its presence, quality and
// capture decision, and the final full-resolution image, between the start
// and the end of the acquisition (grab_start.hpp).
#pragma once

#include <cstdint>

#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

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

// One preview frame into the grab context, with its decision.
// QORVISCAN_CAPTURE_FAILED when the scanner fails to deliver it.
int AcquirePreviewFrame(LibraryState& lib, FrameReport& frame);

// The final image at full resolution into the grab context, analysed; its
// quality goes through qualityOut. QORVISCAN_CAPTURE_FAILED on a scanner
// failure, QORVISCAN_LATENT_REFUSED when the latent gate refuses it.
int AcquireFinalImage(LibraryState& lib, FrameReport& frame);

// Shows the frame's status colour on the indication LEDs when it changed.
void UpdateStatusColour(LibraryState& lib, const FrameReport& frame);

}  // namespace tg::acquisition
