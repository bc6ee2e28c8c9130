#include "extraction_test_support.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"

namespace tg::extraction::testing {

void Rig::Load(const GreyImage& image, int resolution) {
  for (int y = 0; y < image.height; ++y)
    std::memcpy(pixels.data() + size_t(image.height - 1 - y) * image.width, image.Row(y), size_t(image.width));
  current->width = uint16_t(image.width);
  current->height = uint16_t(image.height);
  current->resolution = resolution;
  current->imageValid = 1;
  current->minutiaeValid = 0;
}

GreyImage Rig::Image() const {
  GreyImage out(current->width, current->height);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.Row(y), pixels.data() + size_t(out.height - 1 - y) * out.width, size_t(out.width));
  return out;
}

int Rig::Extract() {
  const ExtractionEngine engine{*enhance, *work, params, mode};
  return Ext_ExtractMinutiae(*state, *current, engine, ImageAt569{FetchFromContext, current.get()});
}

int FetchFromContext(void* user, uint8_t* area, size_t capacity, int& width, int& height) {
  const FingerWorkContext& c = *static_cast<const FingerWorkContext*>(user);
  int status = analysis::kResampleRefused;
  if (c.resolution == analysis::kDpi500)
    status = analysis::Img_Convert500To569(c.image, c.width, c.height, area, capacity, &width, &height);
  else if (c.resolution == analysis::kDpi1000)
    status = analysis::Img_Convert1000To569(c.image, c.width, c.height, area, capacity, &width, &height);
  return status == 0 ? 0 : kExtractConversionFailed;
}

namespace {

// Truth within this distance (pixels at the print's resolution, per 500 ppi)
// of the visible area's edge is not counted: the extractor keeps 12 pixels
// and a block from the region edge.
constexpr double kEdgeMarginPx500 = 20.0;

double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * M_PI);
  return std::min(d, 2 * M_PI - d);
}

bool NearSingular(double x, double y, const GeneratedPrint& p, double limitPx) {
  return std::any_of(p.singular.begin(), p.singular.end(),
                     [&](const TruthPoint& s) { return std::hypot(s.x - x, s.y - y) < limitPx; });
}

double PixelsPerMm569() { return analysis::kDpi569 / 25.4; }

}  // namespace

GeneratedPrint Generate(const sim::Finger& finger, const sim::ImpressionParams& imp) {
  const sim::Print print = sim::Print_Render(finger, imp);
  GeneratedPrint out;
  out.image = print.image;
  const int w = print.image.width, h = print.image.height;
  int w569 = 568, h569 = 568;
  if (print.ppi == 500.0) analysis::Img_SizeTo569(w, h, &w569, &h569);
  const double sx = double(w569 - 1) / (w - 1), sy = double(h569 - 1) / (h - 1);
  auto map = [&](double x, double y) { return TruthPoint{x * sx, (h569 - 1) - y * sy}; };
  for (const sim::TruthSingular& s : print.singular) out.singular.push_back(map(s.x, s.y));
  const double edgeMargin = kEdgeMarginPx500 * print.ppi / 500.0;
  for (const sim::TruthMinutia& m : print.minutiae) {
    TruthPoint t = map(m.x, m.y);
    t.angle = m.angle;
    t.kind = m.type == sim::MinutiaType::Ending ? 1 : 2;
    t.counted = m.edgePx >= edgeMargin && !NearSingular(t.x, t.y, out, kSingularExclusionMm * PixelsPerMm569());
    out.truth.push_back(t);
  }
  return out;
}

Score& Score::operator+=(const Score& o) {
  truthCounted += o.truthCounted, truthFound += o.truthFound;
  extracted += o.extracted, extractedTrue += o.extractedTrue;
  typeAgree += o.typeAgree, typeSwapped += o.typeSwapped;
  return *this;
}

std::vector<TruthPoint> AsPoints(const std::vector<ExtractedMinutia>& found) {
  std::vector<TruthPoint> points;
  for (const ExtractedMinutia& m : found) points.push_back({double(m.x), double(m.y), double(m.angle), m.kind});
  return points;
}

std::vector<std::pair<size_t, size_t>> PairUp(const std::vector<TruthPoint>& a, const std::vector<TruthPoint>& b) {
  struct Candidate {
    double d;
    size_t i, j;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) {
      const double d = std::hypot(a[i].x - b[j].x, a[i].y - b[j].y);
      if (d <= kPositionTolerance && AngleGap(a[i].angle, b[j].angle) <= kAngleTolerance)
        candidates.push_back({d, i, j});
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.d < y.d; });
  std::vector<bool> aUsed(a.size()), bUsed(b.size());
  std::vector<std::pair<size_t, size_t>> pairs;
  for (const Candidate& c : candidates) {
    if (aUsed[c.i] || bUsed[c.j]) continue;
    aUsed[c.i] = bUsed[c.j] = true;
    pairs.push_back({c.i, c.j});
  }
  return pairs;
}

Score ScoreAgainst(const std::vector<ExtractedMinutia>& found, const GeneratedPrint& print) {
  const std::vector<TruthPoint> points = AsPoints(found);
  std::vector<bool> fPaired(found.size()), tPaired(print.truth.size());
  Score s;
  for (const auto& [f, t] : PairUp(points, print.truth)) {
    fPaired[f] = tPaired[t] = true;
    (points[f].kind == print.truth[t].kind ? s.typeAgree : s.typeSwapped)++;
  }
  for (size_t t = 0; t < print.truth.size(); ++t) {
    if (!print.truth[t].counted) continue;
    ++s.truthCounted;
    s.truthFound += tPaired[t] ? 1 : 0;
  }
  const double singularPx = kSingularExclusionMm * PixelsPerMm569();
  for (size_t f = 0; f < found.size(); ++f) {
    if (NearSingular(points[f].x, points[f].y, print, singularPx)) continue;
    ++s.extracted;
    s.extractedTrue += fPaired[f] ? 1 : 0;
  }
  return s;
}

void Blank(Rig& rig, int width, int height, uint8_t level) {
  std::fill(rig.pixels.begin(), rig.pixels.begin() + std::ptrdiff_t(width) * height, level);
  rig.current->width = uint16_t(width);
  rig.current->height = uint16_t(height);
  rig.current->resolution = analysis::kDpi569;
  rig.current->imageValid = 1;
}

void DrawLine(Rig& rig, Point a, Point b, int halfWidth, uint8_t level) {
  const int w = rig.current->width, h = rig.current->height;
  const double length = std::max(1.0, std::hypot(b.x - a.x, b.y - a.y));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distance from the segment.
      const double t = std::clamp(((x - a.x) * (b.x - a.x) + (y - a.y) * (b.y - a.y)) / (length * length), 0.0, 1.0);
      const double d = std::hypot(x - (a.x + t * (b.x - a.x)), y - (a.y + t * (b.y - a.y)));
      if (d <= halfWidth + 0.5) rig.pixels[size_t(y) * w + x] = level;
    }
}

void SetAnalysis(Rig& rig, const UniformAnalysis& a) {
  FingerWorkContext& c = *rig.current;
  analysis::Img_BlockGrid(c, rig.params);
  const int last = a.lastRow < 0 ? c.blockRows - 1 : a.lastRow;
  const int right = a.right < 0 ? c.blockCols - 1 : a.right;
  for (int row = 0; row < c.blockRows; ++row) {
    const bool in = row >= a.firstRow && row <= last;
    c.rowExtents[2 * row] = uint8_t(in ? a.left : 0);
    c.rowExtents[2 * row + 1] = uint8_t(in ? right : 0);
  }
  c.firstRow = uint8_t(a.firstRow);
  c.lastRow = uint8_t(last);
  const size_t blocks = size_t(c.blockCols) * c.blockRows;
  std::fill(c.orientationMap, c.orientationMap + blocks, a.code);
  std::fill(c.coherenceMap, c.coherenceMap + blocks, uint8_t(255));
  std::fill(c.qualityMap, c.qualityMap + blocks, a.quality);
  c.qualityValid = 1;
}

FollowRig::FollowRig(Rig& rig)
    : settings(Follow_Settings(rig.params)),
      bounds(Follow_Bounds(*rig.current, settings)),
      image(Extraction_Load(*rig.state, *rig.current, settings.discRadius)) {}

}  // namespace tg::extraction::testing
