// A four-finger slap: index, middle, ring and little finger of one hand side
// by side in one frame, for benchmarks and the slap scanner.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/print_render.hpp"

namespace tg::sim {

struct SlapParams {
  uint64_t seed = 1;
  double ppi = 500.0;
  int width = 1600;
  int height = 1500;
  double noiseSigma = 4.0;
};

struct SlapFinger {
  uint64_t fingerSeed = 0;      // FingerParams::seed of this finger
  ImpressionParams impression;  // where it lies in the frame
  std::vector<TruthMinutia> minutiae;
  std::vector<TruthSingular> singular;
};

struct Slap {
  GreyImage image;
  double ppi = 500.0;
  std::vector<SlapFinger> fingers;  // index, middle, ring, little
};

// Throws std::invalid_argument like Print_Render.
Slap Slap_Render(const SlapParams& params);

}  // namespace tg::sim
