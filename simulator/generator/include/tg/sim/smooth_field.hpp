// Smooth random displacement fields: a few long plane waves. The finger's own
// warp and the elastic distortion of an impression are both of this kind;
// their gradient stays well below 1, so the displaced map remains one-to-one.
#pragma once

#include <vector>

#include "tg/sim/geometry.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {

struct WaveMode {
  Vec2 direction;  // unit wave direction
  double wavenumber = 0.0;
  double phase = 0.0;
  Vec2 amplitude;  // displacement vector at the crest (mm)
};

struct SmoothField {
  std::vector<WaveMode> modes;
};

// amplitude: root-mean-square displacement over the modes (mm).
SmoothField Field_Draw(Rng& rng, double amplitude, int modes, double wavelengthMin, double wavelengthMax);
Vec2 Field_At(const SmoothField& field, Vec2 p);
// p + field(p) solved for p: the point that the field displaces onto target.
Vec2 Field_Invert(const SmoothField& field, Vec2 target);

}  // namespace tg::sim
