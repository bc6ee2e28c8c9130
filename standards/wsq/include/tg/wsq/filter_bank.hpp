// The two-channel filter bank of the wavelet transform.
//
// Analysis filters are linear phase and come as the transform table carries
// them: half of each filter from its centre outwards. Odd lengths (the
// standard's 9/7 pair) are symmetric about a sample and the signal is extended
// by whole-sample symmetry; even lengths are symmetric (low-pass) and
// antisymmetric (high-pass) about a half sample and the signal is extended by
// half-sample symmetry. In both cases n samples give ceil(n/2) low-pass and
// floor(n/2) high-pass samples.
//
// A pass over n samples is compiled once into a TapProgram: for each output,
// the inputs and weights it sums, in summation order. Summing in exactly this
// order, in single precision, is what makes decodes bit-exact.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::wsq {

struct FilterPair {
  int lowLength = 0;
  int highLength = 0;
  std::vector<float> lowHalf;   // (lowLength + 1) / 2 taps, centre first
  std::vector<float> highHalf;  // (highLength + 1) / 2 taps
};

// The standard 9/7 pair, in the precision the decoder reads it from a stream.
FilterPair Filters_Standard();

// True when the decoder can run the pair: both lengths odd or both even, each
// at least 1 (2 when even), and the half lists complete.
bool Filters_Valid(const FilterPair& filters);

struct TapProgram {
  int length = 0;               // outputs (and inputs) of the pass
  std::vector<int32_t> first;   // terms of output o: [first[o], first[o + 1])
  std::vector<int32_t> source;  // input index of each term
  std::vector<float> weight;
};

// Analysis of n samples into [low | high], or [high | low] when highFirst.
// Odd-length filters only (the encoder always uses the standard pair).
TapProgram Filters_AnalysisProgram(const FilterPair& filters, int n, bool highFirst);

// Synthesis of n samples from [low | high] (or [high | low]). For each output
// the low-pass terms come first, then the high-pass terms, each in increasing
// order of position in the symmetrically extended subband.
TapProgram Filters_SynthesisProgram(const FilterPair& filters, int n, bool highFirst);

}  // namespace tg::wsq
