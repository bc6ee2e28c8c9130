// Twelve-bit enhancement of full frames of link families 3, 4 and 8: the
// frame is expanded to twelve bits and flat-fielded between the light and
// the dark background, its shading is evened out block by block, a finger
// mask is found, the ridges are smoothed and sharpened (or, for low-contrast
// prints, their widths balanced by a ridge-adaptive morphology), dark
// background is lifted, and a tone curve maps the result back to 8 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tg/legacy/steps_state.hpp"

namespace tg::legacy {

// Classification of the twelve-bit histogram.
struct ToneClass {
  bool valid = false;
  bool finger = false;
  bool narrow = false;  // finger histogram with a spread below 80
  int spread = 0;
  int black = 20, knee = 70, white = 120;
};

// The chain needs shading blocks of at least 4 pixels: frames of fewer than
// 160 rows keep the eight-bit path.
bool Enhance_Applies(int width, int height);

// The whole chain, in place on the eight-bit frame (height rows of width).
// False when the frame was left as it was.
bool Enhance_Frame(ImageStepsState& st, uint8_t* frame, int width, int height, bool classC);

// Expansion to twelve bits with the flat field; also evens the shading and
// finds the mask. *valley receives the valley level p.
void Enhance_Expand(ImageStepsState& st, const uint8_t* frame, int width, int height, int highLevel, int* valley);

// Blocks of side n: the twelve-bit gradient contrast 0..255.
int Enhance_BlockContrast(const int16_t* image, int width, int height, int cx, int cy, int n);

void Enhance_EvenShading(EnhanceWork& work, int width, int height, int* valley);
bool Enhance_FindMask(const uint8_t* contrast, int width, int height, int threshold, FingerMask& mask);
// Rows [1, 2, 1] / 4, then the column sharpening (4v - above - below) / 2;
// rowsToo false runs the sharpening alone.
void Enhance_SmoothSharpen(int16_t* image, int width, int height, bool rowsToo = true);
bool Enhance_LiftDarkBackground(ImageStepsState& st, int width, int height, int valley);

ToneClass Enhance_Classify(const uint32_t hist[256], int darkMean);
void Enhance_ToneCurve(const ToneClass& tc, bool classC, int whiteMargin, std::array<uint8_t, 4096>& curve);

}  // namespace tg::legacy
