// Minutiae sets for matcher tests, built directly (no images): random
// fingers, impressions of them under a known similarity transform with
// jitter, lost and spurious minutiae, and their conversion to compact
// templates and work contexts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tg/analysis/work_context.hpp"
#include "tg/matcher/compact_template.hpp"

namespace tg::matcher::testing {

// A minutia in the frame of the set: x right, y as the set stores it, angle
// in radians measured from +x towards +y.
struct Point {
  double x = 0.0, y = 0.0;
  double angle = 0.0;
  int quality = 80;  // 0-100
};
using PointSet = std::vector<Point>;

// count minutiae at least spacing pixels apart inside an ellipse of the
// given half axes around the origin, seeded.
PointSet RandomFinger(uint64_t seed, int count, double halfWidth, double halfHeight, double spacing);

struct Distortion {
  double rotation = 0.0;  // radians, positions and directions turn together
  double dx = 0.0, dy = 0.0;
  double scale = 1.0;
  double jitter = 0.0;                           // pixels, uniform in [-jitter, jitter] on each axis
  double angleJitter = 0.0;                      // radians
  double dropShare = 0.0;                        // share of minutiae lost
  int spurious = 0;                              // minutiae added at random places
  double halfWidth = 150.0, halfHeight = 200.0;  // where spurious ones may lie
};

// Another impression of a set: transformed about the origin, jittered,
// thinned and padded, seeded.
PointSet Impression(const PointSet& set, const Distortion& d, uint64_t seed);

// The compact template of the first 20 minutiae (pixels at 500 dpi, direction
// degrees x 255 / 360, coordinates minus their integer means).
CompactMatchTemplate ToCompact(const PointSet& set);

// A work context (no image) holding the set as extracted minutiae of a
// width x height image at 569 dpi: positions relative to the image centre.
struct Context {
  std::unique_ptr<analysis::FingerWorkContext> context;
  Context();
  ~Context();
  analysis::FingerWorkContext& operator*() { return *context; }
  analysis::FingerWorkContext* operator->() { return context.get(); }
};
void FillContext(Context& c, const PointSet& set, int width, int height, uint8_t imageQuality = 60);

// Quality map helpers: a usable block grid (10-pixel blocks) covering the
// context's image, every block set to quality.
void FillQualityMap(Context& c, uint8_t quality);

}  // namespace tg::matcher::testing
