/*
 * Stands in for SlapTools with scripted answers. Each measuring call adds one text line describing
 * its request to the optional log, then answers from the FakeSlapToolsScript it was built with, so
 * a test can check both what the code under test asked and how it reacted to the answer. FindHand
 * runs the base class first and then overrides its places and joined count from the script.
 * CropFinger passes straight to CropUpright. Box and Pattern build upright finger boxes and
 * repeatable test images.
 */
#include "fake_slap_tools.hpp"

#include <algorithm>

namespace tg::enrollment::test {

void FakeSlapTools::Note(const std::string& line) {
  // The log is optional: with a null log every call still answers from the script.
  if (log_) log_->push_back(line);
}

int FakeSlapTools::MeasureContrast(const uint8_t*, int width, int height) {
  Note("contrast " + std::to_string(width) + "x" + std::to_string(height));
  return script_.contrast;
}

int FakeSlapTools::EvaluateNfiq(const uint8_t*, int width, int height, int* score) {
  Note("nfiq " + std::to_string(width) + "x" + std::to_string(height));
  // The score is written only when the scripted status is 0, so a test of a failing status sees
  // the caller's score left untouched.
  if (script_.nfiqStatus == 0) *score = script_.nfiq;
  return script_.nfiqStatus;
}

int FakeSlapTools::SegmentFingers(const uint8_t*, int width, int height, int dpi, bool preview, FingerBox* boxes) {
  Note("segment " + std::to_string(width) + "x" + std::to_string(height) + " dpi " + std::to_string(dpi) +
       (preview ? " preview" : ""));
  // At most kMaxFingerBoxes boxes are copied, so a script with more boxes is cut short rather than
  // overrunning the caller's buffer; the count returned is the number copied.
  const int n = std::min<int>(int(script_.boxes.size()), kMaxFingerBoxes);
  std::copy_n(script_.boxes.begin(), n, boxes);
  return n;
}

HandFingers FakeSlapTools::FindHand(const uint8_t* pixels, int width, int height, int dpi, bool preview, int position) {
  HandFingers hand = SlapTools::FindHand(pixels, width, height, dpi, preview, position);
  // With places scripted, every finger entry is reset to -1 before the places are copied in order,
  // and places past the hand's size are dropped; e.g. places {0, 3} on four entries give {0, 3,
  // -1, -1}.
  if (!script_.places.empty()) {
    std::fill(hand.fingers.begin(), hand.fingers.end(), -1);
    std::copy_n(script_.places.begin(), std::min<size_t>(script_.places.size(), hand.fingers.size()),
                hand.fingers.begin());
  }
  // joined always replaces what the base class found, even when no places are scripted.
  hand.joined = script_.joined;
  return hand;
}

int FakeSlapTools::CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out,
                              int64_t capacity, int* cutWidth, int* cutHeight) {
  Note("crop " + std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.width) + "x" +
       std::to_string(box.height));
  return CropUpright(pixels, width, height, box, out, capacity, cutWidth, cutHeight);
}

SegmentCorners FakeSlapTools::BoxCorners(const FingerBox& box) {
  // A FingerBox holds its centre, so the left and top edges are the centre less half the size;
  // e.g. Box(300, 400, 200, 300) gives l = 200, t = 250.
  const int l = box.x - box.width / 2, t = box.y - box.height / 2;
  // Corners run top-left, bottom-left, bottom-right, top-right; for that box x = {200, 200, 400,
  // 400} and y = {250, 550, 550, 250}.
  return SegmentCorners{{l, l, l + box.width, l + box.width}, {t, t + box.height, t + box.height, t}};
}

void FakeSlapTools::CleanBackground(uint8_t* pixels, int width, int height) {
  Note("clean " + std::to_string(width) + "x" + std::to_string(height));
  // Marks the frame so a test sees the cleaned pixels were stored.
  if (width > 0 && height > 0) pixels[0] = 0xEE;
}

SlapFeedback FakeSlapTools::ComposeSlapFeedback(const HandFingers& hand, const int* contrasts, int width, int height,
                                                int position) {
  // The whole request goes into one log line so a test can compare it as one string; contrasts
  // must hold at least hand.count entries.
  std::string line =
      "feedback " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(position) + ":";
  const FingerBox* boxes = hand.boxes.data();
  for (int i = 0; i < hand.count; ++i) {
    line += " (" + std::to_string(boxes[i].x) + "," + std::to_string(boxes[i].y) + " " +
            std::to_string(boxes[i].width) + "x" + std::to_string(boxes[i].height) + " grey " +
            std::to_string(boxes[i].meanGrey) + " contrast " + std::to_string(contrasts[i]) + ")";
  }
  // joined is logged only when nonzero, which is what the router test looks for with " joined ".
  if (hand.joined) line += " joined " + std::to_string(hand.joined);
  Note(line);
  return script_.feedback;
}

FingerBox Box(int x, int y, int width, int height) {
  FingerBox b;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  // An angle near pi/2, with the major axis along the height, is what makes this an upright box.
  b.angle = 1.5708f;
  b.major = float(height);
  b.minor = float(width);
  return b;
}

std::vector<uint8_t> Pattern(int width, int height, int seed) {
  std::vector<uint8_t> image(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    // Each pixel is the low byte of x * 7 + y * 13 + seed; e.g. (2, 1) with seed 0 is 27. A
    // different seed shifts every pixel, so two patterns never match byte for byte.
    for (int x = 0; x < width; ++x)
      image[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x * 7 + y * 13 + seed) & 0xFF);
  }
  return image;
}

}  // namespace tg::enrollment::test
