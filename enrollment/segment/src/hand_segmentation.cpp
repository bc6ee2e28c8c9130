// The fingers of a slap whose prints lie close together. The finder joins
// energetic blocks that touch, even diagonally, so prints closer than a
// block or two become one blob: one box over two fingers, or none when the
// blob is too big for a finger. A blob as wide as a finger and a half or
// more holds prints side by side; it is cut along the straight line of
// least ridge energy between them, and the fingers are looked for again.
#include <algorithm>
#include <cmath>
#include <new>

#include "tg/enrollment/slap_segmentation.hpp"

namespace tg::enrollment {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// A blob at least this many fingers wide, and half a finger tall, holds
// the prints of more than one.
constexpr double kJoinedFingers = 1.5;
constexpr double kJoinedHeight = 0.5;
// A cut leaves at least this share of a finger's width of print on either
// side.
constexpr double kSideShare = 0.6;
// Cut lines lean at most this far from upright, in steps of this.
constexpr double kMaxSlantDeg = 20.0;
constexpr double kSlantStepDeg = 2.0;
// The ridge energy of a line is summed over a band this wide.
constexpr double kBandMm = 0.5;
// A valley carries at most this share of the energy of the line through
// the middle of a print beside it.
constexpr double kValleyShare = 0.35;
// The blocks cleared along a cut lie within this many blocks of the line.
constexpr double kCutReach = 1.0;
// Block (i, j) is measured around row 17 + 8i and column 20 + 8j, on
// samples from 5 pixels before to 3 after; a box in pixels has its centre
// at (24 + 8 col, 8 + 8 row).
constexpr int kBlock = 8, kFirstRow = 17, kFirstColumn = 20, kSampleBefore = 5, kSampleAfter = 3;
constexpr int kBoxColumn = 24, kBoxRow = 8;
// The gradients of a pixel reach two pixels up and left.
constexpr int kGradientReach = 2;
// At most this many blobs of joined prints are looked at.
constexpr int kMaxJoined = finder::kMaxCandidates;

struct Blob {
  int32_t label = 0;
  int minCol = 0, maxCol = 0, minRow = 0, maxRow = 0;
  double CentreCol() const { return 0.5 * (minCol + maxCol); }
  int WidthPixels() const { return (maxCol - minCol + 1) * kBlock; }
  bool Holds(const FingerBox& box) const {
    const int col = (box.x - kBoxColumn) / kBlock, row = (box.y - kBoxRow) / kBlock;
    return col >= minCol && col <= maxCol && row >= minRow && row <= maxRow;
  }
};

struct JoinedBlobs {
  std::array<Blob, kMaxJoined> blobs{};
  int count = 0;
  const Blob* begin() const { return blobs.data(); }
  const Blob* end() const { return blobs.data() + count; }
};

// The blobs of the finder's last search that hold prints side by side, in
// label order.
JoinedBlobs FindJoined(const finder::FingerFinder& f, int nbx, int nby, double fingerPx) {
  JoinedBlobs joined;
  const size_t blocks = size_t(nbx) * size_t(nby);
  for (size_t k = 0; k < blocks && joined.count < kMaxJoined; ++k) {
    const int32_t label = f.labels[k];
    if (label == 0 || std::any_of(joined.begin(), joined.end(), [&](const Blob& b) { return b.label == label; }))
      continue;
    const finder::BlobStats& s = f.blobs[size_t(label)];
    const Blob blob{label, s.minCol, s.maxCol, s.minRow, s.maxRow};
    if (blob.WidthPixels() >= kJoinedFingers * fingerPx &&
        (s.maxRow - s.minRow + 1) * kBlock >= kJoinedHeight * fingerPx)
      joined.blobs[size_t(joined.count++)] = blob;
  }
  return joined;
}

// A straight cut: through (x, y), moving slope pixels across per row.
struct CutLine {
  double x = 0.0, y = 0.0, slope = 0.0;
  double At(double row) const { return x + (row - y) * slope; }
};

// The ridge energy of the pixels of a rectangle as the block map measures
// it (cross gradients two pixels apart), summed along each row in sums.
// A pixel's energy is below 2^20, so a row of up to 4,000 pixels sums
// within 32 bits.
class RowEnergy {
 public:
  RowEnergy(const uint8_t* image, int width, int x0, int y0, int x1, int y1, std::vector<uint32_t>& sums)
      : x0_(x0), y0_(y0), stride_(x1 - x0 + 2), sums_(sums) {
    sums_.resize(size_t(stride_) * size_t(y1 - y0 + 1));
    for (int y = y0; y <= y1; ++y) {
      uint32_t* row = &sums_[size_t(y - y0) * size_t(stride_)];
      const uint8_t* at = image + size_t(y) * size_t(width);
      const uint8_t* above = at - size_t(kGradientReach) * size_t(width);
      row[0] = 0;
      for (int x = x0; x <= x1; ++x) {
        const int a = at[x], b = at[x - kGradientReach], d = above[x], c = above[x - kGradientReach];
        const int g1 = (b + c) - (a + d), g2 = (c + d) - (a + b);
        row[x - x0 + 1] = row[x - x0] + uint32_t(g1 * g1 + g2 * g2);
      }
    }
  }
  // The energy of row y from column left to right, both included, within
  // the rectangle.
  uint32_t Sum(int y, int left, int right) const {
    left = std::max(left - x0_, 0);
    right = std::min(right - x0_, stride_ - 2);
    if (left > right) return 0;
    const uint32_t* row = &sums_[size_t(y - y0_) * size_t(stride_)];
    return row[right + 1] - row[left];
  }

 private:
  int x0_, y0_, stride_;
  std::vector<uint32_t>& sums_;
};

// The line of least ridge energy across the blob that leaves a finger's
// width of print on either side, when it runs along a valley; false when no
// line does.
bool FindValley(const uint8_t* image, int width, int height, const Blob& blob, double fingerPx, double pxPerMm,
                std::vector<uint32_t>& sums, CutLine& cut) {
  const int x0 = std::max(kGradientReach, kBlock * blob.minCol + kFirstColumn - kSampleBefore);
  const int x1 = std::min(width - 1, kBlock * blob.maxCol + kFirstColumn + kSampleAfter);
  const int y0 = std::max(kGradientReach, kBlock * blob.minRow + kFirstRow - kSampleBefore);
  const int y1 = std::min(height - 1, kBlock * blob.maxRow + kFirstRow + kSampleAfter);
  const int side = int(std::ceil(kSideShare * fingerPx));
  if (x1 - x0 + 1 < 2 * side || y1 <= y0) return false;
  const RowEnergy energy(image, width, x0, y0, x1, y1, sums);
  const int band = std::max(1, int(std::lround(0.5 * kBandMm * pxPerMm)));
  const double middle = 0.5 * (y0 + y1);
  bool found = false;
  double best = 0.0;
  for (double deg = -kMaxSlantDeg; deg <= kMaxSlantDeg + 0.5 * kSlantStepDeg; deg += kSlantStepDeg) {
    const double slope = std::tan(deg * kDegree);
    // The line through the middle of a print, and the least of all.
    double through = 0.0, least = -1.0;
    int leastX = 0;
    for (int x = x0 + side; x <= x1 - side; ++x) {
      const CutLine line{double(x), middle, slope};
      double sum = 0.0;
      for (int y = y0; y <= y1; ++y) {
        const int at = int(std::lround(line.At(y)));
        sum += energy.Sum(y, at - band, at + band);
      }
      through = std::max(through, sum);
      if (least < 0.0 || sum < least) {
        least = sum;
        leastX = x;
      }
    }
    if (least < 0.0 || least > kValleyShare * through || (found && least >= best)) continue;
    found = true;
    best = least;
    cut = CutLine{double(leastX), middle, slope};
  }
  return found;
}

// Clears the blob's blocks along the line, so that the labelling parts the
// prints on either side.
void Cut(uint8_t* energy, const int32_t* labels, int nbx, const Blob& blob, const CutLine& line) {
  for (int row = blob.minRow; row <= blob.maxRow; ++row) {
    const double at = (line.At(kBlock * row + kFirstRow) - kFirstColumn) / kBlock;
    const int from = std::max(blob.minCol, int(std::ceil(at - kCutReach)));
    const int to = std::min(blob.maxCol, int(std::floor(at + kCutReach)));
    for (int col = from; col <= to; ++col) {
      const size_t k = size_t(row) * size_t(nbx) + size_t(col);
      if (labels[k] == blob.label) energy[k] = 0;
    }
  }
}

}  // namespace

void SlapSegmentation::SegmentHand(const uint8_t* image, int width, int height, uint8_t* energy, const uint8_t* mean,
                                   int nbx, int nby, int ppi, int previewFlag, int fingers, double fingerMm,
                                   HandReading& hand) {
  hand = HandReading{};
  std::array<FingerBox, finder::kMaxFingers> boxes{};
  int count = 0;
  SegmentFingers(energy, mean, nbx, nby, ppi, previewFlag, count, boxes);
  const double pxPerMm = ppi / kMmPerInch, fingerPx = fingerMm * pxPerMm;
  JoinedBlobs joined;
  if (image && count < fingers && fingerPx > 0.0 && nbx > 0 && nby > 0) {
    try {
      // Each round cuts every joined blob once: a hand of n fingers needs
      // n - 1 cuts at most.
      for (int round = 1; round < fingers; ++round) {
        bool cut = false;
        for (const Blob& blob : FindJoined(*finder_, nbx, nby, fingerPx)) {
          CutLine line;
          if (!FindValley(image, width, height, blob, fingerPx, pxPerMm, rowEnergy_, line)) continue;
          Cut(energy, finder_->labels.data(), nbx, blob, line);
          cut = true;
        }
        if (!cut) break;
        SegmentFingers(energy, mean, nbx, nby, ppi, previewFlag, count, boxes);
      }
    } catch (const std::bad_alloc&) {
      // No room to weigh the lines: what the cuts so far have parted stays.
    }
    joined = FindJoined(*finder_, nbx, nby, fingerPx);
  }

  // The single fingers and the joined prints, left to right.
  struct Part {
    double col = 0.0;
    int box = -1;  // -1: joined prints
    int fingers = 0;
  };
  std::array<Part, finder::kMaxFingers + kMaxJoined> parts{};
  size_t n = 0;
  for (int i = 0; i < count; ++i) {
    const FingerBox& b = boxes[size_t(i)];
    if (std::none_of(joined.begin(), joined.end(), [&](const Blob& j) { return j.Holds(b); }))
      parts[n++] = {double(b.x - kBoxColumn) / kBlock, i, 1};
  }
  for (const Blob& j : joined)
    parts[n++] = {j.CentreCol(), -1, std::max(2, int(std::lround(j.WidthPixels() / fingerPx)))};
  std::stable_sort(parts.begin(), parts.begin() + ptrdiff_t(n),
                   [](const Part& a, const Part& b) { return a.col < b.col; });
  int total = 0;
  for (size_t i = 0; i < n; ++i) total += parts[i].fingers;
  int place = 0;
  for (size_t i = 0; i < n; ++i) {
    const Part& p = parts[i];
    if (p.box >= 0) {
      hand.boxes[size_t(hand.count)] = boxes[size_t(p.box)];
      hand.fingers[size_t(hand.count)] = total == fingers ? place : -1;
      ++hand.count;
    } else {
      hand.joined += p.fingers;
    }
    place += p.fingers;
  }
}

}  // namespace tg::enrollment
