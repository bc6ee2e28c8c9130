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
#include <vector>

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

// The fingers of a hand placed side by side on a slap: a box for every
// finger found alone, left to right, and the fingers lying in prints that
// stay joined (side by side, too close to be taken apart), which have no box.
struct HandReading {
  int count = 0;
  std::array<FingerBox, finder::kMaxFingers> boxes{};
  // The finger of the hand each box holds (0 the leftmost) when the boxes
  // and the joined prints account for every finger of the hand; else -1.
  std::array<int, finder::kMaxFingers> fingers{-1, -1, -1, -1};
  int joined = 0;
};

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

  // The fingers of a hand of `fingers` fingers side by side, each about
  // fingerMm wide, on the maps of its image (top row first) taken at ppi,
  // searched as SegmentFingers does. With every finger found at once, or no
  // prints joined, the boxes are the finder's. When it finds fewer, prints
  // it joined (a blob at least a finger and a half wide) are cut apart along
  // the straight line of least ridge energy between them, when that line
  // runs along a valley and leaves most of a finger's width on either side,
  // and the fingers are looked for again; prints that stay joined count as
  // the fingers their width holds, not found. The cuts are made in energy.
  // The first search that cuts prints takes memory for the energy of their
  // pixels, which the context keeps.
  void SegmentHand(const uint8_t* image, int width, int height, uint8_t* energy, const uint8_t* mean, int nbx, int nby,
                   int ppi, int previewFlag, int fingers, double fingerMm, HandReading& hand);

  // Whitens the background of the image around the finger on its maps.
  static void CleanBackground(uint8_t* image, int width, int height, const uint8_t* energy, int nbx, int nby,
                              const uint8_t* mean);

 private:
  explicit SlapSegmentation(std::unique_ptr<finder::FingerFinder> finder) : finder_(std::move(finder)) {}
  std::unique_ptr<finder::FingerFinder> finder_;
  std::vector<uint32_t> rowEnergy_;  // the ridge energy of joined prints, summed along rows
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
