#include "tg/enrollment/slap_feedback.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace tg::enrollment {

namespace {

using namespace feedback_text;

constexpr double kUpright = 1.57;
constexpr double kBadTurn = 0.785;
constexpr double kFairTurn = 0.52;
constexpr int kBadQuality = 20;
constexpr int kFairQuality = 35;
constexpr int kDarkGrey = 100;
constexpr int kLightGrey = 200;

int TurnSeverity(double turn) { return turn > kBadTurn ? 2 : turn > kFairTurn ? 1 : 0; }

// Too close to an edge: the message, or 0.
int EdgeMessage(int width, int height, const FingerBox& b) {
  const int marginX = std::max(0, (width - b.width) / 2), toleranceX = marginX - b.width / 10;
  const int leftGap = b.x - b.width / 2, rightGap = width - b.width / 2 - b.x;
  if (leftGap <= toleranceX && rightGap > marginX) return kNearLeft;
  if (rightGap <= toleranceX && leftGap > marginX) return kNearRight;
  const int marginY = std::max(0, (height - b.height) / 2), toleranceY = marginY - b.height / 10;
  const int lowGap = b.y - b.height / 2, highGap = height - b.height / 2 - b.y;
  if (lowGap <= toleranceY && highGap > marginY) return kNearBottom;
  if (highGap <= toleranceY && lowGap > marginY) return kNearTop;
  return 0;
}

std::string MessageText(int message, const UiText& text) { return message ? text(message) : std::string(); }

// The box around all the fingers of a slap. A slap's fingers are placed as
// one hand: the hand is judged against the frame's edges as a whole, since
// the centring test of a single finger would find every finger away from
// the middle of the frame too close to an edge.
FingerBox HandBox(std::span<const FingerBox> boxes) {
  int left = INT_MAX, right = INT_MIN, low = INT_MAX, high = INT_MIN;
  for (const FingerBox& b : boxes) {
    left = std::min(left, b.x - b.width / 2);
    right = std::max(right, b.x - b.width / 2 + b.width);
    low = std::min(low, b.y - b.height / 2);
    high = std::max(high, b.y - b.height / 2 + b.height);
  }
  FingerBox hand;
  hand.width = right - left;
  hand.height = high - low;
  hand.x = left + hand.width / 2;
  hand.y = low + hand.height / 2;
  return hand;
}

// A finger whose placement is judged by the box `placed` (its own, or its
// hand's), then by its own quality and rotation.
FingerAdvice EvaluateFinger(int width, int height, const FingerBox& placed, const FingerBox& box, int quality) {
  FingerAdvice a;
  if (placed.width != width && placed.height != height) {
    a.message = EdgeMessage(width, height, placed);
    if (a.message) {
      a.verdict = 2;
      return a;
    }
  }
  if (quality <= kFairQuality) {
    a.verdict = quality < kBadQuality ? 2 : 1;
    a.message = box.meanGrey < kDarkGrey ? kTooDark : box.meanGrey > kLightGrey ? kLowContrast : kLowQuality;
    if (a.verdict == 2) return a;
  }
  a.verdict = TurnSeverity(std::fabs(std::fabs(double(box.angle)) - kUpright));
  if (a.verdict) a.message = kRotation;
  return a;
}

// The names of a position's fingers, left to right.
std::vector<int> FingerNames(int position) {
  if (position == kPlatenBothThumbs) return {kLeftThumb, kRightThumb};
  if (position == kPlatenRightFour) return {kIndex, kMedium, kRing, kLittle};
  return {kLittle, kRing, kMedium, kIndex};
}

// The names of the fingers no box holds, left to right: a box holds the
// finger it is known to be, or else the one whose column it lies in.
std::vector<int> AbsentFingers(int width, int position, std::span<const FingerBox> boxes,
                               std::span<const int> fingers) {
  const std::vector<int> names = FingerNames(position);
  const int count = int(names.size());
  const int column = std::max(1, width / count);
  std::vector<bool> present(names.size(), false);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const int known = i < fingers.size() ? fingers[i] : -1;
    present[size_t(std::clamp(known >= 0 ? known : boxes[i].x / column, 0, count - 1))] = true;
  }
  std::vector<int> absent;
  for (size_t c = 0; c < names.size(); ++c)
    if (!present[c]) absent.push_back(names[c]);
  return absent;
}

std::string AbsentText(const std::vector<int>& absent, const UiText& text) {
  if (absent.size() == 1)
    return text(kFinger) + text(absent[0]) + text(kNotFound) + text(absent[0]) + "\n" + text(kPlaceExisting);
  std::string s = text(kSomeAbsent) + text(absent[0]);
  for (size_t i = 1; i + 1 < absent.size(); ++i) s += ", " + text(absent[i]);
  return s + text(kAnd) + text(absent.back()) + "\n" + text(kPlaceExistingMany);
}

void ComposeThumbs(int width, int height, std::span<const FingerBox> boxes, std::span<const int> qualities,
                   const UiText& text, SlapGuidance& f) {
  const ThumbsAdvice t = Feedback_EvaluateThumbs(width, height, boxes, qualities);
  f.verdicts[0] = t.first.verdict;
  f.verdicts[1] = t.second.verdict;
  if (t.tooMany) {
    f.text = text(kWrongHand) + text(kBothThumbs);
    f.severity = 2;
    return;
  }
  if (t.first.message == kThumbMissing || t.second.message == kThumbMissing) {
    // Name the thumb that is seen.
    const int seen = boxes[0].x < width / 2 ? kLeftThumb : kRightThumb;
    f.text = text(kOnly) + text(seen) + text(kOneThumb);
    f.severity = 2;
    return;
  }
  const FingerAdvice& worse = t.first.verdict > t.second.verdict ? t.first : t.second;
  f.severity = worse.verdict;
  f.text = MessageText(worse.message, text);
}

}  // namespace

FingerAdvice Feedback_EvaluateFingerBox(int width, int height, const FingerBox& box, int quality) {
  return EvaluateFinger(width, height, box, box, quality);
}

int Feedback_RotationSeverity(std::span<const FingerBox> boxes) {
  if (boxes.empty()) return 0;
  double sum = 0.0;
  for (const FingerBox& b : boxes) sum += std::fabs(double(b.angle));
  return TurnSeverity(std::fabs(sum / double(boxes.size()) - kUpright));
}

ThumbsAdvice Feedback_EvaluateThumbs(int width, int height, std::span<const FingerBox> boxes,
                                     std::span<const int> qualities) {
  ThumbsAdvice t;
  const FingerAdvice missing{2, kThumbMissing};
  if (boxes.size() == 1) {
    const FingerAdvice seen = Feedback_EvaluateFingerBox(width, height, boxes[0], qualities[0]);
    const bool firstSeen = boxes[0].x < width / 2;
    t.first = firstSeen ? seen : missing;
    t.second = firstSeen ? missing : seen;
  } else if (boxes.size() > 2) {
    t.tooMany = true;
    t.first.verdict = t.second.verdict = 2;
  } else if (boxes.size() == 2) {
    const FingerBox hand = HandBox(boxes);
    t.first = EvaluateFinger(width, height, hand, boxes[0], qualities[0]);
    t.second = EvaluateFinger(width, height, hand, boxes[1], qualities[1]);
  }
  return t;
}

int Feedback_WarningTextId(int code) {
  static constexpr int kIds[] = {0,         kSomeAbsent, kWrongHand, kLowContrast, kTooDark, kLowQuality, kCleanPlaten,
                                 kNearLeft, kNearRight,  kNearTop,   kNearBottom,  kRotation};
  return code >= 0 && code < int(std::size(kIds)) ? kIds[code] : kLowQuality;
}

SlapGuidance Feedback_ComposeSlap(int width, int height, int position, std::span<const FingerBox> boxes,
                                  std::span<const int> qualities, const UiText& text, std::span<const int> fingers,
                                  int joined) {
  SlapGuidance f;
  boxes = boxes.first(std::min<size_t>({boxes.size(), qualities.size(), size_t(kMaxSlapBoxes)}));
  const bool slap = position == kPlatenBothThumbs || position == kPlatenLeftFour || position == kPlatenRightFour;
  if (boxes.empty()) {
    // Prints seen that hold fingers, none of them found alone.
    if (slap && joined > 0) {
      f.text = AbsentText(FingerNames(position), text);
      f.severity = 2;
    }
    return f;
  }
  if (position == kPlatenBothThumbs) {
    ComposeThumbs(width, height, boxes, qualities, text, f);
    return f;
  }
  const bool four = position == kPlatenLeftFour || position == kPlatenRightFour;
  if (four) {
    f.severity = Feedback_RotationSeverity(boxes);
    if (f.severity == 2) std::fill(f.verdicts.begin(), f.verdicts.begin() + long(boxes.size()), 2);
    if (boxes.size() >= size_t(kMaxSlapBoxes)) {
      const bool wrongHand = position == kPlatenRightFour ? boxes[0].y < boxes[3].y : boxes[3].y < boxes[0].y;
      if (wrongHand) {
        f.text = text(kWrongHand) + text(position == kPlatenRightFour ? kRightHand : kLeftHand);
        f.severity = 2;
      }
    } else {
      f.text = AbsentText(AbsentFingers(width, position, boxes, fingers), text);
      f.severity = 2;
    }
  }
  const FingerBox hand = HandBox(boxes);
  for (size_t i = 0; i < boxes.size(); ++i) {
    // The little finger (the first box of a left hand, the last of a right
    // hand) leaves the smallest print: its quality counts double.
    const bool doubled = (position == kPlatenLeftFour && i == 0) || (position == kPlatenRightFour && i == 3);
    const FingerAdvice a =
        EvaluateFinger(width, height, four ? hand : boxes[i], boxes[i], qualities[i] * (doubled ? 2 : 1));
    f.verdicts[i] = a.verdict;
    if (a.verdict > f.severity) {
      f.severity = a.verdict;
      f.text = MessageText(a.message, text);
    }
  }
  return f;
}

}  // namespace tg::enrollment
