// The Gabor filter bank of the ridge enhancement: 2 variants x 4 frequency
// classes x 16 orientation slots of integer tap lists whose offsets are
// precomputed for one image width, and the choice of a block's filter.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_constants.hpp"

namespace tg::analysis {

struct GaborFilter {
  float frequency = 0.0f;    // cycles per pixel
  float sigmaAcross = 0.0f;  // Gaussian widths, pixels
  float sigmaAlong = 0.0f;
  int size = 0;  // kernel side
  int tapCount = 0;
  int32_t weightSum = 0;
  // Tap t reads the pixel at centre + offset[t] (dy x width + dx), weight[t].
  // Weights are at most filterWeightScale in size (1500), so 16 bits hold them
  // and the filter loop multiplies 16-bit lanes.
  int32_t offset[kMaxGaborTaps];
  int16_t weight[kMaxGaborTaps];
  // The same taps as kernel rows: row i holds the weights of dy = rowFirst + i
  // at dx = colFirst .. colFirst + rowTaps - 1, 0 where no tap lies; rowTaps
  // is the span of the taps' dx rounded up to a multiple of kGaborRowGroup.
  // The filter loop runs along these rows over consecutive pixels.
  int rowFirst = 0;
  int rowCount = 0;
  int colFirst = 0;
  int rowTaps = kGaborRowGroup;
  alignas(16) int16_t rows[kMaxGaborRows][kGaborRowStride];
};

struct GaborBank {
  int width = 0;  // image width the offsets are for; 0: not built yet
  GaborFilter filters[kGaborVariants][kGaborClasses][kGaborSlots];
};

// One even and one odd Gabor kernel of size x size samples, row-major
// (sample [i * size + j] for row i and column j): with h = (size - 1) / 2 and
// a = (directionIndex - 1) pi / directions,
//   along = (j - h) cos a - (i - h) sin a,  across = (j - h) sin a + (i - h) cos a,
//   g = exp(-(along^2 / sigmaAlong^2 + across^2 / sigmaAcross^2) / 2),
//   even = g cos(2 pi f across), odd = g sin(-2 pi f across).
// Either output may be null. size must be 1..kMaxGaborKernelSize.
void Img_GaborKernel(int size, float sigmaAcross, float sigmaAlong, float frequency, int directionIndex, int directions,
                     float* even, float* odd);

// Builds all 128 filters for images of the given width. When
// filterLowestFrequency is 0 the bank's defaults are first written into
// params (the filter-bank fields, offsets 76-123). The bank reads
// a kernel with its row index i along image columns (dx = i - h) and its
// column index j along stored rows (dy = j - h): then the cosine of slot m
// runs across the ridge direction m pi / 16 of the orientation codes, with
// the angle measured from +x towards increasing stored row.
void Img_BuildGaborBank(GaborBank& bank, AnalysisParams& params, int width);

// The orientation slot of an orientation code: the slot m whose ridge
// direction m pi / 16 is nearest to the code's.
int Gabor_Slot(uint8_t orientationCode);

// The frequency class of a ridge byte: (ridge + 32) >> 6, at most 3.
int Gabor_Class(uint8_t ridge);

// The variant of a block: short when quality x consistency / 255 exceeds 20.
int Gabor_Variant(uint8_t quality, uint8_t consistency);

}  // namespace tg::analysis
