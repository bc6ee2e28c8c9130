// The finger search: blobs of energetic blocks become candidate boxes, which
// are merged, limited, re-measured and accepted; a small image without one
// falls back to its traced outline.
#include <algorithm>
#include <cmath>

#include "finder_params.hpp"
#include "tg/finder/finger_finder.hpp"

namespace tg::finder {

using namespace tuning;

namespace {

struct Maps {
  const uint8_t* energy;
  const uint8_t* mean;
  int cols;
  int rows;
};

// Clears the stats of labels 0 to labels and feeds every block with a non-zero label into its
// label's stats.
void CollectBlobs(FingerFinder& f, const Maps& m, int32_t labels) {
  std::fill(f.blobs.begin(), f.blobs.begin() + labels + 1, BlobStats{});
  for (int row = 0; row < m.rows; ++row)
    for (int col = 0; col < m.cols; ++col) {
      const int32_t l = f.labels[size_t(row) * size_t(m.cols) + size_t(col)];
      if (l) f.blobs[size_t(l)].Add(col, row);
    }
}

bool IsCandidate(const BlobStats& b, const SearchLimits& s) {
  return b.count > s.minCount && b.count < s.maxCount && b.maxRow - b.minRow > s.minHeight &&
         b.maxCol - b.minCol > s.minLength;
}

// The weighted centre uses integer division; a zero weight leaves the centre as it was.
void TakeCentre(BlobStats& b) {
  if (b.weight == 0) return;
  b.centreCol = int32_t(b.colSum / b.weight);
  b.centreRow = int32_t(b.rowSum / b.weight);
}

// The accepted box a candidate merges with, or -1; dropped is set when the
// accepted box is the part kept (the lower or the upper one) and so wins.
int MergeTarget(const FingerBox& cand, const FingerBox* accepted, int count, AlignedPart keep, bool& dropped) {
  dropped = false;
  for (int i = 0; i < count; ++i) {
    const FingerBox& acc = accepted[i];
    // The line between the two centres is folded into [0, pi], or pi/2 when they share a column,
    // and compared with the kept box's angle. The first accepted box within kMergeAngle is
    // returned. Example: accepted at (10, 20) and candidate at (10, 5) with the lower part kept
    // give u = pi/2, so an upright accepted box drops the candidate.
    float u = kHalfPi;
    if (acc.x != cand.x) {
      u = std::atan2(float(acc.y - cand.y), float(acc.x - cand.x));
      while (u < 0.0f) u += kPi;
      if (u > kPi) u -= kPi;
    }
    // On equal rows the candidate wins for the lower part, the accepted box
    // for the upper part.
    const bool acceptedWins = keep == AlignedPart::Lower ? acc.y > cand.y : acc.y <= cand.y;
    const FingerBox& kept = acceptedWins ? acc : cand;
    if (std::fabs(u - kept.angle) < kMergeAngle) {
      dropped = acceptedWins;
      return i;
    }
  }
  return -1;
}

// Re-measures the blob inside the limited box and sets the box's means.
void Remeasure(const FingerFinder& f, const Maps& m, int32_t label, FingerBox& box) {
  BlobStats b;
  b.minCol = m.cols;
  // Only this label's blocks inside the limited box, clipped to the grid, are counted; then the
  // moments and ellipse are recomputed into the box. The means cover the label's blocks within the
  // remeasured bounds, or are 0 when there are none.
  const int c0 = std::max(0, box.x - box.width / 2), c1 = std::min(m.cols - 1, box.x + box.width / 2);
  const int r0 = std::max(0, box.y - box.height / 2), r1 = std::min(m.rows - 1, box.y + box.height / 2);
  for (int row = r0; row <= r1; ++row)
    for (int col = c0; col <= c1; ++col)
      if (f.labels[size_t(row) * size_t(m.cols) + size_t(col)] == label) b.Add(col, row);
  TakeCentre(b);
  Seg_BlobMoments(f, m.cols, label, b);
  Seg_BlobEllipse(b, box);
  int64_t grey = 0, energy = 0, n = 0;
  for (int row = b.minRow; row <= b.maxRow; ++row)
    for (int col = b.minCol; col <= b.maxCol; ++col) {
      const size_t k = size_t(row) * size_t(m.cols) + size_t(col);
      if (f.labels[k] != label) continue;
      grey += m.mean[k];
      energy += m.energy[k];
      ++n;
    }
  box.meanGrey = n ? int32_t(grey / n) : 0;
  box.meanEnergy = n ? int32_t(energy / n) : 0;
}

// A block box with x 10, y 20, width 6 and height 12 becomes 104, 168, 48 and 128 in pixels. A box
// whose major axis is under 1.1 times its minor takes the running angle.
void ToPixels(FingerBox& b, float runningAngle) {
  b.x = 8 * b.x + 24;
  b.y = 8 * b.y + 8;
  b.width = 8 * b.width;
  b.height = 8 * b.height + 32;
  b.major *= 8.0f;
  b.minor *= 8.0f;
  if (kElongation * b.minor > b.major) b.angle = runningAngle;
}

// The box of the traced outline of a small image; false when there is none.
bool Fallback(FingerFinder& f, const Maps& m, FingerBox& box) {
  int bottom = 0, top = 0;
  Seg_TraceRowEdges(m.energy, m.cols, m.rows, f.edges.data(), bottom, top);
  // The traced rows must span more than half the grid. The widest row (the first of equals) gives
  // the columns, and only blocks darker than kFallbackLightGrey in rows top to bottom - 1 feed the
  // mean grey.
  if (bottom <= top + m.rows / 2) return false;
  int widest = top;
  for (int r = top; r < bottom; ++r)
    if (f.edges[size_t(r)].Width() > f.edges[size_t(widest)].Width()) widest = r;
  const int left = f.edges[size_t(widest)].left, right = f.edges[size_t(widest)].right;
  int64_t sum = 0, n = 0;
  for (int r = top; r < bottom; ++r)
    for (int c = left; c < right; ++c) {
      const int v = m.mean[size_t(r) * size_t(m.cols) + size_t(c)];
      if (v < kFallbackLightGrey) {
        sum += v;
        ++n;
      }
    }
  // The box is filled even when too few dark blocks are found; the result is then false and the
  // grey is 255.
  box = FingerBox{};
  // 4 * (left + right) + 16 is the pixel of the block midpoint, at 8 pixels per block plus 16.
  box.x = 4 * (left + right) + 16;
  box.y = 4 * (top + bottom) + 16;
  box.width = 8 * (right - left) + 24;
  box.height = 8 * (bottom - top) + 24;
  box.angle = kFallbackAngle;
  const int halfHeight = box.height / 2, halfWidth = box.width / 2;  // integer halves
  box.major = float(halfHeight);
  box.minor = float(halfWidth);
  const bool enough = n > int64_t(m.cols) * m.rows / kFallbackBlockShare;
  box.meanGrey = enough ? int32_t(sum / n) : 255;
  return enough;
}

}  // namespace

void Seg_FindFingers(FingerFinder& f, const uint8_t* energy, const uint8_t* mean, int cols, int rows, int ppi,
                     int& count, FingerBoxes& boxes, AlignedPart keep) {
  count = 0;
  const int64_t blocks = int64_t(cols) * rows;
  // Any unusable grid or resolution leaves count at 0.
  if (cols <= 0 || rows <= 0 || blocks > kMaxFinderBlocks || ppi <= 0) return;
  const Maps m{energy, mean, cols, rows};
  const SearchLimits s = Limits(ppi, blocks);
  const int32_t labels = Seg_LabelBlocks(f, energy, cols, rows);
  CollectBlobs(f, m, labels);

  int accepted = 0;
  float running = kHalfPi;
  // Labels are visited in order until kMaxCandidates boxes are accepted.
  for (int32_t l = 1; l <= labels && accepted < kMaxCandidates; ++l) {
    BlobStats& blob = f.blobs[size_t(l)];
    if (!IsCandidate(blob, s)) continue;
    TakeCentre(blob);
    Seg_BlobMoments(f, cols, l, blob);
    FingerBox box;
    Seg_BlobEllipse(blob, box);
    bool dropped = false;
    const int target = MergeTarget(box, boxes.data(), accepted, keep, dropped);
    // A candidate beaten by an accepted box is skipped; one that wins replaces that box in place
    // below.
    if (dropped) continue;
    // The running angle starts at pi/2 and averages in each elongated candidate's angle before
    // limiting. This includes candidates that the size check below rejects.
    if (box.major > kElongation * box.minor) running = (running + box.angle) * 0.5f;
    Seg_LimitFingerBox(box, ppi, keep);
    Remeasure(f, m, l, box);
    // The remeasured axes must still exceed the minimum height and length and stay below the
    // largest minor.
    if (!(box.major > float(s.minHeight) && box.minor > float(s.minLength) && box.minor < float(s.maxMinor))) continue;
    if (target >= 0)
      boxes[size_t(target)] = box;
    else
      boxes[size_t(accepted++)] = box;
  }

  // Only the first kMaxFingers accepted boxes are sorted left to right and converted to pixels.
  count = std::min(accepted, kMaxFingers);
  std::stable_sort(boxes.begin(), boxes.begin() + count,
                   [](const FingerBox& a, const FingerBox& b) { return a.x < b.x; });
  for (int i = 0; i < count; ++i) ToPixels(boxes[size_t(i)], running);

  // The outline fallback runs only when nothing was accepted on a grid narrower than the largest
  // minor axis in both directions.
  if (accepted == 0 && Seg_SingleFingerGrid(cols, rows, ppi) && Fallback(f, m, boxes[0])) count = 1;
}

bool Seg_SingleFingerGrid(int cols, int rows, int ppi) {
  const int64_t maxMinor = Limits(ppi, int64_t(cols) * rows).maxMinor;
  // Example: 500 ppi gives maxMinor int(500 * 1.5 * 0.125) = 93 blocks.
  return cols < maxMinor && rows < maxMinor;
}

}  // namespace tg::finder
