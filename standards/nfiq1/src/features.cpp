// The NFIQ 1 features of an analysed and extracted work context, and the
// calibration of the engine's block quality onto NIST's quality zones and
// minutia reliabilities.
#include <algorithm>

#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

namespace kind = analysis::minutia_kind;

// Calibration, not NIST values: the lowest block quality of zones 1 to 4.
// Every finger-region block of a quality above 0 is foreground. The upper
// three floors were fitted on ten reference prints whose NIST classes are
// known (five NIST reference images, five synthetic prints): each of them
// anywhere in 167-171 for zone 4, with the others fixed, keeps all ten within
// one class of NIST's and nine equal; 169 is the middle.
constexpr int kZoneFloor[kQualityZones] = {1, 120, 165, 169};
constexpr int kQualityTop = 255;

// The reliability band of each zone 0 to 4 (from, to).
struct Band {
  float from, to;
};
constexpr Band kZoneBands[kQualityZones + 1] = {
    {0.01f, 0.01f}, {0.05f, 0.10f}, {0.10f, 0.25f}, {0.25f, 0.50f}, {0.50f, 0.99f}};

// NIST's quality map counts blocks of 8 x 8 pixels at 500 ppi.
constexpr float kNistBlockSide = 8.0f;

bool IsMinutia(uint8_t k) {
  return k == kind::kEnding || k == kind::kBifurcation || k == kind::kOverMaximumCount || k == kind::kLowQualityBlock;
}

}  // namespace

int Nfiq1_QualityZone(int blockQuality) {
  int zone = 0;
  while (zone < kQualityZones && blockQuality >= kZoneFloor[zone]) ++zone;
  return zone;
}

float Nfiq1_Reliability(int blockQuality) {
  const int q = std::clamp(blockQuality, 0, kQualityTop);
  const int zone = Nfiq1_QualityZone(q);
  const Band band = kZoneBands[zone];
  if (zone == 0) return band.from;
  const int low = kZoneFloor[zone - 1];
  const int high = zone < kQualityZones ? kZoneFloor[zone] : kQualityTop;
  const float t = high > low ? float(q - low) / float(high - low) : 1.0f;
  return band.from + t * (band.to - band.from);
}

Features Nfiq1_Features(const analysis::FingerWorkContext& c, int records) {
  Features f;
  int zoneCount[kQualityZones] = {};
  int foreground = 0;
  if (c.qualityMap != nullptr && analysis::BlockGrid_HasRegion(c)) {
    for (int row = c.firstRow; row <= c.lastRow; ++row)
      for (int col = analysis::RegionLeft(c, row); col <= analysis::RegionRight(c, row); ++col) {
        const int zone = Nfiq1_QualityZone(c.qualityMap[analysis::BlockIndex(c, col, row)]);
        if (zone == 0) continue;
        ++zoneCount[zone - 1];
        ++foreground;
      }
  }
  // Region blocks at 569 dpi as 8 x 8 blocks at 500 ppi.
  const float side = float(c.blockSize) * float(analysis::kDpi500) / float(analysis::kDpi569) / kNistBlockSide;
  f.foregroundBlocks = float(foreground) * side * side;
  for (int z = 0; z < kQualityZones; ++z)
    f.zoneShare[z] = foreground > 0 ? float(zoneCount[z]) / float(foreground) : 0.0f;

  const int n = c.minutiae != nullptr ? std::clamp(records, 0, analysis::kMaxMinutiae) : 0;
  for (int k = 0; k < n; ++k) {
    const analysis::ExtractedMinutia& m = c.minutiae[k];
    if (!IsMinutia(m.kind)) continue;
    ++f.minutiae;
    const float reliability = Nfiq1_Reliability(analysis::Img_QualityAt(m.x, m.y, c));
    for (int level = 0; level < kReliabilityLevels; ++level)
      if (reliability > kReliabilityAbove[level]) ++f.reliable[level];
  }
  return f;
}

}  // namespace tg::nfiq1
