// Uniform scalar quantization of the subbands: bin width Q, zero bin Z and
// the reconstruction point C inside a bin, and the bit allocation that
// chooses the bin widths from the subband variances and a target bit rate.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "tg/wsq/parameters.hpp"
#include "tg/wsq/subband_layout.hpp"

namespace tg::wsq {

// Variance of each subband, over its central window (from 1/8 of the width,
// 3/4 wide; from 9/32 of the height, 7/16 high), or over the whole subbands
// when the central windows of the four lowest subbands together hold almost
// nothing.
std::array<double, kSubbands> Quant_Variances(const std::vector<float>& plane, int width, const SubbandLayout& layout);

// Bin widths for a bit rate: subbands of variance below 1.01 and subbands
// 60 .. 63 get 0 (not coded). The rate model leaves out, when it sets the
// common scale, the subbands that it would give no bits, but codes them all.
struct BinWidths {
  std::array<double, kSubbands> bin{};
  std::array<double, kSubbands> zero{};
  bool usable = true;  // false when the rate model gives no finite scale
};
BinWidths Quant_BinWidths(const std::array<double, kSubbands>& variance, double bitRate);

// Largest coefficient magnitude of each subband.
std::array<double, kSubbands> Quant_Peaks(const std::vector<float>& plane, int width, const SubbandLayout& layout);

// Where the largest coefficient of a coded subband would get an index beyond
// kMaxWrittenIndex (a subband of tiny variance beside a few strong
// coefficients, as in a nearly blank image, gets a tiny bin from the rate
// model), widens that subband's bin, and its zero bin with it, just enough
// that every index fits. Other subbands keep their bins.
void Quant_FitIndices(BinWidths& bins, const std::array<double, kSubbands>& peak);

// Index of a coefficient: 0 inside the zero bin, then one per bin width.
// Indices beyond what the stream can carry come out as +-(65535 + 1).
inline int Quant_Index(float value, float bin, float halfZero) {
  constexpr float kBeyond = kMaxIndexMagnitude + 1.0f;
  float q = 0.0f;
  if (value > halfZero) {
    q = std::floor((value - halfZero) / bin) + 1.0f;
  } else if (value < -halfZero) {
    q = std::ceil((value + halfZero) / bin) - 1.0f;
  }
  return static_cast<int>(std::fmax(-kBeyond, std::fmin(kBeyond, q)));
}

// The reconstructed coefficient of a non-zero index, in the decoder's
// single-precision arithmetic.
inline float Quant_Value(int index, float bin, float halfZero, float center) {
  return index > 0 ? bin * (static_cast<float>(index) - center) + halfZero
                   : bin * (static_cast<float>(index) + center) - halfZero;
}

}  // namespace tg::wsq
