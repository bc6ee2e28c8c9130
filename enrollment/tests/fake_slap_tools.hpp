// Scripted contrast and segmentation tools: fixed measures, a chosen list
// of finger boxes, the upright cut, and a log of what was asked.
#pragma once

#include <string>
#include <vector>

#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment::test {

struct FakeSlapToolsScript {
  int contrast = 0;
  int nfiq = 0;
  int nfiqStatus = 0;            // what EvaluateNfiq answers; the score is given only with 0
  std::vector<FingerBox> boxes;  // what SegmentFingers finds
  // What FindHand adds to them, when not empty: the place of each box in
  // the hand, and the fingers in joined prints.
  std::vector<int> places;
  int joined = 0;
  SlapFeedback feedback;  // what ComposeSlapFeedback gives
};

inline FakeSlapToolsScript Script(int contrast, int nfiq, std::vector<FingerBox> boxes = {}) {
  FakeSlapToolsScript s;
  s.contrast = contrast;
  s.nfiq = nfiq;
  s.boxes = std::move(boxes);
  return s;
}

class FakeSlapTools final : public SlapTools {
 public:
  explicit FakeSlapTools(FakeSlapToolsScript script, std::vector<std::string>* log = nullptr)
      : script_(std::move(script)), log_(log) {}
  int MeasureContrast(const uint8_t* pixels, int width, int height) override;
  int EvaluateNfiq(const uint8_t* pixels, int width, int height, int* score) override;
  int SegmentFingers(const uint8_t* pixels, int width, int height, int dpi, bool preview, FingerBox* boxes) override;
  HandFingers FindHand(const uint8_t* pixels, int width, int height, int dpi, bool preview, int position) override;
  int CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                 int* cutWidth, int* cutHeight) override;
  SegmentCorners BoxCorners(const FingerBox& box) override;
  void CleanBackground(uint8_t* pixels, int width, int height) override;
  SlapFeedback ComposeSlapFeedback(const HandFingers& hand, const int* contrasts, int width, int height,
                                   int position) override;

 private:
  void Note(const std::string& line);
  FakeSlapToolsScript script_;
  std::vector<std::string>* log_;
};

// A box centred at (x, y) of the given size, upright.
FingerBox Box(int x, int y, int width, int height);

// A width x height image whose pixel at (x, y) is (x * 7 + y * 13) & 0xFF.
std::vector<uint8_t> Pattern(int width, int height, int seed = 0);

}  // namespace tg::enrollment::test
