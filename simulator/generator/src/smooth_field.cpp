#include "tg/sim/smooth_field.hpp"

#include <cmath>

#include "tg/sim/parameters.hpp"

namespace tg::sim {

SmoothField Field_Draw(Rng& rng, double amplitude, int modes, double wavelengthMin, double wavelengthMax) {
  SmoothField field;
  if (modes <= 0) return field;
  // A sine of crest a has a root-mean-square value of a / sqrt(2).
  const double crest = amplitude * std::sqrt(2.0 / double(modes));
  for (int i = 0; i < modes; ++i) {
    WaveMode m;
    m.direction = FromAngle(rng.Uniform(0.0, param::kTwoPi));
    m.wavenumber = param::kTwoPi / rng.Uniform(wavelengthMin, wavelengthMax);
    m.phase = rng.Uniform(0.0, param::kTwoPi);
    m.amplitude = FromAngle(rng.Uniform(0.0, param::kTwoPi)) * (crest * rng.Uniform(0.7, 1.0));
    field.modes.push_back(m);
  }
  return field;
}

Vec2 Field_At(const SmoothField& field, Vec2 p) {
  Vec2 d;
  for (const WaveMode& m : field.modes) d = d + m.amplitude * std::sin(m.wavenumber * Dot(m.direction, p) + m.phase);
  return d;
}

Vec2 Field_Invert(const SmoothField& field, Vec2 target) {
  // The field's gradient stays well below 1, so this iteration contracts.
  Vec2 p = target;
  for (int i = 0; i < 100; ++i) {
    const Vec2 next = target - Field_At(field, p);
    const double moved = Length(next - p);
    p = next;
    if (moved < 1e-13) break;
  }
  return p;
}

}  // namespace tg::sim
