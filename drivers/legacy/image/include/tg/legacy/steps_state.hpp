// The state of the image steps a legacy scanner's frame passes before the
// distortion correction: what they know of the scanner, the background
// model, the contrast tables, the phase record and the work buffers of the
// twelve-bit enhancement. One per driver; the orientation, the background
// steps and the enhancement all work on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::legacy {

// Frame kinds: 1 full (W x H), 2 preview size, 3 full height with the
// preview width, 4 half the preview size in both directions.
enum FrameKind : int { kFrameFull = 1, kFramePreview = 2, kFrameFullHeight = 3, kFrameQuarter = 4 };

// What the image steps need to know of the scanner.
struct ScannerImageInfo {
  int elementType = 0;
  int family = 0;  // link family
  int protocolVariant = 0;
  int sensorWidth = 0;   // W
  int sensorHeight = 0;  // H
  int previewWidth = 0;
  int previewHeight = 0;
  bool type11Flag = false;  // element type 11: flag read from the scanner at channel open
};

// Scanner classes: A = link families 3, 4 and 8 (the twelve-bit path);
// B = element types 11, 14, 19, 20; C = element type 20.
struct ScannerClasses {
  bool a = false;
  bool b = false;
  bool c = false;
};
inline ScannerClasses Image_Classes(const ScannerImageInfo& info) {
  ScannerClasses c;
  c.a = info.family == 3 || info.family == 4 || info.family == 8;
  const int e = info.elementType;
  c.b = e == 11 || e == 14 || e == 19 || e == 20;
  c.c = e == 20;
  return c;
}

// Running sums of the four phase means and their frame count.
struct PhaseRecord {
  float sums[4] = {};
  int count = 0;
};

inline constexpr int kMaskRows = 3000;

struct FingerMask {
  int width = 0, height = 0;
  std::vector<int> left, right;  // per row; empty rows: left = width - 1, right = 0
  int first = 0, last = -1;
  bool valid = false;
  bool Inside(int x, int y) const {
    return y >= 0 && y < height && size_t(y) < left.size() && left[size_t(y)] <= x && x <= right[size_t(y)];
  }
};

struct RidgeSample {
  int x = 0, y = 0;
  int mean = 0, minimum = 0, maximum = 0;  // twelve-bit units
  int ratio = 0;                           // ridge / valley width x 1000
};

// Work buffers of the chain; reused per frame, owned by the driver.
struct EnhanceWork {
  std::vector<int16_t> image;  // twelve-bit, W x H
  std::vector<uint8_t> levelMap, contrastMap;
  std::vector<uint8_t> levelFull, contrastFull;
  std::vector<int16_t> copy, opening, closing, scratch;
  FingerMask mask;
  std::vector<RidgeSample> samples;
  int gridStep = 0, gridCols = 0, gridRows = 0;
  std::vector<uint16_t> gridMean, gridMax, gridRatio;
  std::array<uint8_t, 4096> tone{};
};

// The whole state of the image steps; one per driver.
struct ImageStepsState {
  ScannerImageInfo scanner;
  bool compensationOn = false;
  bool backgroundTaken = false;
  std::vector<uint8_t> lightBackground;  // W x H
  std::vector<uint8_t> darkBackground;   // W x H
  int darkMean = 0;                      // 0 = no dark background
  int backgroundMean = 0;
  int topLevel = 255;
  int whiteEstimate = 0;
  int contrastLevel = 0;
  int whiteLevel = 255;
  int exposureTarget = 190;
  std::array<uint8_t, 256> normalTable{};
  std::array<uint8_t, 256> previewTable{};
  int knee = 0;
  std::vector<uint8_t> cleanImage;  // W x H
  int cleanLevel = 0;               // 0 = none
  EnhanceWork enhance;
};

}  // namespace tg::legacy
