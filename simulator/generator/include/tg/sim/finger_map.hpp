// Where the fingers of a scene lie in an image, for tests that judge what
// was made of the image: which fingers a cut of it holds, and how far apart
// neighbouring prints lie.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::sim {

inline constexpr uint8_t kNoFinger = 255;

struct FingerMap {
  int width = 0, height = 0;
  int count = 0;              // fingers; -1 when the map could not be had
  std::vector<uint8_t> map;   // width x height, top row first: k on finger k's print, kNoFinger elsewhere
  std::vector<int64_t> size;  // pixels of each finger's print
};

// A map of count fingers over a width x height image, with their sizes.
FingerMap FingerMap_Make(std::vector<uint8_t> map, int width, int height, int count);

// The pixels of each finger's print inside the rectangle at (left, top),
// width x height.
std::vector<int64_t> FingerMap_Inside(const FingerMap& fingers, int left, int top, int width, int height);

// The gap (mm) between the prints of fingers a and b on an image of ppi: the
// shortest distance between their pixels less one pixel, 0 when they touch
// or overlap; negative when either has no pixel.
double FingerMap_Gap(const FingerMap& fingers, double ppi, int a, int b);

// Where a cut (width x height pixels, tightly packed) was taken from a whole
// image (both top row first): its top-left corner. False when no place of
// the whole image holds it.
bool Cut_Locate(const uint8_t* whole, int wholeWidth, int wholeHeight, const uint8_t* cut, int width, int height,
                int& left, int& top);

}  // namespace tg::sim
