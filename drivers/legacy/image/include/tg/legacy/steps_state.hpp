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

#include "tg/legacy/scanner_codes.hpp"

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
  bool type11Flag = false;  // kElement872x560: flag read from the scanner at channel open
};

// The classes of scanners the image steps treat alike.
struct ScannerClasses {
  // Link families Ostrin, Ostrin 1000 and Ostrin-PRO: the phase
  // equalisation, the dark background and the twelve-bit enhancement.
  bool ostrinLine = false;
  // Element types 11, 14, 19 and 20, the large sensors (472 to 2048 pixels
  // wide): their own black point.
  bool largeSensor = false;
  // Element type 20: a contrast table with an adaptive knee.
  bool kneeContrast = false;
};
inline ScannerClasses Image_Classes(const ScannerImageInfo& info) {
  ScannerClasses c;
  c.ostrinLine = info.family == kFamilyOstrin || info.family == kFamilyOstrin1000 || info.family == kFamilyOstrinPro;
  const int e = info.elementType;
  c.largeSensor = e == kElement872x560 || e == kElement1188x780 || e == kElement608x720 || e == kElement2048x1328;
  c.kneeContrast = e == kElement2048x1328;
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

// Compensation off while the object lives, then as it was before, also
// when an exception (memory that could not be had) passes.
class CompensationSuspended {
 public:
  explicit CompensationSuspended(ImageStepsState& st) : st_(st), was_(st.compensationOn) { st.compensationOn = false; }
  ~CompensationSuspended() { st_.compensationOn = was_; }
  CompensationSuspended(const CompensationSuspended&) = delete;
  CompensationSuspended& operator=(const CompensationSuspended&) = delete;

 private:
  ImageStepsState& st_;
  bool was_;
};

}  // namespace tg::legacy
