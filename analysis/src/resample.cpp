#include "tg/analysis/resample.hpp"

#include <algorithm>

#include "tg/analysis/exact_division.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/common/cubic_kernel.hpp"

namespace tg::analysis {
namespace {

constexpr int kSource1000Side = 1000;
constexpr int k500Side = 500;
constexpr int k569Side = 568;
constexpr int kMinDestinationSide = 2;  // the step size divides by (side - 1)
constexpr int kMaxGrey = 255;

size_t Pixels(int width, int height) { return size_t(width) * size_t(height); }

bool ResampleArgumentsValid(const uint8_t* source, int sw, int sh, const uint8_t* destination, size_t capacity, int dw,
                            int dh) {
  if (!source || !destination || sw < 1 || sh < 1) return false;
  if (dw < kMinDestinationSide || dh < kMinDestinationSide) return false;
  return Pixels(dw, dh) <= capacity;
}

// The destination is resampled in strips of columns, so that the sampling of
// each column and the horizontal sums of the source rows a strip reads fit in
// a fixed block on the stack.
constexpr int kStripColumns = 256;

// |row sum x vertical weight| stays within the exact divisions: the weights
// are bytes less 42 (-42..213) and the pixels bytes.
static_assert(int64_t(kCubicTaps) * 213 * 255 * 213 < (int64_t(1) << kExactNumeratorBits));

// The horizontal normalisers of the kernel table as divisors (every entry a
// fraction can select has a positive normaliser, about 210).
struct KernelDivisors {
  ExactDivisor horizontal[kCubicEntries];
};

const KernelDivisors& Divisors() {
  static const KernelDivisors divisors = [] {
    KernelDivisors d{};
    const CubicKernelTable& kernel = Cubic_KernelTable();
    for (int e = kCubicFirstEntry; e <= kCubicLastEntry; ++e)
      d.horizontal[e] = ExactDivisor_For(std::max(kernel.normalisers[kCubicHorizontal][e], 1));
    return d;
  }();
  return divisors;
}

// Sampling of one destination column: source column c at or left of x, the
// weights of columns c - 1 .. c + 2, and the nearest column for the border.
struct ColumnSampling {
  int first;  // c - 1
  int nearest;
  int32_t weight[kCubicTaps];
  ExactDivisor normaliser;
};

// A strip of destination columns [j0, j0 + count), of which [inside0,
// inside1) have their 4 columns inside the source (c grows with the column,
// so those columns are consecutive), and the horizontal sums of the last
// source rows read, one ring slot per row (row & 3: the rows a destination
// row reads are 4 consecutive ones, and they only move down).
struct Strip {
  int j0, count, inside0, inside1;
  ColumnSampling columns[kStripColumns];
  int32_t sums[kCubicTaps][kStripColumns];
  int slotRow[kCubicTaps];
};

void SampleColumns(Strip& s, int sw, float sx) {
  const CubicKernelTable& kernel = Cubic_KernelTable();
  const KernelDivisors& divisors = Divisors();
  s.inside0 = s.count;
  s.inside1 = 0;
  for (int jj = 0; jj < s.count; ++jj) {
    const float x = float(s.j0 + jj) * sx;
    const int c = int(x);
    ColumnSampling& col = s.columns[jj];
    col.first = c - 1;
    col.nearest = std::min(int(x + 0.5f), sw - 1);
    if (!(c > 0 && c + 2 < sw)) continue;
    s.inside0 = std::min(s.inside0, jj);
    s.inside1 = jj + 1;
    const uint8_t ex = Cubic_EntryIndex(x - float(c));
    for (int u = 0; u < kCubicTaps; ++u) col.weight[u] = kernel.weights[kCubicHorizontal][ex][u] - kCubicWeightOffset;
    col.normaliser = divisors.horizontal[ex];
  }
  std::fill(s.slotRow, s.slotRow + kCubicTaps, -1);
}

// The weighted sums of the 4 columns of every inside column of the strip on
// source row `row`, computed once per strip and row.
const int32_t* HorizontalSums(Strip& s, const uint8_t* source, int sw, int row) {
  const int slot = row & (kCubicTaps - 1);
  int32_t* sums = s.sums[slot];
  if (s.slotRow[slot] == row) return sums;
  s.slotRow[slot] = row;
  const uint8_t* line = source + size_t(row) * size_t(sw);
  for (int jj = s.inside0; jj < s.inside1; ++jj) {
    const ColumnSampling& col = s.columns[jj];
    const uint8_t* p = line + col.first;
    sums[jj] = col.weight[0] * p[0] + col.weight[1] * p[1] + col.weight[2] * p[2] + col.weight[3] * p[3];
  }
  return sums;
}

uint8_t NearestRow(const uint8_t* line, const Strip& s, int jj) { return line[s.columns[jj].nearest]; }

// One destination row of the strip at source row position y. Each row sum is
// scaled by its vertical weight and divided by the horizontal normaliser in
// integers (truncating); only the last division is in floating point.
void ResampleStripRow(Strip& s, const uint8_t* source, int sw, int sh, float y, uint8_t* out) {
  const uint8_t* nearestLine = source + size_t(std::min(int(y + 0.5f), sh - 1)) * size_t(sw);
  const int r = int(y);
  if (!(r >= 1 && r + 2 < sh)) {
    for (int jj = 0; jj < s.count; ++jj) out[jj] = NearestRow(nearestLine, s, jj);
    return;
  }
  const CubicKernelTable& kernel = Cubic_KernelTable();
  const uint8_t ey = Cubic_EntryIndex(y - float(r));
  const float ny = float(kernel.normalisers[kCubicVertical][ey]);
  int32_t wy[kCubicTaps];
  const int32_t* sums[kCubicTaps];
  for (int t = 0; t < kCubicTaps; ++t) {
    wy[t] = kernel.weights[kCubicVertical][ey][t] - kCubicWeightOffset;
    sums[t] = HorizontalSums(s, source, sw, r - 1 + t);
  }
  for (int jj = 0; jj < s.inside0; ++jj) out[jj] = NearestRow(nearestLine, s, jj);
  for (int jj = s.inside0; jj < s.inside1; ++jj) {
    const ExactDivisor& nx = s.columns[jj].normaliser;
    int32_t sum = 0;
    for (int t = 0; t < kCubicTaps; ++t) sum += ExactDivisor_Divide(sums[t][jj] * wy[t], nx);
    const float value = std::clamp(float(sum) / ny, 0.0f, float(kMaxGrey));
    out[jj] = uint8_t(int(value + 0.5f));
  }
  for (int jj = s.inside1; jj < s.count; ++jj) out[jj] = NearestRow(nearestLine, s, jj);
}

// Checks the output size of a conversion, resamples when both buffers are
// given and reports the size.
int Convert(const uint8_t* source, int width, int height, uint8_t* destination, size_t capacity, int ow, int oh,
            int* outWidth, int* outHeight) {
  if (!outWidth || !outHeight || width < 1 || height < 1) return kResampleRefused;
  if (ow < kMinDestinationSide || oh < kMinDestinationSide) return kResampleRefused;
  if (ow > kMaxImageWidth || oh > kMaxImageHeight) return kResampleRefused;
  if (source && destination && Img_ResampleBicubic(source, width, height, destination, capacity, ow, oh) != 0)
    return kResampleRefused;
  *outWidth = ow;
  *outHeight = oh;
  return 0;
}

}  // namespace

int Img_ResampleBicubic(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                        size_t destinationCapacity, int destinationWidth, int destinationHeight) {
  if (!ResampleArgumentsValid(source, sourceWidth, sourceHeight, destination, destinationCapacity, destinationWidth,
                              destinationHeight))
    return kResampleRefused;
  const float sx = float(sourceWidth - 1) / float(destinationWidth - 1);
  const float sy = float(sourceHeight - 1) / float(destinationHeight - 1);
  Strip strip;
  for (int j0 = 0; j0 < destinationWidth; j0 += kStripColumns) {
    strip.j0 = j0;
    strip.count = std::min(kStripColumns, destinationWidth - j0);
    SampleColumns(strip, sourceWidth, sx);
    for (int i = 0; i < destinationHeight; ++i)
      ResampleStripRow(strip, source, sourceWidth, sourceHeight, float(i) * sy,
                       destination + Pixels(destinationWidth, i) + size_t(j0));
  }
  return 0;
}

int Img_Convert1000To500(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                         int* outWidth, int* outHeight) {
  if (width != kSource1000Side || height != kSource1000Side) return kResampleRefused;
  return Convert(source, width, height, destination, destinationCapacity, k500Side, k500Side, outWidth, outHeight);
}

int Img_Convert1000To569(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                         int* outWidth, int* outHeight) {
  if (width != kSource1000Side || height != kSource1000Side) return kResampleRefused;
  return Convert(source, width, height, destination, destinationCapacity, k569Side, k569Side, outWidth, outHeight);
}

int Img_Convert500To569(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                        int* outWidth, int* outHeight) {
  int ow = 0, oh = 0;
  Img_SizeTo569(width, height, &ow, &oh);
  return Convert(source, width, height, destination, destinationCapacity, ow, oh, outWidth, outHeight);
}

int Img_Convert569To500(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                        int* outWidth, int* outHeight) {
  int ow = 0, oh = 0;
  Img_SizeTo500(width, height, &ow, &oh);
  return Convert(source, width, height, destination, destinationCapacity, ow, oh, outWidth, outHeight);
}

int Img_ApplyRotation(uint8_t* image, int width, int height, int rotation) {
  if (rotation == kRotation180) Img_Rotate180(image, width, height);
  return 0;
}

void Img_Rotate180(uint8_t* image, int width, int height) {
  if (!image || width < 1 || height < 1) return;
  std::reverse(image, image + Pixels(width, height));
}

}  // namespace tg::analysis
