// Measurements on 8-bit frames stored line by line, used by the exposure
// control, the background steps and the presence and contrast maps.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::legacy {

// The largest level L (1..255) reached by at least 2 % of the pixels of the
// frame's central ninth; 1 when there is none.
int Measure_BrightnessLevel(const uint8_t* frame, int lineLength, int lineCount);

// Mean without a 30-pixel border; 0 when nothing is left inside it.
int Measure_InteriorMean(const uint8_t* frame, int lineLength, int lineCount);

// Means of the four read-out phases (top-left, top-right, bottom-left,
// bottom-right of the two-by-two cells) in a 60 x 60 window and their
// imbalance; 128 and 0 when the window has too few bright cells or too wide a
// range. The window is kept inside the frame.
struct QuadMeans {
  int mean[4] = {128, 128, 128, 128};
  int imbalance = 0;
};
QuadMeans Measure_QuadImbalance(const uint8_t* frame, int lineLength, int lineCount, int centreX, int centreY);

// Gradient contrast (0..255) of the square of half size h around (x, y); the
// square and its sampling neighbours must lie inside the frame.
int Measure_BlockContrast(const uint8_t* frame, int lineLength, int x, int y, int halfSize);

// Block contrasts at centres b, 2b, .. (each line of blocks ended by a 0
// byte) and the presence (mean contrast / 10)^2 capped at 255. 0, or 108 for a
// block size below 1.
int Measure_ContrastMap(const uint8_t* frame, int lineLength, int lineCount, int block, std::vector<uint8_t>& map,
                        int* presence);

// Arranges a contrast map computed by the scanner by element type and smooths
// it 3 x 3; returns its number of lines, or -108 for a block size below 1 or
// a map shorter than the sensor size implies.
int Measure_ArrangeContrastMap(int elementType, int sensorWidth, int sensorHeight, int block,
                               std::vector<uint8_t>& map);

// Quartile levels of every fifth pixel, the brightest occupied level left out.
struct Quartiles {
  int q1 = 0;
  int q2 = 0;
  int q3 = 0;
};
Quartiles Measure_LevelQuartiles(const uint8_t* frame, int width, int height);

}  // namespace tg::legacy
