// Slap segmentation of the enrolment library: the finger finder (analysis/finder)
// and background cleaning behind a context that each owner holds (every
// image-loader device, and the live-frame router), so owners share no
// labelling memory. The block maps and the crop buffer belong to the owner.
//
// A context is not reentrant: one call at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tg/finder/finger_box.hpp"
#include "tg/finder/finger_finder.hpp"

namespace tg::enrollment {

using finder::FingerBox;

// The owners' block maps hold this many blocks; larger images are refused.
inline constexpr int64_t kSegmentMapBlocks = 37600;
// The owners' crop buffer: a 900 x 900 finger.
inline constexpr int64_t kSegmentCropBytes = 810000;

// The preview flag of a search, which decides which aligned part of a
// creased finger is kept: in preview mode (live frames) the lower one, as the
// image tools keep it; otherwise (captured slaps) the upper one.
inline constexpr int kPreviewMode = 1;
inline constexpr int kCaptureMode = 0;

struct Corner {
  int x = 0;
  int y = 0;
  friend bool operator==(const Corner&, const Corner&) = default;
};
using BoxCorners = std::array<Corner, 4>;

class SlapSegmentation {
 public:
  // Null when memory runs out.
  static std::unique_ptr<SlapSegmentation> New();

  // The block maps of an image (top row first): nbx = (width - 24) / 8 and
  // nby = (height - 24) / 8 blocks of energy and mean grey. False, with
  // nbx = nby = 0 and the maps untouched, when the grid has no block or more
  // than kSegmentMapBlocks.
  static bool BlockMap(const uint8_t* image, int width, int height, uint8_t* energy, int& nbx, int& nby, uint8_t* mean);

  // Up to four finger boxes (pixels, sorted by centre column) on the maps of
  // an image taken at ppi. previewFlag: kPreviewMode or kCaptureMode
  // (any value but kCaptureMode counts as preview mode).
  void SegmentFingers(const uint8_t* energy, const uint8_t* mean, int nbx, int nby, int ppi, int previewFlag,
                      int& count, std::array<FingerBox, finder::kMaxFingers>& boxes);

  // Whitens the background of the image around the finger on its maps.
  static void CleanBackground(uint8_t* image, int width, int height, const uint8_t* energy, int nbx, int nby,
                              const uint8_t* mean);

 private:
  explicit SlapSegmentation(std::unique_ptr<finder::FingerFinder> finder) : finder_(std::move(finder)) {}
  std::unique_ptr<finder::FingerFinder> finder_;
};

// Cuts a box out of the image into out (capacity bytes): crop width x height
// pixels, tightly packed, fitted into the image and the capacity.
void Segment_Crop(const uint8_t* image, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                  int& cropWidth, int& cropHeight);

// The corners of a box turned by its angle (the preview's finger outline),
// from the half axes cut to whole pixels: (-minor, -major), (-minor, +major),
// (+minor, +major), (+minor, -major) turned and moved to the centre.
BoxCorners Segment_Corners(const FingerBox& box);

}  // namespace tg::enrollment
