// The initial block maps from the window around each block, as NIST's
// minutiae detector computes them (after NIST's MINDTCT, NBIS release 5.0):
// a window of low contrast has no direction; otherwise the power of four
// Fourier waves along the window's rows, turned to each of the 16
// directions, picks the ridge direction, or marks the block as of low flow.
#include <algorithm>
#include <array>
#include <cmath>

#include "block_maps.hpp"
#include "lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

constexpr int kWindowPixels = kWindowSize * kWindowSize;

struct DftWaves {
  std::array<std::array<double, kWindowSize>, kDftWaves> cos{}, sin{};
};

const DftWaves& Waves() {
  static const DftWaves waves = [] {
    DftWaves w;
    const double step = 2.0 * kPi / double(kWindowSize);
    for (int i = 0; i < kDftWaves; ++i) {
      const double frequency = step * double(i + 1);  // 1 to 4 periods a window
      for (int j = 0; j < kWindowSize; ++j) {
        const double x = frequency * double(j);
        w.cos[i][j] = std::cos(x);
        w.sin[i][j] = std::sin(x);
      }
    }
    return w;
  }();
  return waves;
}

// True when the spread between the 10th and the 90th percentile of the
// window's pixels is below kMinContrastDelta.
bool LowContrast(const uint8_t* window, int paddedWidth) {
  int histogram[kSixBitLevels] = {};
  for (int y = 0; y < kWindowSize; ++y) {
    const uint8_t* row = window + y * paddedWidth;
    for (int x = 0; x < kWindowSize; ++x) ++histogram[row[x]];
  }
  const int threshold = Lfs_Round(Lfs_Trunc((kPercentileMinMax / 100.0) * double(kWindowPixels - 1)));
  int low = 0, high = 0, sum = 0;
  for (int v = 0; v < kSixBitLevels; ++v) {
    sum += histogram[v];
    if (sum >= threshold) {
      low = v;
      break;
    }
  }
  sum = 0;
  for (int v = kSixBitLevels - 1; v >= 0; --v) {
    sum += histogram[v];
    if (sum >= threshold) {
      high = v;
      break;
    }
  }
  return high - low < kMinContrastDelta;
}

using Powers = std::array<std::array<double, kDirections>, kDftWaves>;

// The power of each wave along the rows of the window turned to each
// direction.
void DirectionPowers(const uint8_t* window, const RotatedGrids& grids, Powers& powers) {
  const DftWaves& waves = Waves();
  for (int dir = 0; dir < kDirections; ++dir) {
    const int* grid = grids.offsets[dir].data();
    int rowSums[kWindowSize];
    for (int iy = 0; iy < kWindowSize; ++iy) {
      int sum = 0;
      for (int ix = 0; ix < kWindowSize; ++ix) sum += window[grid[iy * kWindowSize + ix]];
      rowSums[iy] = sum;
    }
    for (int w = 0; w < kDftWaves; ++w) {
      const double* cosWave = waves.cos[size_t(w)].data();
      const double* sinWave = waves.sin[size_t(w)].data();
      double cosPart = 0.0, sinPart = 0.0;
      for (int i = 0; i < kWindowSize; ++i) {
        cosPart += rowSums[i] * cosWave[i];
        sinPart += rowSums[i] * sinWave[i];
      }
      powers[w][dir] = cosPart * cosPart + sinPart * sinPart;
    }
  }
}

// Per wave 2 to 4: its largest power, that power's direction, and the power
// against the wave's mean power; `order` lists them by max x norm, largest
// first.
constexpr int kStats = kDftWaves - 1;
struct PowerStats {
  std::array<double, kStats> max{}, norm{};
  std::array<int, kStats> maxDirection{}, order{};
};

PowerStats Stats(const Powers& powers) {
  PowerStats s;
  std::array<double, kStats> rank{};
  for (int i = 0; i < kStats; ++i) {
    const std::array<double, kDirections>& p = powers[i + 1];
    double max = p[0], sum = p[0];
    int maxDir = 0;
    for (int dir = 1; dir < kDirections; ++dir) {
      sum += p[dir];
      if (p[dir] > max) {
        max = p[dir];
        maxDir = dir;
      }
    }
    s.max[i] = max;
    s.maxDirection[i] = maxDir;
    s.norm[i] = max / (std::max(sum, kMinPowerSum) / double(kDirections));
    s.order[i] = i;
    rank[i] = s.max[i] * s.norm[i];
  }
  // NIST's bubble sort: stable, largest first.
  for (int n = kStats; n > 1; --n) {
    bool swapped = false;
    for (int i = 1; i < n; ++i)
      if (rank[i - 1] < rank[i]) {
        std::swap(rank[i - 1], rank[i]);
        std::swap(s.order[i - 1], s.order[i]);
        swapped = true;
      }
    if (!swapped) break;
  }
  return s;
}

// The direction of the first wave, best first, strong enough on its own.
int PrimaryDirection(const Powers& powers, const PowerStats& s) {
  for (int k = 0; k < kStats; ++k) {
    const int w = s.order[k];
    if (s.max[w] > kPowerMaxMin && s.norm[w] > kPowerNormMin && powers[0][s.maxDirection[w]] <= kPowerMaxMax)
      return s.maxDirection[w];
  }
  return kInvalidDirection;
}

// The best wave's direction at a lower norm, when it is no fork: of the
// directions kForkInterval either side, exactly one has much power.
int ForkDirection(const Powers& powers, const PowerStats& s) {
  const int w = s.order[0];
  const int dir = s.maxDirection[w];
  if (!(s.max[w] > kPowerMaxMin && s.norm[w] >= kForkPctPowerNorm * kPowerNormMin && powers[0][dir] <= kPowerMaxMax))
    return kInvalidDirection;
  const int right = (dir + kForkInterval) % kDirections;
  const int left = (dir + kDirections - kForkInterval) % kDirections;
  const double threshold = s.max[w] * kForkPctPowerMax;
  const double l = powers[w + 1][left], r = powers[w + 1][right];
  if ((l <= threshold || r <= threshold) && (l > threshold || r > threshold)) return dir;
  return kInvalidDirection;
}

}  // namespace

void Maps_InitialMaps(const PaddedImage& padded, const std::vector<int>& origins, BlockMaps& maps) {
  const size_t blocks = origins.size();
  maps.direction.assign(blocks, kInvalidDirection);
  maps.lowContrast.assign(blocks, 0);
  maps.lowFlow.assign(blocks, 0);
  RotatedGrids grids;
  Maps_RotatedGrids(kWindowSize, kWindowSize, GridOrigin::kCorner, padded.width, grids);
  const int pw = padded.width;
  const int xMin = padded.pad, yMin = padded.pad;
  const int xMax = padded.width - padded.pad - kWindowSize - 1;
  const int yMax = padded.height - padded.pad - kWindowSize - 1;
  Powers powers{};
  for (size_t b = 0; b < blocks; ++b) {
    // The window around the block, kept inside the image.
    const int offset = origins[b] - kWindowOffset * pw - kWindowOffset;
    const int wx = std::min(xMax, std::max(xMin, offset % pw));
    const int wy = std::min(yMax, std::max(yMin, offset / pw));
    const uint8_t* window = padded.pixels.data() + size_t(wy) * size_t(pw) + size_t(wx);
    if (LowContrast(window, pw)) {
      maps.lowContrast[b] = 1;
      continue;
    }
    DirectionPowers(window, grids, powers);
    const PowerStats stats = Stats(powers);
    int dir = PrimaryDirection(powers, stats);
    if (dir == kInvalidDirection) dir = ForkDirection(powers, stats);
    if (dir != kInvalidDirection)
      maps.direction[b] = dir;
    else
      maps.lowFlow[b] = 1;
  }
}

}  // namespace tg::nfiq1
