/*
 * Wraps the shared finger finder behind a block-map interface. BlockMap reduces an image to
 * per-block energy and mean maps and reports the grid size. SegmentFingers and CleanBackground
 * then read those maps with that nbx × nby. Segment_Crop and Segment_Corners work on one FingerBox
 * at a time. Every entry point checks the grid against kSegmentMapBlocks, so the caller's
 * fixed-size maps are never overrun.
 */
#include "tg/enrollment/slap_segmentation.hpp"

#include <algorithm>
#include <cmath>

#include "tg/finder/block_maps.hpp"
#include "tg/finder/finger_clean.hpp"

namespace tg::enrollment {

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

// The product is taken in 64 bits, so very large sides are refused rather than wrapping into a
// small block count.
bool GridFits(int nbx, int nby) { return nbx > 0 && nby > 0 && int64_t(nbx) * nby <= kSegmentMapBlocks; }

}  // namespace

// Returns nullptr when the finder cannot be made, so callers must test the result.
std::unique_ptr<SlapSegmentation> SlapSegmentation::New() {
  auto finder = finder::FingerFinder_New();
  if (!finder) return nullptr;
  return std::unique_ptr<SlapSegmentation>(new SlapSegmentation(std::move(finder)));
}

bool SlapSegmentation::BlockMap(const uint8_t* image, int width, int height, uint8_t* energy, int& nbx, int& nby,
                                uint8_t* mean) {
  const finder::BlockGrid grid = finder::Seg_BlockGrid(width, height);
  // Zeroed before any check, so a refused image leaves nbx = nby = 0 and the maps unwritten.
  nbx = nby = 0;
  if (!image || !energy || !GridFits(grid.cols, grid.rows)) return false;
  finder::Seg_BlockEnergyMap(image, width, energy, grid.cols, grid.rows, mean);
  nbx = grid.cols;
  nby = grid.rows;
  return true;
}

void SlapSegmentation::SegmentFingers(const uint8_t* energy, const uint8_t* mean, int nbx, int nby, int ppi,
                                      int previewFlag, int& count, std::array<FingerBox, finder::kMaxFingers>& boxes) {
  count = 0;
  if (!energy || !mean || !GridFits(nbx, nby)) return;
  // Capture keeps the upper part of a creased finger; preview and any other flag keep the lower
  // part.
  const finder::AlignedPart keep =
      previewFlag == kCaptureMode ? finder::AlignedPart::Upper : finder::AlignedPart::Lower;
  finder::FingerBoxes found{};
  finder::Seg_FindFingers(*finder_, energy, mean, nbx, nby, ppi, count, found, keep);
  // Only the first count boxes are copied; the rest of the caller's array is left as it was.
  std::copy_n(found.begin(), count, boxes.begin());
}

void SlapSegmentation::CleanBackground(uint8_t* image, int width, int height, const uint8_t* energy, int nbx, int nby,
                                       const uint8_t* mean) {
  const finder::BlockGrid grid = finder::Seg_BlockGrid(width, height);
  // The maps must not be larger than the image's own block grid, because the whitening treats them
  // as covering the image.
  if (!image || !energy || !mean || !GridFits(nbx, nby) || nbx > grid.cols || nby > grid.rows) return;
  finder::BlockMaps maps;
  maps.grid = {nbx, nby};
  maps.energy.assign(energy, energy + size_t(nbx) * size_t(nby));
  maps.mean.assign(mean, mean + size_t(nbx) * size_t(nby));
  finder::Clean_WhitenBackground(image, width, height, maps);
}

void Segment_Crop(const uint8_t* image, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                  int& cropWidth, int& cropHeight) {
  cropWidth = cropHeight = 0;
  if (!image || !out || width <= 0 || height <= 0 || capacity <= 0) return;
  finder::Seg_CropFingerInto(image, width, height, box, out, capacity, cropWidth, cropHeight);
}

BoxCorners Segment_Corners(const FingerBox& box) {
  // Subtracting π/2 lines the major axis up with v. For an upright box (angle ≈ π/2) at (500, 600)
  // with axes 400 and 200: turn ≈ 0, a = 200, b = 100, giving corners (400,400), (400,800),
  // (600,800), (600,400).
  const double turn = double(box.angle) - kHalfPi;
  const double c = std::cos(turn), s = std::sin(turn);
  // The half axes are truncated to whole pixels: a major axis of 41.9 gives a = 20.
  const int a = int(box.major / 2.0f), b = int(box.minor / 2.0f);
  const int offsets[4][2] = {{-b, -a}, {-b, a}, {b, a}, {b, -a}};
  BoxCorners corners;
  for (int i = 0; i < 4; ++i) {
    const double u = offsets[i][0], v = offsets[i][1];
    corners[size_t(i)] = {int(std::lround(u * c - v * s)) + box.x, int(std::lround(v * c + u * s)) + box.y};
  }
  return corners;
}

}  // namespace tg::enrollment
