#include "tg/sim/print_render.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tg/sim/grey_level.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/print_truth.hpp"

namespace tg::sim {
namespace {

// Grey levels of one impression.
struct Shading {
  double threshold = 0.0;    // cosine of the phase at the ridge edge
  double ridgeScale = 1.0;   // 1 / (1 - threshold)
  double valleyScale = 1.0;  // 1 / (1 + threshold)
  double contrast = 0.0;
  double level = 0.0;
  double background = 0.0;
  double ridgeSign = 1.0;  // -1 for light ridges
};

Shading Shading_Of(const ImpressionParams& imp) {
  Shading s;
  // A ridge occupies the share f of a period where cos(phase) > cos(pi f).
  s.threshold = std::cos(param::kPi * (0.5 + param::kPressureWidth * imp.pressure));
  s.ridgeScale = 1.0 / (1.0 - s.threshold);
  s.valleyScale = 1.0 / (1.0 + s.threshold);
  s.contrast = imp.contrast * (1.0 - param::kPressureContrast * std::max(0.0, -imp.pressure));
  s.level = imp.level;
  s.background = imp.background;
  s.ridgeSign = imp.invert ? -1.0 : 1.0;
  return s;
}

// Ridge darkness -1..1 from the cosine of the phase: 0 at the ridge edge,
// steeper there and flattened at the ridge centre and the valley floor.
double RidgeProfile(double c, const Shading& s) {
  const double scale = s.valleyScale + double(c >= s.threshold) * (s.ridgeScale - s.valleyScale);  // no branch
  const double r = (c - s.threshold) * scale;
  return r * ((1.0 + param::kRidgeSharpness) - param::kRidgeSharpness * r * r);
}

// Pixel rectangle [x0, x1) x [y0, y1) to draw.
struct Box {
  int x0, y0, x1, y1;
};

// Scratch rows of one render, allocated once per image.
struct RowScratch {
  std::vector<Vec2> node;
  std::vector<double> weight, rho2, value;
};

// The finger's grey levels, blended into the background by the visible
// weight, for the pixels [box.x0, box.x1) of row y into scratch.value (indexed
// from box.x0). The map is interpolated along the row from its nodes; the
// cosine runs as a loop of its own over independent pixels.
void RenderRow(const Finger& f, const RenderMap& map, const VisibleArea& area, const Shading& s, Box box, int y,
               RowScratch& r) {
  const int step = map.step;
  const int j = (y + step) / step;
  const double ty = double((y + step) % step) / step;
  for (int i = 0; i < map.nodesX; ++i) {
    const Vec2& a = map.node[size_t(j) * size_t(map.nodesX) + size_t(i)];
    const Vec2& b = map.node[size_t(j + 1) * size_t(map.nodesX) + size_t(i)];
    r.node[size_t(i)] = a + (b - a) * ty;
  }
  const size_t n = size_t(box.x1 - box.x0);
  for (size_t k = 0; k < n; ++k) {
    const int x = box.x0 + int(k);
    const int i = (x + step) / step;
    const double tx = double((x + step) % step) / step;
    const Vec2 w = r.node[size_t(i)] + (r.node[size_t(i) + 1] - r.node[size_t(i)]) * tx;
    r.weight[k] = Visible_Weight(area, w, r.rho2[k]);
    r.value[k] = r.weight[k] > 0.0 ? Pattern_Phase(f.pattern, w) + Grid_At(f.grid, w) : 0.0;
  }
  for (size_t k = 0; k < n; ++k) r.value[k] = CosPhase(r.value[k]);
  for (size_t k = 0; k < n; ++k) {
    const double ridge = s.ridgeSign * RidgeProfile(r.value[k], s);
    const double contrast = s.contrast * (1.0 - param::kEdgeFalloff * std::min(r.rho2[k], 1.0));
    const double inside = s.level - 0.5 * contrast * ridge;
    r.value[k] = s.background + (inside - s.background) * r.weight[k];
  }
}

// Renders the rows of box and hands each pixel's level to put(x, y, level).
template <typename Put>
void RenderBox(const Finger& f, const RenderMap& map, const VisibleArea& area, const Shading& s, Box box, Put put) {
  RowScratch r;
  r.node.resize(size_t(map.nodesX));
  const size_t n = size_t(std::max(0, box.x1 - box.x0));
  r.weight.resize(n);
  r.rho2.resize(n);
  r.value.resize(n);
  for (int y = box.y0; y < box.y1; ++y) {
    RenderRow(f, map, area, s, box, y, r);
    for (size_t k = 0; k < n; ++k) put(box.x0 + int(k), y, r.value[k]);
  }
}

// The pixels that can show the finger: its outline's bounding box, placed
// without distortion, widened by the largest distortion and warp.
Box FingerBox(const Placement& pl, const Finger& f, int width, int height) {
  const double reach =
      std::max(f.halfWidthMm, f.halfHeightMm) + param::kDistortionMax + 2.0 * param::kWarpAmplitude + 1.0;
  const Vec2 c = pl.frameCentre + pl.offset * pl.pxPerMm;
  const double r = reach * pl.scale * pl.pxPerMm;
  return Box{std::max(0, int(std::floor(c.x - r))), std::max(0, int(std::floor(c.y - r))),
             std::min(width, int(std::ceil(c.x + r)) + 1), std::min(height, int(std::ceil(c.y + r)) + 1)};
}

}  // namespace

Print Print_Render(const Finger& finger, const ImpressionParams& params) {
  const ImpressionParams imp = Impression_Resolve(params);
  const Placement pl = Placement_Of(imp, imp.width, imp.height);
  const RenderMap map = Map_Build(pl, finger, imp.width, imp.height);
  const VisibleArea area = Visible_Of(finger, imp);
  const Shading shading = Shading_Of(imp);
  Print print;
  Truth_Fill(finger, imp, pl, map, area, print);
  print.image = GreyImage(imp.width, imp.height);
  GreyImage& img = print.image;
  RenderBox(finger, map, area, shading, Box{0, 0, imp.width, imp.height}, [&](int x, int y, double v) {
    if (imp.noiseSigma > 0.0) v += imp.noiseSigma * HashNoise(imp.noiseSeed, uint32_t(x), uint32_t(y));
    img.At(x, y) = ToGrey(v);
  });
  return print;
}

void Print_RenderOver(const Finger& finger, const ImpressionParams& params, GreyImage& image) {
  const ImpressionParams imp = Impression_Resolve(params);
  if (imp.width != image.width || imp.height != image.height)
    throw std::invalid_argument("frame and image differ in size");
  const Placement pl = Placement_Of(imp, imp.width, imp.height);
  const RenderMap map = Map_Build(pl, finger, imp.width, imp.height);
  const VisibleArea area = Visible_Of(finger, imp);
  const Shading shading = Shading_Of(imp);
  RenderBox(finger, map, area, shading, FingerBox(pl, finger, imp.width, imp.height),
            [&](int x, int y, double v) { image.At(x, y) = std::min(image.At(x, y), ToGrey(v)); });
}

}  // namespace tg::sim
