#include "tg/enrollment/camera/warp_map.hpp"

#include <algorithm>
#include <cmath>

#include "tg/common/byte_reader.hpp"
#include "tg/common/cubic_kernel.hpp"

namespace tg::enrollment::camera {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPixelPitchMm = 0.0035;
constexpr int kAxisRow = 1198;  // trunc(2208 x 4.2 / 7.74): the optical axis on the sensor
constexpr double kNominalObjectMm = 247.0;
constexpr double kPrismShiftMm = 32.4;
constexpr double kPlatenFacet = kPi / 4;
constexpr double kOutputDpi = 500.0;
constexpr double kMmPerInch = 25.4;
constexpr int kMaxRowShortfall = 10;
constexpr int kMaxColumnShortfall = 5;

double Radians(double degrees) { return degrees * kPi / 180.0; }

struct Point {
  double x, y;
};

// The meeting point of the line through p with direction angle a and the
// line through q with direction angle b; false when they are parallel.
bool Intersect(Point p, double a, Point q, double b, Point& out) {
  const double det = std::sin(a - b);
  if (std::fabs(det) < 1e-12) return false;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double s = (dy * std::cos(b) - dx * std::sin(b)) / det;
  out = {p.x + s * std::cos(a), p.y + s * std::sin(a)};
  return std::isfinite(out.x) && std::isfinite(out.y);
}

// The lens on the optical axis (the x axis) at the origin, the prism beyond
// it: its entrance face (direction angle = the axis angle) and its platen
// face (a facet of 45 degrees to the entrance) meet at the prism edge, which
// lies on the axis the prism shift beyond the object plane; the prism's
// right-angle face is not on the path. A ray from the sensor point x mm off
// the axis is refracted at the entrance and ends on the platen.
class RayTrace {
 public:
  explicit RayTrace(const CameraOptics& optics)
      : index_(optics.prismIndex), entranceAngle_(Radians(optics.axisAngleDeg)) {}

  bool Platen(double x, double object, double image, Point& out) const {
    const Point edge{object + kPrismShiftMm, 0.0};
    const double theta = std::atan(x * (1.0 / object + 1.0 / image));
    Point entry;
    if (!Intersect({0.0, 0.0}, theta, edge, entranceAngle_, entry)) return false;
    const double incidence = std::sin(kPi / 2 - entranceAngle_ + theta);
    const double phi = std::asin(std::clamp(incidence / index_, -1.0, 1.0));
    const double direction = phi - kPi / 2 + entranceAngle_;
    return Intersect(entry, direction, edge, entranceAngle_ - kPlatenFacet, out);
  }

 private:
  double index_;
  double entranceAngle_;
};

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Per working row: its platen position from the first row (mm) and its pixel
// scale (mm per pixel). False when the optics give no increasing rows.
bool TraceRows(const CameraOptics& optics, int width, int height, int firstRow, std::vector<double>& position,
               std::vector<double>& scale) {
  const RayTrace trace(optics);
  const double f = optics.focalMm;
  const double image0 = 1.0 / (1.0 / f - 1.0 / kNominalObjectMm);
  const double tilt = Radians(optics.sensorTiltDeg);
  const int axisColumn = width / 2;  // the optical axis meets this column
  const double left = -double(axisColumn) * kPixelPitchMm;
  const double right = double(width - axisColumn - 1) * kPixelPitchMm;
  position.assign(size_t(height), 0.0);
  scale.assign(size_t(height), 0.0);
  Point first{};
  for (int j = 0; j < height; ++j) {
    const double offset = double(firstRow + j - kAxisRow) * kPixelPitchMm;
    const double image = image0 - offset * std::sin(tilt);
    const double object = 1.0 / (1.0 / f - 1.0 / image);
    if (!(object > 0) || !std::isfinite(object)) return false;
    Point p, l, r;
    if (!trace.Platen(offset * std::cos(tilt), object, image, p) || !trace.Platen(left, object, image, l) ||
        !trace.Platen(right, object, image, r))
      return false;
    if (j == 0) first = p;
    position[size_t(j)] = Distance(p, first);
    scale[size_t(j)] = Distance(l, r) / double(width);
    if (!(scale[size_t(j)] > 0) || !std::isfinite(scale[size_t(j)])) return false;
    if (j > 0 && !(position[size_t(j)] > position[size_t(j - 1)])) return false;
  }
  return true;
}

// The row i with position[i - 1] <= y < position[i] (1 <= i < count).
size_t RowAbove(const std::vector<double>& position, double y) {
  const auto it = std::upper_bound(position.begin(), position.end(), y);
  return std::clamp<size_t>(size_t(it - position.begin()), 1, position.size() - 1);
}

uint8_t Clamp255f(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); }

int Bilinear(const uint8_t* w, int width, int s, int tx, int ty) {
  const int p00 = w[s - 1], p01 = w[s], p10 = w[s + width - 1], p11 = w[s + width];
  const int w00 = (255 - tx) * (255 - ty), w01 = tx * (255 - ty), w10 = (255 - tx) * ty, w11 = tx * ty;
  return (p00 * w00 + p01 * w01 + p10 * w10 + p11 * w11) / (w00 + w01 + w10 + w11);
}

}  // namespace

bool CameraOptics_Parse(const uint8_t* header, CameraOptics& out) {
  ByteReader in(header, kOpticsHeaderBytes);
  int32_t index = 0, focal = 0, axis = 0, tilt = 0, rotation = 0;
  int16_t firstRow = 0, marginX = 0, marginY = 0;
  in.I32le(index);
  in.I32le(focal);
  in.I32le(axis);
  in.I32le(tilt);
  in.I32le(rotation);
  in.I16le(firstRow);
  in.I16le(marginX);
  in.I16le(marginY);
  if (!in.Ok() || index < 14000 || index > 16000 || focal < 210000 || focal > 390000 || axis < 810000 || axis > 990000)
    return false;
  out.prismIndex = index / 10000.0;
  out.focalMm = float(focal) / 10000.0f;
  out.axisAngleDeg = float(axis) / 10000.0f;
  out.sensorTiltDeg = float(tilt) / 10000.0f;
  out.rotationDeg = float(rotation) / 10000.0f;
  out.firstRow = firstRow;
  out.marginX = marginX;
  out.marginY = marginY;
  return true;
}

WarpSize Warp_SizeClass(int finestWidth, int marginX) {
  WarpSize size{900, 900, 0};
  if (finestWidth > 1500) size = {1600, 1500, 0};
  if (finestWidth <= 950) size = {800, 750, 0};
  if (finestWidth > size.width) size.leftMargin = std::clamp(finestWidth - size.width - 1, 0, std::max(marginX, 0));
  return size;
}

WarpMap WarpMap_Build(const CameraOptics& optics, int width, int height, int firstRow) {
  WarpMap map;
  map.workWidth = width;
  map.workHeight = height;
  std::vector<double> position, scale;
  if (width < 5 || height < 5 || !TraceRows(optics, width, height, firstRow, position, scale)) return map;
  const double finest = *std::min_element(scale.begin(), scale.end());
  const double e = finest * kOutputDpi * double(width) / kMmPerInch + 0.5;
  if (!(e >= 1.0 && e < 1e5)) return map;
  const int finestWidth = int(e);
  const double pitch = double(width) * finest / double(finestWidth);
  int rows = 0;
  while (rows < kWarpMaxRows && double(rows) * pitch < position.back()) ++rows;

  const WarpSize size = Warp_SizeClass(finestWidth, optics.marginX);
  int top = 0;
  if (rows > size.height) {
    top = std::clamp(rows - size.height - 1, 0, std::max(optics.marginY, 0));
    // The cubic taps need a row above the lower source row.
    while (top < rows && RowAbove(position, double(top) * pitch) < 2) ++top;
  }
  map.finestWidth = finestWidth;
  if (rows - top < size.height - kMaxRowShortfall || finestWidth < size.width - kMaxColumnShortfall) return map;

  const int freeLeft = finestWidth < size.width ? (size.width - finestWidth) / 2 : 0;
  const double rotation = Radians(optics.rotationDeg);
  const double cosR = std::cos(rotation), sinR = std::sin(rotation);
  const double centreY = (double(top) + size.height / 2.0) * pitch;
  map.entries.resize(size_t(size.width) * size_t(size.height));
  const int axisColumn = width / 2;
  for (int v = 0; v < size.height; ++v) {
    for (int u = 0; u < size.width; ++u) {
      double x = (double(u + size.leftMargin - freeLeft) - finestWidth / 2.0) * pitch;
      double y = double(v + top) * pitch;
      if (rotation != 0.0) {
        const double dy = y - centreY;
        const double rx = x * cosR - dy * sinR;
        y = centreY + x * sinR + dy * cosR;
        x = rx;
      }
      const size_t i = RowAbove(position, y);
      const double span = position[i] - position[i - 1];
      const double fy = std::clamp((y - position[i - 1]) / span, 0.0, 1.0);
      const double rowScale = scale[i - 1] + fy * (scale[i] - scale[i - 1]);
      // Every tap of the 4 x 4 neighbourhood stays inside the frame.
      const double sx = std::clamp(double(axisColumn) + x / rowScale, 1.0, double(width - 3));
      const double sy = std::clamp(double(i - 1) + fy, 1.0, double(height - 3));
      const int col = std::min(int(sx), width - 3), row = std::min(int(sy), height - 3);
      WarpEntry& entry = map.entries[size_t(v) * size_t(size.width) + size_t(u)];
      entry.source = row * width + col + 1;
      entry.tx = Cubic_EntryIndex(float(sx - col));
      entry.ty = Cubic_EntryIndex(float(sy - row));
    }
  }
  map.outWidth = size.width;
  map.outHeight = size.height;
  map.leftMargin = size.leftMargin;
  map.topMargin = top;
  return map;
}

void WarpMap_ApplyBilinear(const WarpMap& map, const uint8_t* working, uint8_t* out) {
  const int w = map.workWidth;
  const long total = long(w) * map.workHeight;
  for (size_t k = 0; k < map.entries.size(); ++k) {
    const WarpEntry& e = map.entries[k];
    out[k] = e.source >= 1 && e.source + w < total ? uint8_t(Bilinear(working, w, e.source, e.tx, e.ty)) : 0;
  }
}

void WarpMap_ApplyCubic(const WarpMap& map, const uint8_t* working, uint8_t* out) {
  const CubicKernelTable& kernel = Cubic_KernelTableSharp();
  const int w = map.workWidth, U = map.outWidth, V = map.outHeight;
  const long total = long(w) * map.workHeight;
  for (int v = 0; v < V; ++v) {
    for (int u = 0; u < U; ++u) {
      const size_t k = size_t(v) * size_t(U) + size_t(u);
      const WarpEntry& e = map.entries[k];
      const long s = e.source;
      // The 4 x 4 taps: one row above the lower source row, one column left
      // of the left-hand pixel.
      const long base = s - 2 - w;
      const bool inner = u >= 1 && u <= U - 3 && v >= 1 && v <= V - 3 && s > w + 1;
      if (inner && base >= 0 && base + 3L * w + 3 < total) {
        const uint8_t* hw = kernel.weights[kCubicHorizontal][e.tx];
        const uint8_t* vw = kernel.weights[kCubicVertical][e.ty];
        const int hn = kernel.normalisers[kCubicHorizontal][e.tx];
        int sum = 0;
        for (int r = 0; r < 4; ++r) {
          const uint8_t* row = working + base + long(r) * w;
          int h = 0;
          for (int t = 0; t < 4; ++t) h += (hw[t] - kCubicWeightOffset) * row[t];
          sum += h / hn * (vw[r] - kCubicWeightOffset);
        }
        out[k] = Clamp255f(float(sum) / float(kernel.normalisers[kCubicVertical][e.ty]));
      } else {
        out[k] = s >= 1 && s + w < total ? uint8_t(Bilinear(working, w, int(s), e.tx, e.ty)) : 0;
      }
    }
  }
}

}  // namespace tg::enrollment::camera
