/*
 * Decodes the camera's calibration and implements the per-pixel steps of the frame chains. A zlib
 * block is inflated and parsed into register values and, per mode, two flat-field maps, each
 * expanded from a coarse grid by bilinear cells and given a level. The correction functions move
 * each pixel by offsets taken from its map values and those levels. Tone curves map bytes through
 * a smoothed three-segment curve held in hundredths. The other functions turn frames, gather
 * histogram statistics and raise local contrast.
 */
#include "tg/enrollment/camera/frame_correction.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "tg/common/byte_reader.hpp"

namespace tg::enrollment::camera {
namespace {

constexpr int kMinGridStep = 2;
constexpr int kMaxGridStep = 32;

uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Fills an n x k cell from (x0, y0) by bilinear interpolation of its corner
// values; parts outside the map are skipped. A value is
// ((n-1-x) L + x R) / ((n-1)(k-1)) rounded down, L and R the row's ends
// weighted by k-1 (without the factors that are 0 for a side of 1). Along a
// row the numerator grows by R - L a pixel, so quotient and remainder are
// carried from pixel to pixel rather than divided anew: the same values.
void FillCell(uint8_t* map, int width, int height, int x0, int y0, int n, int k, int tl, int tr, int bl, int br) {
  const int xFirst = std::max(0, -x0), xEnd = std::min(n, width - x0);
  if (xFirst >= xEnd) return;
  for (int y = 0; y < k; ++y) {
    const int row = y0 + y;
    if (row < 0 || row >= height) continue;
    int left = tl, right = tr, divisor = 1;
    if (k > 1) {
      left = (k - 1 - y) * tl + y * bl;
      right = (k - 1 - y) * tr + y * br;
      divisor = k - 1;
    }
    uint8_t* out = map + size_t(row) * size_t(width) + x0;
    if (n == 1) {
      out[0] = uint8_t(left / divisor);
      continue;
    }
    // Corner values are bytes, so every numerator is at least 0.
    divisor *= n - 1;
    const int numerator = (n - 1) * left + xFirst * (right - left);
    int q = numerator / divisor, r = numerator % divisor;
    const int stepQ = (right - left) / divisor, stepR = (right - left) % divisor;
    for (int x = xFirst; x < xEnd; ++x) {
      out[x] = uint8_t(q);
      q += stepQ;
      r += stepR;
      if (r >= divisor) {
        r -= divisor;
        ++q;
      } else if (r < 0) {
        r += divisor;
        --q;
      }
    }
  }
}

// The outer value beyond edge value a with inner neighbour b, as a byte.
int Extrapolate(int a, int b) { return uint8_t(2 * a - b); }

// One mode's maps read from the block: grids A and B expanded over the
// mode's working frame.
bool ReadModeMaps(ByteReader& in, int mode, int width, int height, int stepA, int stepB, FlatField& field) {
  const CameraMode& m = kCameraModes[mode];
  // The maps are read at the working frame's pixels with a stride of width:
  // they must cover it and fit the mode's storage.
  if (width < m.width || width > m.mapStorageWidth || height != m.height) return false;
  const int steps[2] = {stepA, stepB};
  std::vector<uint8_t>* maps[2] = {&field.a, &field.b};
  int levels[2] = {0, 0};
  for (int g = 0; g < 2; ++g) {
    // For example, width 800 with step 16 gives 50 grid columns; at least 2 x 2 are needed so that
    // every edge has an inner neighbour to extrapolate from.
    const int gw = width / steps[g], gh = height / steps[g];
    if (gw < 2 || gh < 2) return false;
    const uint8_t* grid = nullptr;
    if (!in.View(size_t(gw) * size_t(gh), &grid)) return false;
    maps[g]->assign(size_t(width) * size_t(height), 0);
    FlatField_ExpandGrid(grid, width, height, steps[g], maps[g]->data());
    // Grid A's level always adds the standard deviation; grid B's adds it only in mode 0.
    const bool withSpread = g == 0 || mode == 0;
    levels[g] = FlatField_GridLevel(grid, size_t(gw) * size_t(gh), withSpread);
  }
  // Level B divides the correction of the final frame.
  if (levels[1] < 1) return false;
  field.mapWidth = width;
  field.mapHeight = height;
  field.levelA = levels[0];
  field.levelB = levels[1];
  return true;
}

}  // namespace

int Calibration_Decode(const uint8_t* stream, size_t size, Calibration& out) {
  Calibration work;
  return Calibration_Decode(stream, size, out, work);
}

int Calibration_Decode(const uint8_t* stream, size_t size, Calibration& out, Calibration& work) {
  // Room for the largest block, left uncleared: only the bytes inflated are
  // read, and most calibrations take a small part of it.
  const std::unique_ptr<uint8_t[]> block(new uint8_t[kCalibrationMaxInflated]);
  uLongf length = uLongf(kCalibrationMaxInflated);
  const int z = uncompress(block.get(), &length, stream, uLong(size));
  // zlib's non-zero code is returned as is, for instance when the block exceeds
  // kCalibrationMaxInflated.
  if (z != Z_OK) return z;
  return Calibration_Parse(block.get(), size_t(length), out, work);
}

int Calibration_Parse(const uint8_t* block, size_t size, Calibration& out) {
  Calibration work;
  return Calibration_Parse(block, size, out, work);
}

int Calibration_Parse(const uint8_t* block, size_t size, Calibration& out, Calibration& work) {
  ByteReader in(block, size);
  // Every field of c is written before it can succeed.
  Calibration& c = work;
  for (auto& reg : c.registers.values)
    for (int32_t& v : reg) in.I32le(v);
  int32_t width = 0, height = 0;
  uint8_t stepA = 0, stepB = 0;
  in.I32le(width);
  in.I32le(height);
  in.U8(stepA);
  in.U8(stepB);
  // A short block, or a grid step outside 2 to 32, fails before any map is read.
  if (!in.Ok() || stepA < kMinGridStep || stepA > kMaxGridStep || stepB < kMinGridStep || stepB > kMaxGridStep)
    return -1;
  for (int mode = 0; mode < kCameraModeCount; ++mode) {
    // Mode 0 uses the size read before the steps; each later mode carries its own size ahead of
    // its grids.
    if (mode > 0 && !(in.I32le(width) && in.I32le(height))) return -1;
    if (!ReadModeMaps(in, mode, width, height, stepA, stepB, c.modes[mode])) return -1;
  }
  // On success out takes the new calibration and work takes the previous one; on any failure out
  // is untouched.
  std::swap(out, c);
  return 0;
}

void FlatField_ExpandGrid(const uint8_t* grid, int width, int height, int step, uint8_t* map) {
  const int gw = width / step, gh = height / step;
  // For example, width 800 with step 16 gives gw 50, e 1600 and n 17, with cell centres cx(j) = 8
  // + 16j; each cell spans one centre to the next inclusive, sharing that column with its
  // neighbour.
  const int e = width * 100 / gw, d = height * 100 / gh;  // block size in hundredths
  const int n = e / 100 + 1, k = d / 100 + 1;
  auto g = [&](int i, int j) { return int(grid[size_t(i) * size_t(gw) + size_t(j)]); };
  auto cx = [&](int j) { return (e / 2 + j * e) / 100; };
  auto cy = [&](int i) { return (d / 2 + i * d) / 100; };
  for (int i = 0; i + 1 < gh; ++i) {
    const int y0 = cy(i);
    for (int j = 0; j + 1 < gw; ++j)
      FillCell(map, width, height, cx(j), y0, n, k, g(i, j), g(i, j + 1), g(i + 1, j), g(i + 1, j + 1));
    // A strip from column 0 to the first centre, whose outer corners are extrapolated from the
    // first two grid columns.
    FillCell(map, width, height, 0, y0, cx(0) + 1, k, Extrapolate(g(i, 0), g(i, 1)), g(i, 0),
             Extrapolate(g(i + 1, 0), g(i + 1, 1)), g(i + 1, 0));
    const int last = gw - 1, xl = cx(last);
    // A strip from the last centre to the right edge, extrapolated the same way.
    FillCell(map, width, height, xl, y0, width - xl, k, g(i, last), Extrapolate(g(i, last), g(i, last - 1)),
             g(i + 1, last), Extrapolate(g(i + 1, last), g(i + 1, last - 1)));
  }
  const size_t w = size_t(width);
  const int top = std::min(cy(0), height - 1);
  // Rows above the first centre copy the first filled row; rows below the last centre each repeat
  // the row above.
  for (int y = 0; y < top; ++y) std::memcpy(map + size_t(y) * w, map + size_t(top) * w, w);
  for (int y = std::max(cy(gh - 1) + 1, 1); y < height; ++y)
    std::memcpy(map + size_t(y) * w, map + size_t(y - 1) * w, w);
}

int FlatField_GridLevel(const uint8_t* grid, size_t count, bool withSpread) {
  if (count == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += grid[i];
  const double mean = sum / double(count);
  double sq = 0;
  for (size_t i = 0; i < count; ++i) sq += (grid[i] - mean) * (grid[i] - mean);
  const double spread = withSpread ? std::sqrt(sq / double(count)) : 0.0;
  // For example, mean 180 with deviation 12.4 gives 192.
  return std::min(int(mean + spread + 0.5), 255);
}

void Frame_QuarterTurn(const uint8_t* frame, int columns, int rows, uint8_t* working) {
  // working (y, x) takes frame column columns-1-y of frame row rows-1-x. With 1502 rows the width
  // is 1500, and frame rows 0 and 1 are dropped.
  const int width = rows & ~3, height = columns;
  constexpr int kTile = 64;  // keeps both sides of the turn in the cache
  for (int y0 = 0; y0 < height; y0 += kTile)
    for (int x0 = 0; x0 < width; x0 += kTile) {
      const int y1 = std::min(y0 + kTile, height), x1 = std::min(x0 + kTile, width);
      for (int y = y0; y < y1; ++y) {
        uint8_t* out = working + size_t(y) * size_t(width);
        const uint8_t* src = frame + size_t(columns - 1 - y);
        for (int x = x0; x < x1; ++x) out[x] = src[size_t(rows - 1 - x) * size_t(columns)];
      }
    }
}

// Reversing the bytes turns the image by 180 degrees.
void Frame_HalfTurn(uint8_t* image, size_t count) { std::reverse(image, image + count); }

int FlatField_CapturePixel(int v, int a, int b, int levelA, int levelB) {
  int r;
  if (v <= b) {
    // For example, v 50, b 100 and levelB 110: 50 / (100/51 + 1) = 25, then 50 + 85 x 10 / 110 =
    // 57. levelB is at least 1 after parsing.
    r = v + (levelB - (b - v) / (b / (v + 1) + 1)) * (levelB - b) / levelB;
    if (v == 0) r = (r + levelB / (b + 1)) / 2;
  } else if (v > a) {
    // Above a, v moves by levelA - a.
    r = levelA - a + v;
  } else if (a == b) {
    r = levelA;
  } else {
    // Blends levelA - a and levelB - b by closeness: v 150, a 200, b 100 with levels 220 and 110
    // give 150 + 15 = 165. The divisor is 10(a - b), positive since b < v <= a.
    r = v + ((levelA - a) * (v - b) * 10 + (levelB - b) * (a - v) * 10) / ((a - v) * 10 + (v - b) * 10);
  }
  return Clamp255(r);
}

int FlatField_PreviewPixel(int v, int a, int b, int levelA, int levelB) {
  // The test is against levelB, not b: v 80 with b 100 and levelB 110 gives 80 + 10 x 80 / 101 =
  // 87.
  const int r = v > levelB ? levelA - a + v : v + (levelB - b) * v / (b + 1);
  return Clamp255(r);
}

void FlatField_CorrectCapture(uint8_t* image, int width, int height, const FlatField& field) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * size_t(width);
    // Map rows lie mapWidth apart, which may exceed the frame's width.
    const uint8_t* a = field.a.data() + size_t(y) * size_t(field.mapWidth);
    const uint8_t* b = field.b.data() + size_t(y) * size_t(field.mapWidth);
    for (int x = 0; x < width; ++x)
      row[x] = uint8_t(FlatField_CapturePixel(row[x], a[x], b[x], field.levelA, field.levelB));
  }
}

void FlatField_CorrectPreview(uint8_t* image, int width, int height, const FlatField& field) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * size_t(width);
    const uint8_t* a = field.a.data() + size_t(y) * size_t(field.mapWidth);
    const uint8_t* b = field.b.data() + size_t(y) * size_t(field.mapWidth);
    for (int x = 0; x < width; ++x)
      row[x] = uint8_t(FlatField_PreviewPixel(row[x], a[x], b[x], field.levelA, field.levelB));
  }
}

// Maps 0..x1 linearly to 0..m, x1..x2 to m..255-m, and x2..255 to 255-m..255. Each inner value is
// then averaged 1-2-1 with its neighbours and stored in hundredths.
ToneCurve ToneCurve_Build(int low, int high, int margin) {
  const int m = std::max(margin, 1);
  const int x1 = std::max(low, 1), x2 = std::min(high, 254);
  float value[256];
  // Segments in order; a later one wins where breakpoints cross.
  for (int x = 0; x < x1 && x < 255; ++x) value[x] = float(x) * (float(m) / float(x1));
  for (int x = x1; x < x2; ++x) value[x] = float(m) + float(x - x1) * (float(255 - 2 * m) / float(x2 - x1));
  for (int x = std::max(x2, 0); x < 255; ++x) value[x] = float(255 - m) + float(x - x2) * (float(m) / float(255 - x2));
  value[255] = 255.0f;
  ToneCurve curve;
  curve.values[0] = int32_t(value[0] * 100.0f);
  curve.values[255] = 25500;
  for (int k = 1; k < 255; ++k)
    curve.values[k] = int32_t((value[k - 1] + 2.0f * value[k] + value[k + 1]) * 0.25f * 100.0f);
  return curve;
}

ToneCurve ToneCurve_Default() { return ToneCurve_Build(10, 254, 1); }

ToneCurve ToneCurve_ForCapture(const FlatField& field, int contrastMode) {
  if (field.levelA == 0) return ToneCurve_Default();
  // For example, levels A 220 and B 60: contrast mode 0 builds (30, 200, 4), the other modes (60,
  // 200, 2).
  if (contrastMode == 0) return ToneCurve_Build(field.levelB >> 1, field.levelA - 20, 4);
  return ToneCurve_Build(field.levelB, field.levelA - 20, 2);
}

ToneCurve ToneCurve_ForPreview(const FlatField& field) {
  if (field.levelA == 0) return ToneCurve_Default();
  return ToneCurve_Build(field.levelB, field.levelA - 20, 2);
}

void ToneCurve_Apply(const ToneCurve& curve, uint8_t* image, size_t count) {
  if (count == 0) return;
  uint8_t lut[256];
  // Rounds hundredths to the nearest byte: 12355 gives 124.
  for (int v = 0; v < 256; ++v) lut[v] = Clamp255((curve.values[v] + 50) / 100);
  image[0] = Clamp255(curve.values[image[0]] / 100);
  for (size_t i = 1; i < count; ++i) image[i] = lut[image[i]];
}

FrameStats Frame_Statistics(const uint8_t* image, int width, int height) {
  uint64_t hist[256] = {};
  // In images of 1000 rows or more, the left tenth of the columns is left out.
  const int firstColumn = height >= 1000 ? width / 10 : 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image + size_t(y) * size_t(width);
    for (int x = firstColumn; x < width; ++x) ++hist[row[x]];
  }
  uint64_t n = 0;
  for (uint64_t h : hist) n += h;
  FrameStats s;
  if (n == 0) return s;
  s.peak = 1;
  // Bins 0 and 255 never become peaks. The second peak is simply the largest other bin in 1..254,
  // not necessarily a local maximum.
  for (int i = 2; i <= 254; ++i)
    if (hist[i] > hist[s.peak]) s.peak = i;
  s.secondPeak = s.peak == 1 ? 2 : 1;
  for (int i = 1; i <= 254; ++i)
    if (i != s.peak && hist[i] > hist[s.secondPeak]) s.secondPeak = i;
  // Bin 0 adds nothing to the sum but counts in n, so the mean covers all pixels.
  double sum = 255.0 * double(hist[255]);
  for (int i = 1; i <= 254; ++i) sum += double(i) * double(hist[i]);
  s.mean = int(float(sum / double(n)) + 0.5f);
  double sq = 0;
  for (int i = 0; i < 256; ++i) sq += double(s.mean - i) * double(s.mean - i) * double(hist[i]);
  s.spread = std::sqrt(sq / double(n));
  s.low = s.mean;
  // low is the first bin from 1 below the mean that holds at least 20 pixels, or the mean when
  // none does.
  for (int i = 1; i < s.mean; ++i)
    if (hist[i] >= 20) {
      s.low = i;
      break;
    }
  return s;
}

void Frame_LocalContrast(const uint8_t* src, uint8_t* dst, int width, int height) {
  const size_t w = size_t(width), total = w * size_t(height);
  if (width < 2 || height < 2) {
    std::memcpy(dst, src, total);
    return;
  }
  // The first row plus one pixel, and the last row plus the pixel before it, are copied as they
  // are. Pixels at the other row ends take neighbours across the wrap of the flat index.
  const size_t tail = w * size_t(height - 1) - 1;
  std::memcpy(dst, src, w + 1);
  std::memcpy(dst + tail, src + tail, w + 1);
  for (size_t i = w + 1; i < tail; ++i) {
    const int b = src[i];
    if (b < 51 || b > 204) {
      dst[i] = uint8_t(b);
      continue;
    }
    const int s = src[i - w - 1] + src[i - w] + src[i - w + 1] + src[i + w - 1] + src[i + w] + src[i + w + 1];
    if (s == 0) {
      dst[i] = uint8_t(b);
      continue;
    }
    // The pixel moves away from the mean of its three upper and three lower neighbours with gain
    // (128 - |128 - b|)/128: b 128 with neighbour mean 100 gives 156.
    dst[i] = Clamp255(b + ((128 - std::abs(128 - b)) * (b - s / 6)) / 128);
  }
}

void Frame_DetailBoost(const uint8_t* src, uint8_t* dst, int width, int height, std::vector<int32_t>& scratch) {
  constexpr int kRadius = 4, kSide = 2 * kRadius + 1;
  const long w = width;
  // Outputs run from flat index 4w + 4 to w(h - 5) - 9, so every 9 x 9 window stays inside the
  // image; pixels outside that span are not written.
  const long count = w * (long(height) - 9) - 12;
  if (width < kSide || count <= 0) return;
  const long first = kRadius * w + kRadius, last = first + count - 1;
  // Column sums over nine rows at every flat index a window reaches; the
  // windows run along the flat index, so they wrap at row ends.
  const long lo = first - kRadius, hi = last + kRadius;
  scratch.resize(size_t(hi - lo + 1));
  for (long j = lo; j <= hi; ++j) {
    int32_t s = 0;
    for (int dy = -kRadius; dy <= kRadius; ++dy) s += src[j + dy * w];
    scratch[size_t(j - lo)] = s;
  }
  int32_t window = 0;
  for (long j = first - kRadius; j <= first + kRadius; ++j) window += scratch[size_t(j - lo)];
  // Each step adds the column sum entering on the right and drops the one leaving on the left.
  for (long i = first;; ++i) {
    const int v = src[i];
    const int mean = window / (kSide * kSide);
    const int d = std::clamp(v - mean + 128, 0, 255);
    // The gap to the 81-pixel mean, clamped to -128..127, is added scaled by v/384: v 150 over
    // mean 120 gives 150 + 11 = 161.
    dst[i] = Clamp255(v + (d - 128) * v / 384);
    if (i == last) break;
    window += scratch[size_t(i + kRadius + 1 - lo)] - scratch[size_t(i - kRadius - lo)];
  }
}

}  // namespace tg::enrollment::camera
