// The storage of the ridge preparation stages: the second image, the
// guarded 16-bit image, the Gabor filter bank, the direction tables, the
// per-pixel direction responses, the scratch of the local background and of
// the histogram smoothing, and the block analysis's scratch. All of it is
// sized once for the largest image, so no stage allocates.
//
// A deliverable that prepares images owns one state for as long as it lives
// (the SDK keeps one; the bank in it then survives from image to image and
// is rebuilt only when the image width changes). One preparation at a time
// per state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/directional_responses.hpp"
#include "tg/analysis/enhance_constants.hpp"
#include "tg/analysis/gabor_bank.hpp"
#include "tg/analysis/limits.hpp"

namespace tg::analysis {

// The local median's view of the rows of its window, per image column: the
// grey-level counts, and the band (the pixels themselves, kMedianBandBytes
// per column at most, each row in the slot of its row number mod the
// window's side).
struct MedianColumns {
  uint8_t fine[kMaxImageWidth][kMedianLevels];
  uint8_t band[size_t(kMaxImageWidth) * kMedianBandBytes];
};

struct EnhanceState {
  // Allocates everything (throws std::bad_alloc). The buffers are not
  // cleared: each stage writes what it reads, so the pages of the largest
  // image are only touched by images that large.
  EnhanceState();

  // The second image: the smoothing passes and the local background.
  std::unique_ptr<uint8_t[]> second;
  // The image that the filters and the direction responses read through tap
  // offsets, in 16-bit pixels between two guard bands (kGuardBytes pixels
  // each) made white by every copy.
  std::unique_ptr<int16_t[]> wide;
  // Integral image of the box mean.
  std::unique_ptr<uint32_t[]> integral;
  // Column counts of the local median.
  std::unique_ptr<MedianColumns> medianColumns;
  std::unique_ptr<GaborBank> bank;
  DirectionTables directions{};
  // 16 response bytes per pixel, row-major like the image.
  std::unique_ptr<uint8_t[]> responses;
  // Working values of the responses of one row.
  std::unique_ptr<DirectionRowBuffers> directionRow;
  // New block histograms of the histogram smoothing.
  std::unique_ptr<int32_t[]> histogramScratch;
  // The block analysis of a preparation.
  std::unique_ptr<AnalysisScratch> analysis;
};

// The second image: kMaxImageBytes bytes.
inline uint8_t* Enhance_SecondImage(EnhanceState& state) { return state.second.get(); }

// Copies a width x height image into the 16-bit image and makes both guard
// bands white, so taps up to kGuardRows rows and columns away from any pixel
// of the image read inside the buffer. Returns the copy.
const int16_t* Enhance_WideCopy(EnhanceState& state, const uint8_t* image, int width, int height);

// True when an image of this size fits the state's buffers.
bool Enhance_SizeFits(int width, int height);

}  // namespace tg::analysis
