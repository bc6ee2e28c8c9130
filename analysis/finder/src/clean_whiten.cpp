// Whitening the background around a traced finger.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tg/finder/finger_clean.hpp"

namespace tg::finder {
namespace {

constexpr int kQuietEnergy = 10;  // background blocks are quieter
constexpr int kRidgeEnergy = 30;  // finger blocks are more energetic
// With no quiet block, the white level becomes (255 + 256) / 2 = 255.
constexpr int kNoBackground = 255;
constexpr int kNoFinger = 128;
constexpr float kEdgeDistance = 2.0f;  // blocks outside an edge that are lightened
// Lightened pixels whose mean lies in this range get a gamma stretch.
constexpr int kGammaMinMean = 65;
constexpr int kGammaMaxMean = 252;
constexpr int kGammaHeadroom = 5;
constexpr int kGammaMiddle = 128;
constexpr float kGammaLevel = 0.5f;
constexpr float kGammaLimit = 1.5f;

struct PixelCircle {
  int64_t x, y, r2;
  // Points on the circle count as inside.
  bool Outside(int64_t px, int64_t py) const { return (px - x) * (px - x) + (py - y) * (py - y) > r2; }
};

PixelCircle ToPixels(const ContourCircle& c) {
  // Blocks scale to pixels by 8 with a 16-pixel offset, and 16 pixels are added to the radius. A
  // negative r2 counts as 0. Example: r2 = 100 gives a radius of 96 pixels.
  const int64_t r = 8 * int64_t(std::sqrt(double(std::max(c.r2, 0)))) + 16;
  return {8 * int64_t(c.col) + 16, 8 * int64_t(c.row) + 16, r * r};
}

struct Outline {
  const RowEdge* edges;
  int top, bottom;
};

// Where a pixel at block coordinates (tx, ty) lies against the traced edges:
// false when it is between them; otherwise ref is the edge it is measured
// against and row the block row it belongs to.
bool OutsideEdges(const Outline& o, float tx, float ty, float& ref, int& row) {
  // Beyond the traced rows, a pixel is measured against the nearest end row, or against that row's
  // middle when the pixel lies within its columns.
  if (ty < float(o.top) || ty > float(o.bottom)) {
    row = ty < float(o.top) ? o.top : o.bottom;
    const RowEdge& e = o.edges[row];
    const int middle = (e.left + e.right) / 2;  // whole blocks
    ref = tx < float(e.left) ? float(e.left) : tx > float(e.right) ? float(e.right) : float(middle);
    return true;
  }
  const int i = int(ty);
  const RowEdge& a = o.edges[i];
  const RowEdge& b = o.edges[std::min(i + 1, o.bottom)];
  const float f = ty - float(i);
  // The edges are interpolated between block rows i and i + 1 by the fractional part of ty.
  const float lf = float(a.left) + float(b.left - a.left) * f, rf = float(a.right) + float(b.right - a.right) * f;
  if (tx >= lf && tx <= rf) return false;
  ref = tx < lf ? lf : rf;
  row = int(ty + 0.5f);
  return true;
}

}  // namespace

// Quiet blocks (energy under 10) give the background grey and energetic ones (over 30) the finger
// grey; the others count for neither. A background of 205 gives a white level of (205 + 256) / 2 =
// 230.
int Clean_WhiteLevel(const BlockMaps& maps, int& fingerGrey) {
  int64_t quiet = 0, nQuiet = 0, ridge = 0, nRidge = 0;
  for (size_t k = 0; k < maps.energy.size(); ++k) {
    if (maps.energy[k] < kQuietEnergy) {
      quiet += maps.mean[k];
      ++nQuiet;
    } else if (maps.energy[k] > kRidgeEnergy) {
      ridge += maps.mean[k];
      ++nRidge;
    }
  }
  fingerGrey = nRidge ? int(ridge / nRidge) : kNoFinger;
  const int background = nQuiet ? int(quiet / nQuiet) : kNoBackground;
  return (background + 256) / 2;
}

void Clean_WhitenBackground(uint8_t* image, int width, int height, const BlockMaps& maps) {
  const BlockGrid& g = maps.grid;
  if (g.rows <= 0 || g.cols <= 0) return;
  std::vector<RowEdge> edges(size_t(g.rows));
  int bottom = 0, top = 0;
  Seg_TraceRowEdges(maps.energy.data(), g.cols, g.rows, edges.data(), bottom, top);
  // With too few traced rows, the image is left as it is.
  if (bottom - top + 1 < kMinTracedRows) return;
  Clean_SmoothEdges(edges.data(), g.rows, bottom, top);
  ContourCircle lc, rc, ec;
  Clean_FitFingerContours(edges.data(), bottom, top, lc, rc, ec);
  const PixelCircle circles[3] = {ToPixels(lc), ToPixels(rc), ToPixels(ec)};
  int fingerGrey = 0;
  const int white = Clean_WhiteLevel(maps, fingerGrey);
  const Outline outline{edges.data(), top, bottom};

  int64_t lightened = 0, sum = 0;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + size_t(y) * size_t(width);
    // Pixel to block coordinates, the inverse of ToPixels, clamped at 0.
    const float ty = std::max(0.0f, float(y - 16) * 0.125f);
    for (int x = 0; x < width; ++x) {
      // A pixel must lie within all three circles to escape whitening.
      if (circles[0].Outside(x, y) || circles[1].Outside(x, y) || circles[2].Outside(x, y)) {
        row[x] = uint8_t(white);
        continue;
      }
      const float tx = std::max(0.0f, float(x - 16) * 0.125f);
      float ref = 0.0f;
      int r = 0;
      // Pixels between the edges, or no lighter than the finger grey, are kept.
      if (!OutsideEdges(outline, tx, ty, ref, r) || row[x] <= fingerGrey) continue;
      // Only pixels beyond the traced end rows, or at least two blocks from the edge, move a fifth
      // of the way to white: with white 230, a pixel of 180 becomes 190. Their new values feed the
      // mean below.
      if (r <= top || r >= bottom || std::fabs(ref - tx) >= kEdgeDistance) {
        row[x] = uint8_t((white + 4 * row[x]) / 5);
        ++lightened;
        sum += row[x];
      }
    }
  }
  if (lightened == 0) return;
  const int64_t m = sum / lightened;
  // A gamma stretch from 0 to five below the mean of the lightened pixels.
  if (m >= kGammaMinMean && m <= kGammaMaxMean)
    Contrast_ApplyGamma(image, width, height, 0, int(m) - kGammaHeadroom, kGammaMiddle, kGammaLevel, kGammaLimit);
}

void Clean_Image(uint8_t* image, int width, int height, BlockMaps& maps) {
  // When the maps cannot be built, the image stays unchanged.
  if (!Seg_BuildBlockMaps(image, width, height, maps)) return;
  Clean_WhitenBackground(image, width, height, maps);
}

}  // namespace tg::finder
