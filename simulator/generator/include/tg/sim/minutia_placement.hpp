// Where a finger's minutiae go and how they are made exact.
#pragma once

#include <vector>

#include "tg/sim/geometry.hpp"
#include "tg/sim/random.hpp"
#include "tg/sim/ridge_pattern.hpp"
#include "tg/sim/spiral_phase.hpp"

namespace tg::sim {

// A minutia as the finger carries it. Its type is the one seen with dark ridges.
struct FingerMinutia {
  int id = 0;     // index in Finger::minutiae, the same in every impression
  Vec2 pos;       // mm in the finger's frame
  int sigma = 1;  // winding of its spiral phase
  MinutiaType type = MinutiaType::Ending;
};

enum class SingularKind { Core, Delta };

struct SingularPoint {
  SingularKind kind = SingularKind::Core;
  Vec2 pos;  // mm in the finger's frame
};

struct PlacementRules {
  double halfWidth = 8.0;  // outline ellipse
  double halfHeight = 11.0;
  double density = 0.2;
  double spacing = 1.0;
  double endingShare = 0.55;
};

// Scatters minutiae over the outline, clear of each other, of the folds, of
// the cores and deltas and of the blended corners beside a delta; then settles
// them (Minutiae_Settle) and drops any that settling moved too close.
std::vector<FingerMinutia> Minutiae_Place(const RidgePattern& pattern, const std::vector<SingularPoint>& singular,
                                          const PlacementRules& rules, Rng& rng);

// Moves each minutia across the ridges (by at most half a period) until the
// rest of the phase there makes it a clean minutia of its type: with the
// gradient g of that phase and phi0 = phase + sigma * atan2(g), an ending
// needs phi0 = pi / 2 and a bifurcation -pi / 2 (modulo 2 pi), which puts the
// ridge (or valley) that ends exactly on the minutia's direction. Returns the
// largest remaining phase error (radians).
double Minutiae_Settle(const RidgePattern& pattern, std::vector<FingerMinutia>& minutiae);

std::vector<Spiral> Minutiae_Spirals(const std::vector<FingerMinutia>& minutiae);

}  // namespace tg::sim
