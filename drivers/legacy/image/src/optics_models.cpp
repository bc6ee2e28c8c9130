// The two ray-trace models that turn the optics into a row-warp table: the
// standard prism model and the thin-lens model of the large-area scanners.
#include "tg/legacy/optics_models.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tg/legacy/scanner_codes.hpp"

namespace tg::legacy {
namespace {

// The value of pi every degree conversion of the models uses.
constexpr double kPi = 3.141592654;

double Rad(double deg) { return deg * kPi / 180.0; }
double Deg(double rad) { return rad * 180.0 / kPi; }

struct Point {
  double x = 0;
  double y = 0;
};

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Crossing of the line through p at angle a with the line through q at angle
// b (radians). Parallel lines give false.
bool Cross(Point p, double a, Point q, double b, Point* out) {
  const double ax = std::cos(a), ay = std::sin(a);
  const double bx = std::cos(b), by = std::sin(b);
  const double den = ax * by - ay * bx;
  if (std::fabs(den) < 1e-15) return false;
  const double t = ((q.x - p.x) * by - (q.y - p.y) * bx) / den;
  *out = Point{p.x + t * ax, p.y + t * ay};
  return true;
}

// Row positions P(r) along the platen and row pitches S(r) of the sensor rows.
struct RowProfile {
  std::vector<double> position;
  std::vector<double> pitch;
  double minPitch = 1;
};

// Fills the table rows from a profile; strictRule: the standard model's
// "advance while P(j) < position", otherwise the thin-lens "P(j) <= position"
// starting from row 1. Returns the last sensor row used within the target.
int FillRows(const RowProfile& profile, double step, int targetHeight, bool strictRule, RowWarpTable& table) {
  const int h = int(profile.position.size());
  const std::vector<double>& p = profile.position;
  const std::vector<double>& s = profile.pitch;
  table.rows = 0;
  int lastUsed = 0;
  if (h < 2 || p[h - 1] <= 0) return lastUsed;
  int i = 0;
  int j = strictRule ? 0 : 1;
  double position = 0;
  while (i < kWarpBuildRows && j < h && i < targetHeight + 100) {
    if (strictRule) {
      while (j < h && p[j] < position) ++j;
    } else {
      while (j < h && p[j] <= position) ++j;
    }
    if (j >= h - 1) break;
    if (j < 1) j = 1;
    const double above = position - p[j - 1];
    const double below = p[j] - position;
    table.sourceRow[i] = j;
    table.distAbove[i] = float(above);
    table.distBelow[i] = float(below);
    const double sum = above + below;
    table.rowPitch[i] = float(sum > 0 ? (below * s[j - 1] + above * s[j]) / sum : s[j]);
    if (i < targetHeight) lastUsed = j;
    ++i;
    position += step;
    if (position >= p[h - 1]) break;
  }
  table.rows = i;
  return lastUsed;
}

// Output width: half away from zero for the standard model, +0.5 and
// truncation for the thin-lens model (equal for positive values).
int OutputWidth(int ppi, double minPitch, int w) { return int(std::lround(ppi * minPitch * w / double(25.4f))); }

int SetSizes(int ppi, int targetWidth, int targetHeight, int warpedWidth, RowWarpTable& table) {
  table.outHeight = std::min(table.rows, targetHeight);
  table.padHeight = targetHeight - table.outHeight;
  table.padWidth = targetWidth - warpedWidth;
  table.outWidth = std::min(warpedWidth, targetWidth);
  if (table.padHeight > 12 * ppi / 500 || table.padWidth > 6 * ppi / 500) return kWarpNoFit;
  return 0;
}

}  // namespace

namespace {

// The standard prism model's rays: the platen origin g, the lens, the
// angles of the prism faces, and the half angles the sensor subtends
// down (phiV) and across (phiH).
struct PrismRays {
  Point g, origin, lens;
  double alpha = 0, beta = 0, gamma = 0, n = 1;
  double phiV = 0, phiH = 0;
};

// False when the optics give no geometry.
bool PrismRaysOf(const OpticsParams& o, int sx, int sy, PrismRays* out) {
  const double x = o.cameraAngle, n = o.prismIndex, f = o.focalLength;
  const int w = o.sensorWidth, h = o.sensorHeight;
  const double p = o.pixelPitchUm / 1000.0;
  PrismRays& r = *out;
  r.n = n;
  r.alpha = 225 - x, r.beta = 135 - x, r.gamma = 180 - x;
  const double epsilon = r.gamma - 90;
  r.g = Point{o.platenOffset * std::cos(Rad(epsilon)), o.platenOffset * std::sin(Rad(epsilon))};
  const Point c{r.g.x + 19.5 * std::cos(Rad(r.gamma)), r.g.y + 19.5 * std::sin(Rad(r.gamma))};
  Point o1, fold;
  const double axisAngle = 296 + Deg(std::asin(std::sin(Rad(4)) / n));
  if (!Cross(c, Rad(axisAngle), r.origin, Rad(26), &o1)) return false;
  const Point m{13.16 * std::cos(Rad(r.gamma - 180)), 13.16 * std::sin(Rad(r.gamma - 180))};
  if (!Cross(o1, Rad(300), m, Rad(240), &fold)) return false;
  const double co = Distance(c, o1);
  const double b = Distance(fold, o1) + (fold.x + 66.77) + co - 1.24;
  const double disc = b * b - 4 * f * b;
  if (disc < 0) return false;
  const double e = (b + std::sqrt(disc)) / 2;
  r.lens = Point{o1.x + (e - co) * std::cos(Rad(300)), o1.y + (e - co) * std::sin(Rad(300))};
  r.phiV = Deg(std::atan((e / f - 1) * (h / 2.0 * sy * p) / e));
  r.phiH = Deg(std::atan((e / f - 1) * (w / 2.0 * sx * p) / e));
  return true;
}

// Each sensor row's ray through the prism onto the platen: its position
// from the first row's and the platen width one pixel covers. False when a
// ray misses.
bool TraceRows(const PrismRays& rays, int w, int h, RowProfile& profile) {
  const double glassHalf = std::tan(std::asin(std::sin(Rad(rays.phiH)) / rays.n));
  profile.position.resize(size_t(h));
  profile.pitch.resize(size_t(h));
  double d0 = 0;
  for (int r = 0; r < h; ++r) {
    const double theta = (120 - rays.phiV) + r * 2 * rays.phiV / h;
    Point r1, r2;
    if (!Cross(rays.lens, Rad(theta), rays.origin, Rad(rays.alpha), &r1)) return false;
    const double rho = Deg(std::asin(std::sin(Rad(rays.beta - theta)) / rays.n));
    if (!Cross(r1, Rad(rays.beta - rho), rays.g, Rad(rays.gamma), &r2)) return false;
    const double d = Distance(r2, rays.g);
    if (r == 0) d0 = d;
    profile.position[size_t(r)] = r == 0 ? -1e-10 : d - d0;
    const double pitch = 2 * (Distance(r1, rays.lens) * std::tan(Rad(rays.phiH)) + Distance(r2, r1) * glassHalf) / w;
    profile.pitch[size_t(r)] = pitch;
    profile.minPitch = std::min(profile.minPitch, pitch);
  }
  return true;
}

// The output rows to skip at the top of an element kElement608x720 frame
// whose last rows went unused: those from its first 8 sensor rows, scaled
// to the output.
int SkippedTopRows(const RowWarpTable& table, int ppi, int sy) {
  int first = 0;
  while (first < table.rows && table.sourceRow[first] < 8) ++first;
  if (sy > 1) {
    first /= sy;
  } else if (ppi < 500) {
    first /= 2;
  }
  return first;
}

}  // namespace

int Model_Standard(const OpticsParams& o, int ppi, int targetWidth, int targetHeight, int sx, int sy,
                   RowWarpTable& table) {
  const int w = o.sensorWidth, h = o.sensorHeight;
  PrismRays rays;
  if (!PrismRaysOf(o, sx, sy, &rays)) return kWarpNoGeometry;
  RowProfile profile;
  if (!TraceRows(rays, w, h, profile)) return kWarpNoGeometry;

  const int warpedWidth = OutputWidth(ppi, profile.minPitch, w);
  if (warpedWidth <= 0) return kWarpNoFit;
  table.step = w * profile.minPitch / warpedWidth;
  table.sensorWidth = w;
  table.sensorHeight = h;
  table.cropLeft = 0;
  table.skipTop = 0;
  const int lastUsed = FillRows(profile, table.step, targetHeight, true, table);
  const int status = SetSizes(ppi, targetWidth, targetHeight, warpedWidth, table);
  if (status != 0) return status;
  if (o.elementType == kElement608x720 && h - lastUsed - 1 > 8) table.skipTop = SkippedTopRows(table, ppi, sy);
  return 0;
}

int Model_ThinLens(const OpticsParams& o, int ppi, int targetWidth, int targetHeight, RowWarpTable& table) {
  const double n = o.prismIndex, f = o.focalLength, u = o.objectDistance, d4 = o.prismFaceMm;
  const double p = o.pixelPitchUm / 1000.0;
  const int w = o.sensorWidth, h = o.sensorHeight;
  const double halfPi = M_PI / 2, quarterPi = M_PI / 4;

  const double g = Rad(90 - o.cameraAngle);
  const Point q{u - std::cos(g) * d4 / 2, -std::sin(g) * d4 / 2};
  const int axisRow = o.sensorHeightMm > 0 ? int(int(o.sensorHeightMm / p) * o.axisOffsetMm / o.sensorHeightMm) : h / 2;
  const int rowOffset = o.firstRow - axisRow;

  // One ray through the folded prism: entrance point and landing point.
  auto trace = [&](double offset, Point* entrance, Point* landing) {
    const double psi = std::atan(offset * (1 / u + 1 / f));
    if (!Cross(Point{}, psi, q, g, entrance)) return false;
    const double rho = std::asin(std::sin(halfPi - g + psi) / n);
    return Cross(*entrance, rho - halfPi + g, q, g - quarterPi, landing);
  };

  RowProfile profile;
  profile.position.resize(size_t(h));
  profile.pitch.resize(size_t(h));
  Point land0;
  for (int r = 0; r < h; ++r) {
    const double xr = (r + rowOffset) * p;
    Point entrance, landing;
    if (!trace(xr, &entrance, &landing)) return kWarpNoGeometry;
    if (r == 0) land0 = landing;
    profile.position[size_t(r)] = float(Distance(landing, land0));
    // The row's width in the straightened system.
    const double nd = Distance(entrance, Point{0, xr});
    const double gd = Distance(landing, entrance);
    auto unfolded = [&](double offset) {
      const double psi = std::atan(offset * (1 / nd + 1 / f));
      const double rho = std::asin(std::sin(psi) / n);
      return nd * std::tan(psi) + gd * std::tan(rho);
    };
    const int half = w / 2;
    const double pitch = std::fabs(unfolded(-half * p) - unfolded((w - half - 1) * p)) / w;
    profile.pitch[size_t(r)] = float(pitch);
    profile.minPitch = std::min(profile.minPitch, double(float(pitch)));
  }

  int warpedWidth = int(ppi * profile.minPitch * w / double(25.4f) + 0.5);
  if (warpedWidth <= 0) return kWarpNoFit;
  table.step = w * profile.minPitch / warpedWidth;
  table.sensorWidth = w;
  table.sensorHeight = h;
  table.skipTop = 0;
  FillRows(profile, table.step, targetHeight, false, table);
  table.cropLeft = 0;
  if (warpedWidth > targetWidth) {
    table.cropLeft = (warpedWidth - targetWidth) / 2;
    warpedWidth = targetWidth;
  }
  return SetSizes(ppi, targetWidth, targetHeight, warpedWidth, table);
}

}  // namespace tg::legacy
