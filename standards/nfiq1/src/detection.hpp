// What NIST's minutiae detector leaves of an image, kept in the engine of
// the NFIQ 1 computation (after NIST's MINDTCT, NBIS release 5.0).
#pragma once

#include <cstdint>
#include <vector>

#include "binary_image.hpp"
#include "block_maps.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {

class Engine;

// The block maps, the binary image, the quality map and the minutiae with
// their reliabilities.
struct Detection {
  BlockMaps maps;
  BinaryImage binary;
  std::vector<int> quality;
  MinutiaList minutiae;
};

// The detection of the engine's last computation that got that far.
const Detection& Nfiq1_LastDetection(const Engine& engine);

// NIST's minutiae detector alone, on an image already checked: the maps,
// the binary image, the minutiae and their reliabilities.
void Nfiq1_Detect(Engine& engine, const uint8_t* image, int width, int height, int ppi);

}  // namespace tg::nfiq1
