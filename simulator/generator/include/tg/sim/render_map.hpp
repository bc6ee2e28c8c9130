// The map from image pixels to the finger's frame for one impression: frame
// centre and resolution, placement (offset, rotation, scale), the elastic
// distortion of the skin and the finger's own warp. It is evaluated exactly at
// nodes every few pixels and bilinearly between them; the ground truth inverts
// this same interpolated map, so truth and image agree to rounding.
#pragma once

#include <vector>

#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"

namespace tg::sim {

struct Placement {
  double pxPerMm = 0.0;
  Vec2 frameCentre;  // pixel coordinates of the frame centre
  Vec2 offset;       // mm
  double cosR = 1.0, sinR = 0.0;
  double scale = 1.0;
  SmoothField distortion;
};

Placement Placement_Of(const ImpressionParams& imp, int width, int height);
// The analytic chain pixel -> finger frame, and its inverse.
Vec2 Placement_ToFinger(const Placement& pl, const Finger& finger, Vec2 pixel);
Vec2 Placement_ToPixel(const Placement& pl, const Finger& finger, Vec2 w);

struct RenderMap {
  int step = 8;
  int nodesX = 0, nodesY = 0;
  Vec2 firstNode;          // pixel coordinates of node (0, 0)
  std::vector<Vec2> node;  // finger frame (mm), row by row
};

RenderMap Map_Build(const Placement& pl, const Finger& finger, int width, int height);
Vec2 Map_At(const RenderMap& map, Vec2 pixel);
// d(finger frame) / d(pixel) at a pixel position.
Mat2 Map_Jacobian(const RenderMap& map, Vec2 pixel);
// The pixel position that the map takes onto target, from a nearby guess;
// false when it lies outside the map.
bool Map_Invert(const RenderMap& map, Vec2 target, Vec2 guess, Vec2& pixel);

}  // namespace tg::sim
