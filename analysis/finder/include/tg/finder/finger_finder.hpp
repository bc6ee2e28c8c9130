// The finger finder: up to four fingers on the block maps of an image, found
// as connected blobs of energetic blocks, each described by its moment
// ellipse. Whoever finds fingers owns a FingerFinder (the image tools hold
// one; the enrolment library's slap segmentation holds its own), so two
// finders share no memory and may run on two threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/finder/finger_box.hpp"
#include "tg/finder/row_edges.hpp"

namespace tg::finder {

// The finder refuses larger grids (count 0).
inline constexpr int64_t kMaxFinderBlocks = 60000;
// Candidates a search accepts at most, and the fingers it reports at most.
inline constexpr int kMaxCandidates = 10;
inline constexpr int kMaxFingers = 4;
// The crop buffer of a finder holds this many pixels.
inline constexpr int64_t kCropBytes = 810000;

// One blob of the labelling, in block units.
struct BlobStats {
  int32_t count = 0;
  int64_t colSum = 0;
  int64_t rowSum = 0;
  int32_t centreCol = 0;
  int32_t centreRow = 0;
  int32_t minCol = 10000;
  int32_t maxCol = 0;
  int32_t minRow = 10000;
  int32_t maxRow = 0;
  int32_t weight = 0;  // the sum of the blob's foreground flags
  int64_t sxy = 0;     // second moments around the centre
  int64_t sxx = 0;
  int64_t syy = 0;
  float angle = 0.0f;  // direction of the major axis, radians
  void Add(int col, int row);
};

// One block column, as the count of prints side by side sees it.
struct ColumnStats {
  int32_t energy = 0;        // summed energy of its foreground blocks
  int32_t blocks = 0;        // its foreground blocks
  int32_t stretch = 0;       // rows from its first foreground block to its last
  int32_t energyRight = 0;   // the highest energy of the columns right of it
  int32_t stretchRight = 0;  // the highest stretch of the columns right of it
  bool cut = false;          // two prints part here
};

struct FingerFinder {
  std::vector<uint8_t> foreground;   // per block
  std::vector<int32_t> labels;       // per block, 0 for background
  std::vector<int32_t> parent;       // per label
  std::vector<BlobStats> blobs;      // per label
  std::vector<RowEdge> edges;        // per block row, for the small-image fallback
  std::vector<uint8_t> crop;         // kCropBytes: the cut-out finger
  std::vector<ColumnStats> columns;  // per block column, for the prints side by side
};

// A finder with its buffers allocated for kMaxFinderBlocks blocks; null when
// memory runs out.
std::unique_ptr<FingerFinder> FingerFinder_New();

using FingerBoxes = std::array<FingerBox, kMaxCandidates>;

// Which of two aligned parts of one finger (a crease splits it across) a
// search keeps: the lower one (greater centre row), as the image tools do,
// or the upper one, which the enrolment library's captures follow. The kept part's
// axis is the reference of the alignment test, and limiting a box keeps the
// kept part's outer end in place.
enum class AlignedPart { Lower, Upper };

// Whether a grid of cols x rows blocks at ppi is small enough to hold a
// single finger: both block counts below the largest minor axis. Only such
// grids get the traced-outline fallback when no blob is a finger.
bool Seg_SingleFingerGrid(int cols, int rows, int ppi);

// Finds the fingers on the maps (cols x rows blocks) of an image taken at
// ppi: count (0-4) boxes in pixels, sorted by centre x. Refuses grids above
// kMaxFinderBlocks blocks with count 0.
void Seg_FindFingers(FingerFinder& finder, const uint8_t* energy, const uint8_t* mean, int cols, int rows, int ppi,
                     int& count, FingerBoxes& boxes, AlignedPart keep = AlignedPart::Lower);

// How many prints lie side by side on the energy map (cols x rows blocks) of
// an image taken at ppi, whether they lie apart or touch (the labelling then
// joins them into one blob), and whether or not the search takes each of
// them for a finger: over each print the block columns hold much ridge, over
// a tall stretch of rows, and between two prints little of either. A hill of
// columns is a print when as many of its columns hold ridge as the narrowest
// finger the search takes is wide (ppi / 24), and it holds the ridge blocks
// of a square of that side. 0 for a grid above kMaxFinderBlocks blocks.
int Seg_CountSideBySide(FingerFinder& finder, const uint8_t* energy, int cols, int rows, int ppi);

// ---- the steps of the search, for tests ----

// Unites the labels a and b in parent (a label's parent is never smaller
// than the label); a blob ends up named by its largest label.
void Seg_UnionLabels(int32_t* parent, int32_t a, int32_t b);

// Labels the foreground blocks in raster order with 8-neighbour connectivity
// and replaces every label by its root. Returns the highest label given.
int32_t Seg_LabelBlocks(FingerFinder& finder, const uint8_t* energy, int cols, int rows);

// Second moments and axis angle of the blocks labelled label inside the
// blob's bounding rectangle, around its centre.
void Seg_BlobMoments(const FingerFinder& finder, int cols, int32_t label, BlobStats& blob);

// The blob's moment ellipse: centre, extent, angle and axes (block units).
void Seg_BlobEllipse(const BlobStats& blob, FingerBox& box);

// Caps the minor axis at 1.5 inch and the major axis at twice the minor one
// (keeping the box's lower end, or its upper end when the upper part is
// kept), then sizes the box from the axes.
void Seg_LimitFingerBox(FingerBox& box, int ppi, AlignedPart keep = AlignedPart::Lower);

// Cuts box (pixels) out of the image into finder.crop, fitted into the image
// and into kCropBytes; the crop is cropWidth x cropHeight, tightly packed.
void Seg_CropFinger(FingerFinder& finder, const uint8_t* image, int width, int height, const FingerBox& box,
                    int& cropWidth, int& cropHeight);
// The same cut into out, which holds capacity bytes: a box of more pixels
// keeps its width and loses rows.
void Seg_CropFingerInto(const uint8_t* image, int width, int height, const FingerBox& box, uint8_t* out,
                        int64_t capacity, int& cropWidth, int& cropHeight);

}  // namespace tg::finder
