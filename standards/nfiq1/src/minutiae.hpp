// The minutiae of NIST's minutiae detector (after NIST's MINDTCT, NBIS
// release 5.0): detection on the binary image, removal of false minutiae,
// and the reliability of each.
#pragma once

#include <cstdint>
#include <vector>

#include "binary_image.hpp"
#include "block_maps.hpp"

namespace tg::nfiq1 {

// A minutia's type is also the value of its pixel in the binary image: a
// bifurcation lies on a valley pixel, a ridge ending on a ridge pixel.
inline constexpr int kBifurcation = 0;
inline constexpr int kRidgeEnding = 1;

struct Minutia {
  int x = 0, y = 0;    // the minutia's pixel
  int ex = 0, ey = 0;  // its edge pixel, of the other value
  int direction = 0;   // full circle: 0 to 2 x kDirections - 1
  double reliability = 0;
  int type = kBifurcation;
  bool appearing = false;  // the feature appears (rather than disappears) along the scan
};
using MinutiaList = std::vector<Minutia>;

// The block of a pixel in NIST's pixel-sized maps: blocks from the image's
// top-left corner, the last column and row of blocks aligned to its right
// and bottom edges, those later blocks winning where they overlap.
inline int Minutiae_PixelBlock(int coordinate, int imageSide, int mapSide) {
  return coordinate >= imageSide - kBlockSize ? mapSide - 1 : coordinate / kBlockSize;
}

// Scans the binary image for ridge endings and bifurcations, row pairs
// then column pairs, merging detections of one minutia. Loops found around
// high-curvature minutiae are split into two minutiae or filled.
void Minutiae_Detect(BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae);

// Removes false minutiae: islands and lakes, holes, minutiae pointing to or
// near blocks without direction, side minutiae (or moves them), hooks,
// overlaps, malformations and pores. Fills the islands and lakes found.
void Minutiae_RemoveFalse(BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae);

// Minutiae sorted by NIST's column-major rank x * width + y, and of two
// neighbours in that order at one pixel only the later kept, as NIST's
// ridge counting leaves them.
void Minutiae_RemoveDuplicates(int width, MinutiaList& minutiae);

// Adds a minutia unless one like it (same type, close, similar direction,
// on the same contour) is already there: NIST's merge of the detections of
// scans and loops. The scan's version (withScan) replaces an earlier
// detection when the block's direction favours this scan.
enum class Scan { kHorizontal, kVertical };
void Minutiae_Add(const Minutia& m, const BinaryImage& b, MinutiaList& minutiae);
void Minutiae_AddFromScan(const Minutia& m, Scan scan, int blockDirection, const BinaryImage& b, MinutiaList& minutiae);

// ---- the removal steps, in their order ----
void Minutiae_RemoveIslandsAndLakes(BinaryImage& b, MinutiaList& minutiae);
void Minutiae_RemoveHoles(const BinaryImage& b, MinutiaList& minutiae);
void Minutiae_RemovePointingToInvalidBlocks(const BlockMaps& maps, MinutiaList& minutiae);
void Minutiae_RemoveNearInvalidBlocks(const BlockMaps& maps, MinutiaList& minutiae);
void Minutiae_RemoveOrAdjustSideMinutiae(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae);
void Minutiae_RemoveHooks(const BinaryImage& b, MinutiaList& minutiae);
void Minutiae_RemoveOverlaps(const BinaryImage& b, MinutiaList& minutiae);
void Minutiae_RemoveMalformations(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae);
void Minutiae_RemovePores(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae);

// ---- quality and reliability ----

// NIST's quality map: 0 for blocks of low contrast or without direction,
// else 4 (3 with low flow or high curvature), less 1 near such blocks and 2
// near blocks without direction, 1 within two blocks of the map's edge.
void Quality_Map(const BlockMaps& maps, std::vector<int>& quality);

// Each minutia's reliability: its block's quality level, placed within the
// level's band by the grey mean and spread around the minutia in the
// 8-bit image (a radius of about 0.56 mm at ppmm pixels a millimetre).
void Quality_Reliability(const std::vector<int>& quality, const BlockMaps& maps, const uint8_t* image, int width,
                         int height, double ppmm, MinutiaList& minutiae);

}  // namespace tg::nfiq1
