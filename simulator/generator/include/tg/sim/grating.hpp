// Plain test images for the block analysis: gratings of known orientation and
// period in an elliptical mask, blank images and noise.
#pragma once

#include <cstdint>

#include "tg/common/grey_image.hpp"

namespace tg::sim {

// A plane wave level - amplitude * cos(2 pi d / period + phase) where d is the
// signed distance of the pixel centre from the line through the centre of the
// ellipse along ridgeAngle: dark ridge centres where the cosine is 1. Outside
// the ellipse (soft edge of edgePx) the image is background. ridgeAngle is the
// direction of the ridges in radians, counter-clockwise as seen on the image
// from +x; the wave runs across them, at ridgeAngle + pi / 2.
struct GratingParams {
  int width = 256;
  int height = 256;
  double ridgeAngle = 0.0;
  double periodPx = 9.0;
  double phase = 0.0;
  double level = 128.0;
  double amplitude = 80.0;
  double background = 240.0;
  double centreX = -1.0, centreY = -1.0;      // pixels; negative: the image centre
  double halfAxisX = -1.0, halfAxisY = -1.0;  // pixels; negative: 0.45 of the size
  double edgePx = 2.0;
  double noiseSigma = 0.0;
  uint64_t noiseSeed = 0;
};

// Throws std::invalid_argument for a size outside 1-8192, a period below 2,
// negative noise or a value that is not finite.
GreyImage Grating_Render(const GratingParams& params);

// A uniform image, plus noise of the given standard deviation when above 0.
GreyImage Blank_Render(int width, int height, double level, double noiseSigma = 0.0, uint64_t noiseSeed = 0);

// Independent uniform grey levels 0-255.
GreyImage Noise_Render(int width, int height, uint64_t seed);

}  // namespace tg::sim
