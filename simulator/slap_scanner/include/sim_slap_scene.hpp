// What a test reads of the simulated slap scanner's slap scene: where its
// fingers lie in the full frame, and which of them a cut of a whole image
// holds. Header only, over the SimSlap_* controls.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim_slap.h"

namespace tg::sim::slap {

inline constexpr int kSceneWidth = 1600, kSceneHeight = 1500;
inline constexpr uint8_t kNoSceneFinger = 255;

struct SceneFingers {
  int count = 0;              // -1 when the map could not be read
  std::vector<uint8_t> map;   // kSceneWidth x kSceneHeight, top row first: k on finger k's print
  std::vector<int64_t> size;  // pixels of each finger's print
};

// The fingers of the slap scene as the device is set now.
inline SceneFingers SceneFingers_Read() {
  SceneFingers s;
  s.map.assign(size_t(kSceneWidth) * size_t(kSceneHeight), kNoSceneFinger);
  s.count = SimSlap_ReadFingerMap(s.map.data(), s.map.size());
  s.size.assign(size_t(s.count > 0 ? s.count : 0), 0);
  for (uint8_t k : s.map)
    if (k < s.size.size()) ++s.size[k];
  return s;
}

// The pixels of each finger's print inside the rectangle of the full frame
// at (left, top), width x height.
inline std::vector<int64_t> SceneFingers_Inside(const SceneFingers& s, int left, int top, int width, int height) {
  std::vector<int64_t> inside(s.size.size(), 0);
  for (int y = top; y < top + height; ++y) {
    if (y < 0 || y >= kSceneHeight) continue;
    for (int x = left; x < left + width; ++x) {
      if (x < 0 || x >= kSceneWidth) continue;
      const uint8_t k = s.map[size_t(y) * size_t(kSceneWidth) + size_t(x)];
      if (k < inside.size()) ++inside[k];
    }
  }
  return inside;
}

// Where a cut (width x height pixels, tightly packed) was taken from a whole
// image (both top row first): its top-left corner. False when no place of
// the whole image holds it.
inline bool Cut_Locate(const uint8_t* whole, int wholeWidth, int wholeHeight, const uint8_t* cut, int width, int height,
                       int& left, int& top) {
  if (!whole || !cut || width <= 0 || height <= 0 || width > wholeWidth || height > wholeHeight) return false;
  const size_t w = size_t(width);
  const int middle = height / 2;
  for (int t = 0; t + height <= wholeHeight; ++t) {
    for (int l = 0; l + width <= wholeWidth; ++l) {
      const uint8_t* at = whole + size_t(t) * size_t(wholeWidth) + size_t(l);
      const uint8_t* row = at + size_t(middle) * size_t(wholeWidth);
      // Most places differ at the first pixel already.
      if (row[0] != cut[size_t(middle) * w] || std::memcmp(row, cut + size_t(middle) * w, w) != 0) continue;
      bool same = true;
      for (int r = 0; r < height && same; ++r)
        same = std::memcmp(at + size_t(r) * size_t(wholeWidth), cut + size_t(r) * w, w) == 0;
      if (same) {
        left = l;
        top = t;
        return true;
      }
    }
  }
  return false;
}

}  // namespace tg::sim::slap
