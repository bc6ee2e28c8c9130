// The opcode table of the simulated legacy scanner and its images; called
// with the scanner's lock held.
#pragma once

#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::sim::legacy {

struct LegacyHandlers {
  static void Run(LegacyScanner& s, uint16_t opcode, const uint8_t* operands, size_t n, LegacyScanner::Reply& reply);
  // Full frame, H lines of W; a finger on the platen or the empty platen.
  static std::vector<uint8_t> Frame(LegacyScanner& s);
  // An image of a type (1 full, 2 half, 3 half lines, 4 quarter of half).
  static std::vector<uint8_t> Image(LegacyScanner& s, int imageType);
};

}  // namespace tg::sim::legacy
