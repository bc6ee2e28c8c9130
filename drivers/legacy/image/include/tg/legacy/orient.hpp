// The image steps of legacy scanners before the distortion correction: the
// raw frame is turned upright, its four read-out phases are equalised and,
// while background compensation is on, the stored empty-platen background
// is removed and a contrast table stretches the finger between a black and
// a white point that adapt from frame to frame (or, for full frames of
// families 3, 4 and 8, the twelve-bit enhancement runs instead).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/legacy/steps_state.hpp"

namespace tg::legacy {

// Whether raw frames arrive as W lines of H bytes (turned a quarter by the
// orientation) rather than H lines of W.
bool Image_RawTransposed(const ScannerImageInfo& info);

// Width and height of an oriented frame of a kind (0 x 0 for an unknown kind).
void Image_FrameSize(const ScannerImageInfo& info, int kind, int* width, int* height);

// Orientation of a raw frame into out (H rows of W for its kind), then the
// image steps while compensation is on. Returns 0, or kOrientShortFrame when
// raw holds fewer bytes than the frame kind needs or out is too small.
inline constexpr int kOrientShortFrame = 2;
struct StepOptions {
  bool rollMode = false;
  bool rolledTransfer = false;
  bool lastImage1000 = false;  // the last image again, at 1000 ppi
};
int Image_Orient(ImageStepsState& st, const uint8_t* raw, size_t rawSize, uint8_t* out, size_t outSize, int kind,
                 PhaseRecord* phase, const StepOptions& options = {});

// The image steps of one oriented frame (width x height).
void Image_Steps(ImageStepsState& st, uint8_t* frame, int kind, int width, int height, PhaseRecord* phase,
                 const StepOptions& options = {});

// Equalises the four read-out phases of a full frame against the running
// record; false when neither measuring window sees an imbalance.
bool Image_EqualisePhases(uint8_t* frame, int width, int height, PhaseRecord& record);

// The stretch table of element types 4 and 7.
uint8_t Orient_StretchLevel(int v);

}  // namespace tg::legacy
