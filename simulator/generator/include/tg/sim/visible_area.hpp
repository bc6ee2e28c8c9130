// The part of the finger an impression shows: the finger's outline, the
// contact area of this impression (a scaled, shifted copy of the outline) and
// an optional straight cut, all in the finger's frame.
#pragma once

#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"

namespace tg::sim {

struct VisibleArea {
  Vec2 outlineAxes;  // half axes of the outline ellipse, centred at the origin
  Vec2 contactCentre;
  Vec2 contactAxes;
  bool cut = false;
  Vec2 cutNormal;  // the part beyond cutOffset along cutNormal is lost
  double cutOffset = 0.0;
};

VisibleArea Visible_Of(const Finger& finger, const ImpressionParams& imp);
// Weight 0..1 of the finger at w, 0.5 on the edge, with a soft edge of
// kEdgeSoftness; rho2 receives the squared normalised radius in the outline.
double Visible_Weight(const VisibleArea& area, Vec2 w, double& rho2);
// Strictly inside every edge (weight above 0.5).
bool Visible_Contains(const VisibleArea& area, Vec2 w);
// Distance (mm) from a point inside to the nearest edge.
double Visible_EdgeDistance(const VisibleArea& area, Vec2 w);

}  // namespace tg::sim
