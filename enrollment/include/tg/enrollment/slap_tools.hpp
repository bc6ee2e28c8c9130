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

// The fingers a frame of a slap shows: a box for every finger found alone,
// left to right, with the finger of the position it is (0 the leftmost of
// the position's fingers as the frame shows them), or -1 when that is not
// known and the box is placed by the column of the frame it lies in; and
// the fingers lying in prints found side by side that could not be taken
// apart, which have no box: they count as not found.
struct HandFingers {
  int count = 0;
  std::array<FingerBox, kMaxFingerBoxes> boxes{};
  std::array<int, kMaxFingerBoxes> fingers{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int joined = 0;
};

// The fingers a capture of a PlatenIndex holds: 2 for both thumbs, 4 for
// either four, 1 for any other position.
int SlapFingerCount(int position);

// The finger (0 to fingers - 1, left to right) that box i of n boxes taken
// from a hand of a frame width pixels wide holds: the one the hand knows it
// is, else the i-th when there are as many boxes as fingers, else the
// finger whose column of the frame holds the box's centre.
int HandFingers_Place(const HandFingers& hand, int i, int n, int fingers, int width);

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
  // The fingers of the hand a slap of a PlatenIndex holds (segmented as
  // SegmentFingers does). These tools take each box found for one finger:
  // the fingers are known when the boxes are as many as the position's.
  virtual HandFingers FindHand(const uint8_t* pixels, int width, int height, int dpi, bool preview, int position);
  // Whitens the background of a frame in place.
  virtual void CleanBackground(uint8_t* pixels, int width, int height) = 0;
  // The feedback on the fingers found on a width x height frame (a contrast
  // for each box alongside) for the capture of a PlatenIndex.
  virtual SlapFeedback ComposeSlapFeedback(const HandFingers& hand, const int* contrasts, int width, int height,
                                           int position) = 0;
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
