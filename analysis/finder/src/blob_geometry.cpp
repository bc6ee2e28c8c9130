// A blob's moments and ellipse, and the limits put on a finger's box.
#include <algorithm>
#include <cmath>

#include "finder_params.hpp"
#include "tg/finder/finger_finder.hpp"

namespace tg::finder {

using namespace tuning;

void BlobStats::Add(int col, int row) {
  ++count;
  ++weight;
  colSum += col;
  rowSum += row;
  minCol = std::min(minCol, col);
  maxCol = std::max(maxCol, col);
  minRow = std::min(minRow, row);
  maxRow = std::max(maxRow, row);
}

void Seg_BlobMoments(const FingerFinder& f, int cols, int32_t label, BlobStats& blob) {
  blob.sxy = blob.sxx = blob.syy = 0;
  for (int row = blob.minRow; row <= blob.maxRow; ++row)
    for (int col = blob.minCol; col <= blob.maxCol; ++col) {
      const size_t k = size_t(row) * size_t(cols) + size_t(col);
      if (f.labels[k] != label) continue;
      const int64_t w = f.foreground[k], dx = col - blob.centreCol, dy = row - blob.centreRow;
      blob.sxy += w * dx * dy;
      blob.sxx += w * dx * dx;
      blob.syy += w * dy * dy;
    }
  blob.angle = blob.sxx == blob.syy ? 0.0f : 0.5f * std::atan2(float(2 * blob.sxy), float(blob.sxx - blob.syy));
}

namespace {

float IntoHalfTurn(float angle) {
  while (angle < 0.0f) angle += kPi;
  if (angle > kPi) angle -= kPi;
  return angle;
}

}  // namespace

void Seg_BlobEllipse(const BlobStats& blob, FingerBox& box) {
  box.x = blob.centreCol;
  box.y = blob.centreRow;
  box.width = 2 * std::max(blob.maxCol - blob.centreCol, blob.centreCol - blob.minCol);
  box.width += box.width / 6;
  box.height = 2 * std::max(blob.maxRow - blob.centreRow, blob.centreRow - blob.minRow);
  box.meanGrey = box.meanEnergy = 0;
  const double m = double(blob.sxx) + double(blob.syy);
  const double diff = double(blob.sxx) - double(blob.syy);
  const double radicand = 4.0 * double(blob.sxy) * double(blob.sxy) + diff * diff;
  const double o = radicand < 0.0 ? 0.0 : std::sqrt(radicand);
  if (blob.weight <= 0 || !(m > o)) {
    box.angle = box.major = box.minor = 0.0f;
    return;
  }
  box.minor = float(std::round(2.0 * std::sqrt(2.0 * (m - o) / blob.weight) + 1.0));
  box.major = float(std::round(2.0 * std::sqrt(2.0 * (m + o) / blob.weight)));
  box.angle = IntoHalfTurn(blob.angle);
  if (box.minor > kRoundAxisRatio * box.major) {
    if (box.angle < kRoundLowAngle)
      box.angle += kPi;
    else if (box.angle > kRoundHighAngle)
      box.angle -= kPi;
  }
}

void Seg_LimitFingerBox(FingerBox& box, int ppi, AlignedPart keep) {
  const int blocksPerInch = ppi / 8;  // whole blocks: 62 at 500 ppi
  box.minor = std::min(box.minor, kMaxMinorInches * float(blocksPerInch));
  if (box.major > 2.0f * box.minor) {
    const float excess = box.major - 2.0f * box.minor;
    box.major = 2.0f * box.minor;
    const int bottom = box.y + box.height / 2;
    const int top = box.y - box.height / 2;
    box.height = std::max(1, box.height - int(std::lround(std::fabs(std::sin(box.angle) * excess))));
    box.y = keep == AlignedPart::Lower ? int(std::lround(float(bottom) - float(box.height) * 0.5f))
                                       : int(std::lround(float(top) + float(box.height) * 0.5f));
    box.x += int(std::lround(std::cos(box.angle) * excess));
  }
  const float a = box.angle, halfMajor = box.major / 2.0f, halfMinor = box.minor / 2.0f;
  box.height = int(2.0f * (std::fabs(std::sin(a)) * halfMajor + std::fabs(std::sin(a + kHalfPi)) * halfMinor));
  box.width = int(2.0f * (std::fabs(std::cos(a)) * halfMajor + std::fabs(std::cos(a + kHalfPi)) * halfMinor));
}

}  // namespace tg::finder
