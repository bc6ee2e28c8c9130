// The live guidance of a slap capture: the finger boxes found on a preview
// frame become a verdict per finger, an overall severity and a guidance text
// for the operator, built from the enrolment texts in the current language.
//
// Verdicts and severities: 0 good, 1 acceptable, 2 bad (-1: no finger).
// Boxes are in pixels of a W x H frame; qualities are 0-100. The rules keep
// no state.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>

#include "tg/finder/finger_box.hpp"

namespace tg::enrollment {

using finder::FingerBox;

// Text of an enrolment text id in the current language.
using UiText = std::function<std::string(int id)>;

// Guidance text ids.
namespace feedback_text {
inline constexpr int kIndex = 42, kMedium = 43, kRing = 44, kLittle = 45;
inline constexpr int kLeftThumb = 49, kRightThumb = 50;
inline constexpr int kLeftHand = 51, kRightHand = 52, kBothThumbs = 53;
inline constexpr int kLowContrast = 54, kTooDark = 55, kLowQuality = 56, kCleanPlaten = 57;
inline constexpr int kNearTop = 58, kNearBottom = 59, kNearLeft = 60, kNearRight = 61, kRotation = 62;
inline constexpr int kWrongHand = 63, kOnly = 64, kOneThumb = 65;
inline constexpr int kFinger = 66, kNotFound = 67, kPlaceExisting = 68;
inline constexpr int kSomeAbsent = 69, kAnd = 70, kPlaceExistingMany = 71;
}  // namespace feedback_text

// Positions of the capture (the library's platen numbering).
inline constexpr int kPlatenBothThumbs = 12;
inline constexpr int kPlatenLeftFour = 13;
inline constexpr int kPlatenRightFour = 14;

inline constexpr int kMaxSlapBoxes = 4;

struct FingerAdvice {
  int verdict = 0;
  int message = 0;  // a guidance text id (54-62), 0 for none
};

// One finger: too close to an edge (unless the box spans the frame's width
// and height), then quality with the mean grey choosing the advice, then
// rotation, which replaces the quality verdict.
FingerAdvice Feedback_EvaluateFingerBox(int width, int height, const FingerBox& box, int quality);

// The severity of the hand's mean rotation away from upright (0 boxes: 0).
int Feedback_RotationSeverity(std::span<const FingerBox> boxes);

// Both thumbs: one advice per thumb; a thumb not seen has message
// kThumbMissing and verdict 2; more than two boxes are too many thumbs. Two
// thumbs are placed as one hand: the edge test takes the box around both.
// (So do the four fingers of a slap in Feedback_ComposeSlap.)
inline constexpr int kThumbMissing = 1;
struct ThumbsAdvice {
  bool tooMany = false;
  FingerAdvice first, second;
};
ThumbsAdvice Feedback_EvaluateThumbs(int width, int height, std::span<const FingerBox> boxes,
                                     std::span<const int> qualities);

// The text id of an image warning code (0-11) of the image tools.
int Feedback_WarningTextId(int code);

struct SlapGuidance {
  std::array<int, kMaxSlapBoxes> verdicts{-1, -1, -1, -1};
  int severity = 0;
  std::string text;
};

// The whole guidance of a frame for a capture at position (12 both thumbs,
// 13 left four, 14 right four, others single fingers); at most four boxes
// are taken, qualities has one entry per box. fingers may name the finger of
// the position each box holds (0 the leftmost; -1 or none: the finger of
// the column the box lies in), and joined counts the fingers seen in prints
// that could not be taken apart: a slap whose fingers are all there but none
// alone reads as all of them absent.
SlapGuidance Feedback_ComposeSlap(int width, int height, int position, std::span<const FingerBox> boxes,
                                  std::span<const int> qualities, const UiText& text, std::span<const int> fingers = {},
                                  int joined = 0);

}  // namespace tg::enrollment
