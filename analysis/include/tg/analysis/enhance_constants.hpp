// Fixed values of the ridge preparation: the pixel prefilter, the Gabor
// filter bank and the iterative 16-direction orientation.
#pragma once

#include <cstddef>

#include "tg/analysis/limits.hpp"

namespace tg::analysis {

// ---- prefilter ----
// 3 x 3 smoothing: the nine pixels plus the centre once more, over 10.
inline constexpr int kSmoothDivisor = 10;
// The local background and the contrast stretch cover rows and columns
// kStretchBorder .. size - kStretchFarBorder (inclusive).
inline constexpr int kStretchBorder = 6;
inline constexpr int kStretchFarBorder = 8;
// Box mean of the gradient mode: 12 x 12 pixels from 5 before to 6 after.
inline constexpr int kBoxBefore = 5;
inline constexpr int kBoxAfter = 6;
inline constexpr int kBoxArea = (kBoxBefore + kBoxAfter + 1) * (kBoxBefore + kBoxAfter + 1);
// Local median of the other modes: a 13 x 13 window, the 84th level + 1.
inline constexpr int kMedianRadius = 6;
inline constexpr float kMedianShare = 0.5f;
// The median keeps per-column counts in bytes: at most 255 rows a column.
inline constexpr int kMaxMedianRadius = 127;
inline constexpr int kMedianLevels = 256;
inline constexpr int kMedianBandBytes = 2 * kMaxMedianRadius + 2;  // a column's rows, to a multiple of 16
// Square-root contrast stretch about the background.
inline constexpr int kStretchGain = 9;

// ---- Gabor filter bank ----
inline constexpr int kGaborVariants = 2;  // long (poor blocks), short (good blocks)
inline constexpr int kGaborVariantLong = 0;
inline constexpr int kGaborVariantShort = 1;
inline constexpr int kGaborSlots = 16;
inline constexpr int kGaborClasses = 4;
inline constexpr int kMaxGaborTaps = 900;
// The largest kernel side. The default bank's largest is 25; a side of at
// most 33 keeps every tap list within kMaxGaborTaps and every tap within
// 15 rows and columns of its centre, inside the guard bands below.
inline constexpr int kMaxGaborKernelSize = 33;
// The taps again as kernel rows for the filter loop: at most 31 rows (dy
// within +-15) of 32 weights (dx within +-15, rounded up to whole groups of 8).
inline constexpr int kMaxGaborRows = kMaxGaborKernelSize - 2;
inline constexpr int kGaborRowGroup = 8;
inline constexpr int kGaborRowStride = 32;
// Gaussian width sigma = gaussianWidthNumerator / f / 9; kernel side = sigma x 55 / 10.
inline constexpr float kSigmaDivisor = 9.0f;
inline constexpr float kSizePerSigma = 55.0f;
inline constexpr float kSizeDivisor = 10.0f;
// Kernel index of slot m: (m + 9) mod 16, so the kernel angle is the normal
// of the slot's ridge direction.
inline constexpr int kKernelIndexShift = 9;
// Filter choice per block: ridge class (ridge + 32) >> 6; the short variant
// when quality x consistency / 255 exceeds 20.
inline constexpr int kRidgeClassRound = 32;
inline constexpr int kRidgeClassShift = 6;
inline constexpr int kShortVariantLevel = 20;
// Tap weights are kept to 16 bits (the default bank's lie within +-1500).
inline constexpr int kMinGaborWeight = -32768;
inline constexpr int kMaxGaborWeight = 32767;
// Output of a filter whose weights sum to 0.
inline constexpr int kZeroSumOutput = 128;

// Defaults the first bank build writes into the zero parameter fields.
inline constexpr float kDefaultFilterWeightScale = 1500.0f;    // filterWeightScale
inline constexpr float kDefaultPoorBlockDivisor = 0.75f;       // poorBlockDivisor
inline constexpr float kDefaultGoodBlockDivisorAdd = 0.6f;     // goodBlockDivisorAdd
inline constexpr float kDefaultGaussianWidthNumerator = 3.4f;  // gaussianWidthNumerator
inline constexpr float kDefaultReserved112 = 1.0f;             // reserved112
inline constexpr int kDefaultFilterSign = -1;                  // filterSign
inline constexpr float kDefaultLowestFrequency = 0.08f;        // filterLowestFrequency
inline constexpr float kDefaultFrequencyStep = 0.03f;          // filterFrequencyStep
inline constexpr float kDefaultReserved84 = 1.0f;              // reserved84
inline constexpr int kDefaultZeroMeanKernels = 1;              // zeroMeanEvenKernels

// ---- iterative orientation ----
inline constexpr int kDirectionSamples = 9;  // j = -4..4 along each direction
inline constexpr int kDirectionRadius = 4;
inline constexpr int kOppositeDirection = kDirections / 2;
inline constexpr int kResponseScale = 100;      // response bytes sum to about 100
inline constexpr int kHistogramHalfWindow = 7;  // 15 x 15 pixels per block
inline constexpr int kDirectionWindow = 1;      // W_k = h[k-1] + h[k] + h[k+1]
inline constexpr int kMaxRefinements = 4;

// ---- guard bands ----
// Every image the stages read through tap offsets is first copied between
// two guard bands of white, so that no tap reads outside the buffer: taps
// reach 15 rows and columns, and the filter's kernel rows (with their zero
// weights) up to 23 columns past a pixel.
inline constexpr int kGuardRows = 16;
inline constexpr size_t kGuardBytes = size_t(kGuardRows) * size_t(kMaxImageWidth) + size_t(kGuardRows);
inline constexpr unsigned char kGuardLevel = 255;

}  // namespace tg::analysis
