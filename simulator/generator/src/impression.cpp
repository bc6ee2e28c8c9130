#include "tg/sim/impression.hpp"

#include <cmath>
#include <stdexcept>

#include "tg/sim/parameters.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(what);
}

bool Grey(double v) { return v >= 0.0 && v <= 255.0; }

}  // namespace

ImpressionParams Impression_Resolve(const ImpressionParams& imp) {
  Check(imp.ppi >= param::kPpiMin && imp.ppi <= param::kPpiMax, "resolution outside 100-2000 ppi");
  Check(imp.width >= 0 && imp.width <= param::kFrameMax && imp.height >= 0 && imp.height <= param::kFrameMax,
        "frame size outside 0-8192 pixels");
  Check(imp.scale >= 0.5 && imp.scale <= 2.0, "scale outside 0.5-2");
  Check(imp.distortionMm >= 0.0 && imp.distortionMm <= param::kDistortionMax, "distortion outside 0-0.6 mm");
  Check(imp.contactScale >= 0.2 && imp.contactScale <= 1.5, "contact scale outside 0.2-1.5");
  Check(imp.pressure >= -1.0 && imp.pressure <= 1.0, "pressure outside -1..1");
  Check(imp.contrast >= 0.0 && imp.noiseSigma >= 0.0, "negative contrast or noise");
  Check(Grey(imp.level) && Grey(imp.background), "grey level outside 0-255");
  Check(std::isfinite(imp.offsetXMm) && std::isfinite(imp.offsetYMm) && std::isfinite(imp.rotation) &&
            std::isfinite(imp.contactShiftXMm) && std::isfinite(imp.contactShiftYMm) && std::isfinite(imp.cutAngle) &&
            std::isfinite(imp.cutOffsetMm),
        "placement not finite");
  ImpressionParams r = imp;
  const double pxPerMm = imp.ppi / param::kMmPerInch;
  if (r.width == 0) r.width = int(std::lround(param::kFrameWidthMm * pxPerMm));
  if (r.height == 0) r.height = int(std::lround(param::kFrameHeightMm * pxPerMm));
  return r;
}

ImpressionParams Impression_Draw(uint64_t seed) {
  Rng rng(Seed_Derive(seed, 0x11));
  ImpressionParams p;
  p.rotation = rng.Uniform(-param::kDrawRotationDeg, param::kDrawRotationDeg) * (param::kPi / 180.0);
  p.offsetXMm = rng.Uniform(-param::kDrawOffset, param::kDrawOffset);
  p.offsetYMm = rng.Uniform(-param::kDrawOffset, param::kDrawOffset);
  p.distortionMm = rng.Uniform(param::kDrawDistortionMin, param::kDrawDistortionMax);
  p.distortionSeed = Seed_Derive(seed, 0x12);
  p.pressure = rng.Uniform(param::kDrawPressureMin, param::kDrawPressureMax);
  p.noiseSigma = rng.Uniform(param::kDrawNoiseMin, param::kDrawNoiseMax);
  p.noiseSeed = Seed_Derive(seed, 0x13);
  p.contrast = rng.Uniform(param::kDrawContrastMin, param::kDrawContrastMax);
  p.level = rng.Uniform(param::kDrawLevelMin, param::kDrawLevelMax);
  p.contactScale = rng.Uniform(param::kDrawContactMin, param::kDrawContactMax);
  p.contactShiftXMm = rng.Uniform(-param::kDrawContactShift, param::kDrawContactShift);
  p.contactShiftYMm = rng.Uniform(-param::kDrawContactShift, param::kDrawContactShift);
  p.cut = rng.Chance(param::kDrawCutShare);
  p.cutAngle = rng.Uniform(0.0, param::kTwoPi);
  p.cutOffsetMm = rng.Uniform(param::kDrawCutMin, param::kDrawCutMax);
  return p;
}

}  // namespace tg::sim
