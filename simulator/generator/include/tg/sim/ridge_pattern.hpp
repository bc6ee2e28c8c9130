// The continuous ridge phase of a finger class: arch, loop or whorl.
//
// Loops and whorls are built from distances, so the ridges stay parallel and
// one period apart: a loop's ridges are the lines at equal distance from its
// needle (a ray from the core along the innermost valley), a whorl's those at
// equal distance from a short centre line. A delta is where these rings meet
// the ridges that run along the delta's outer arm: the distance from the arm,
// raised by the delta's level (its distance from the centre structure, a whole
// number of half periods). Along the needle, the centre line and the arms the
// phase turns back on itself (a fold); the fold lies on a valley centre, where
// turning back leaves the image smooth.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/geometry.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {

enum class FingerClass { Any, Arch, LeftLoop, RightLoop, Whorl };

struct DeltaArm {
  Vec2 point;    // the delta
  double level;  // its distance from the centre structure (mm, whole half periods)
  Segment arm;   // its outer arm, a ray from the delta
};

struct RidgePattern {
  FingerClass fingerClass = FingerClass::Arch;
  double period = 0.46;     // mm
  double wavenumber = 0.0;  // 2 pi / period
  double phase0 = 0.0;      // phase on the centre structure (arch: anywhere)
  // Loop: the needle from the core; whorl: the centre line.
  Segment centre;
  DeltaArm deltas[2];
  int deltaCount = 0;
  // Arch: y - height * exp(-(x - shift)^2 / (2 width^2)) * rise(y), tilted.
  double archHeight = 0.0, archWidth = 1.0, archShift = 0.0;
  double archCos = 1.0, archSin = 0.0;  // of the tilt
  double archTop = -10.0, archBottom = 10.0;
};

// Draws the geometry of a class for a finger of the given outline half axes.
RidgePattern Pattern_Draw(FingerClass cls, double period, double halfWidth, double halfHeight, Rng& rng);

// The continuous phase (radians) at w; dark ridge centres lie where its cosine is 1.
double Pattern_Phase(const RidgePattern& pattern, Vec2 w);
// The lines along which the phase folds (needle, centre line, outer arms).
std::vector<Segment> Pattern_Folds(const RidgePattern& pattern);
// True when w is within clearance of a blended corner beside a delta, where
// the ridge direction turns quickly.
bool Pattern_NearBlend(const RidgePattern& pattern, Vec2 w, double clearance);

}  // namespace tg::sim
