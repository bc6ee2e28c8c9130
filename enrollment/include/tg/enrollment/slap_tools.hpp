// SlapTools: what the image loader and the exports ask of the contrast
// analyser and the slap segmentation: a contrast measure, the NFIQ score,
// finger boxes, cuts, corners and background cleaning. Each owner holds one
// (with its own block maps and labelling buffers) and uses it from one
// thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tg/enrollment/image_store.hpp"
#include "tg/finder/finger_box.hpp"

namespace tg::enrollment {

using finder::FingerBox;

// At most this many boxes come back from SegmentFingers.
constexpr int kMaxFingerBoxes = 10;

// The live feedback on the fingers of a frame: a FingerVerdict per box, a
// severity (0 none) and the guidance text for the operator.
struct SlapFeedback {
  std::array<int, kMaxFingerBoxes> verdicts{};
  int severity = 0;
  std::string text;
};

class SlapTools {
 public:
  virtual ~SlapTools() = default;
  // The contrast of a finger image, 0-100.
  virtual int MeasureContrast(const uint8_t* pixels, int width, int height) = 0;
  // The NFIQ score of a 500 ppi finger image, 0-100, into *score: 0, or the
  // status (as qorvi.h numbers them) of a rating that failed, with *score
  // untouched.
  virtual int EvaluateNfiq(const uint8_t* pixels, int width, int height, int* score) = 0;
  // The fingers of a frame at the given resolution, sorted by centre
  // column; preview picks the part of a creased finger that stays. Returns
  // their number (0 to kMaxFingerBoxes) written to boxes.
  virtual int SegmentFingers(const uint8_t* pixels, int width, int height, int dpi, bool preview, FingerBox* boxes) = 0;
  // Cuts the box out of the image into out (capacity bytes); the cut's size
  // in cutWidth and cutHeight. 0, or -1 when nothing could be cut.
  virtual int CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out,
                         int64_t capacity, int* cutWidth, int* cutHeight) = 0;
  // The rotated corners of a box in the image's pixels.
  virtual SegmentCorners BoxCorners(const FingerBox& box) = 0;
  // Whitens the background of a frame in place.
  virtual void CleanBackground(uint8_t* pixels, int width, int height) = 0;
  // The feedback on count boxes of a width x height frame (their contrasts
  // alongside) for the capture of a PlatenIndex.
  virtual SlapFeedback ComposeSlapFeedback(const FingerBox* boxes, const int* contrasts, int count, int width,
                                           int height, int position) = 0;
};

// A new set of tools for an owner: the maker set with SetSlapToolsMaker, or
// the inert tools, which find no finger, measure 0, cut the box upright and
// give no feedback. Throws std::bad_alloc when the maker makes none (its
// memory ran out).
std::unique_ptr<SlapTools> MakeSlapTools();
// Null restores the inert tools.
void SetSlapToolsMaker(std::function<std::unique_ptr<SlapTools>()> maker);

// The upright cut of a box (centre, width, height) clipped to the image and
// to capacity bytes: the rows of the box that fit. -1 when nothing is left.
int CropUpright(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                int* cutWidth, int* cutHeight);

}  // namespace tg::enrollment
