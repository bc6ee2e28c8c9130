// The model-optics, pixel-pitch and resolution tables.
#include <cstdlib>

#include "tg/legacy/optics_tables.hpp"

namespace tg::legacy {
namespace {

struct ModelRow {
  int elementType;
  int sensorWidth;
  int sensorHeight;
  double cameraAngle;
  double focalLength;
  double prismIndex;
  double prismFaceMm;
  int ppi;
  int outWidth;
  int outHeight;
  bool thinLens;  // objectDistance 247, firstRow 80, sensor 7.74 mm, axis 4.2 mm, rotation -0.5
};

// Searched in this order; the platen offset is 1 in every row.
constexpr ModelRow kModelRows[] = {
    {1, 296, 360, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {2, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {9, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {15, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {4, 316, 376, 18.6, 12.07, 1.48, 25.4, 569, 296, 560, false},
    {12, 428, 376, 18.6, 12.19, 1.48, 25.4, 569, 400, 560, false},
    {7, 428, 376, 18.6, 12.19, 1.48, 25.4, 569, 400, 560, false},
    {11, 872, 560, 18, 12, 1.48, 25.4, 500, 500, 500, false},
    {14, 1188, 780, 17.5, 14.3, 1.48, 25.4, 500, 500, 500, false},
    {8, 424, 508, 18.7, 12.17, 1.48, 25.4, 569, 296, 560, false},
    {19, 1188, 780, 17.5, 14.3, 1.48, 25.4, 500, 500, 500, false},
    {20, 2048, 1328, 18.5, 12, 1.48, 25.4, 500, 500, 500, false},
    {16, 336, 400, 18.1, 6.7, 1.3, 25.4, 569, 296, 560, false},
    {14, 640, 560, 18.5, 12, 1.48, 25.4, 569, 400, 560, false},
    {14, 472, 560, 18.5, 12, 1.48, 25.4, 569, 296, 560, false},
    {14, 472, 560, 18.8, 12, 1.48, 25.4, 500, 260, 492, false},
    {11, 472, 560, 18, 12, 1.48, 25.4, 500, 260, 492, false},
    {14, 640, 560, 18.8, 12, 1.48, 25.4, 500, 348, 492, false},
    {19, 640, 560, 18.5, 12, 1.48, 25.4, 569, 400, 560, false},
    {19, 472, 560, 18.5, 12, 1.48, 25.4, 569, 296, 560, false},
    {19, 472, 560, 18.8, 12, 1.48, 25.4, 500, 260, 492, false},
    {19, 640, 560, 18.8, 12, 1.48, 25.4, 500, 348, 492, false},
    {19, 608, 720, 18.4, 14.3, 1.48, 25.4, 569, 296, 560, false},
    {19, 608, 720, 18.4, 14.3, 1.48, 25.4, 500, 260, 492, false},
    {442, 3000, 1860, 1.2, 35.8, 1.51, 64.8, 500, 1600, 1500, true},
    {442, 1480, 912, 1.2, 35.8, 1.51, 64.8, 500, 640, 640, true},
};

struct PitchRow {
  int elementType;
  double pitchUm;
};

constexpr PitchRow kPitches[] = {{1, 7.9}, {2, 7.5},  {4, 7.4},  {7, 7.4},  {9, 7.5},  {15, 7.5}, {12, 7.5},
                                 {8, 5.6}, {11, 5.2}, {14, 5.2}, {19, 5.2}, {20, 2.2}, {16, 3.4}, {442, 3.5}};

// The first row of a family is its default resolution.
constexpr ResolutionRow kResolutions[] = {
    {3, 500, 500, 500}, {4, 500, 500, 500}, {4, 1000, 1000, 1000},  {8, 500, 500, 500},   {8, 1000, 1000, 1000},
    {0, 569, 296, 560}, {0, 500, 260, 492}, {2, 569, 400, 560},     {2, 500, 348, 492},   {1, 569, 400, 560},
    {1, 500, 348, 492}, {6, 500, 260, 492}, {6, 569, 296, 560},     {7, 500, 348, 492},   {7, 569, 400, 560},
    {9, 500, 260, 492}, {9, 569, 296, 560}, {442, 500, 1600, 1500}, {443, 500, 640, 640},
};

}  // namespace

int Optics_PixelPitch(int elementType, double* pitchUm) {
  for (const PitchRow& row : kPitches) {
    if (row.elementType == elementType) {
      *pitchUm = row.pitchUm;
      return 0;
    }
  }
  return 1;
}

int Resolution_FirstRow(int family, ResolutionRow* out) {
  for (const ResolutionRow& row : kResolutions) {
    if (row.family == family) {
      *out = row;
      return 0;
    }
  }
  return 1;
}

int Resolution_Row(int family, int ppi, ResolutionRow* out) {
  for (const ResolutionRow& row : kResolutions) {
    if (row.family == family && row.ppi == ppi) {
      *out = row;
      return 0;
    }
  }
  return 1;
}

int Resolution_SpecialSize(int family, int sensorWidth, int sensorHeight, ResolutionRow* out) {
  if (family != 0 || sensorWidth != 428 || sensorHeight != 376) return 0;
  *out = ResolutionRow{0, 569, 400, 560};
  return 1;
}

int Optics_FromModelTable(int elementType, int sensorWidth, int sensorHeight, int family, OpticsParams* out) {
  ResolutionRow target;
  if (Resolution_FirstRow(family, &target) != 0) return 1;
  Resolution_SpecialSize(family, sensorWidth, sensorHeight, &target);

  const ModelRow* found = nullptr;
  for (const ModelRow& row : kModelRows) {
    if (row.elementType == elementType && row.ppi == target.ppi && row.outWidth == target.width &&
        row.outHeight == target.height && std::abs(row.sensorWidth - sensorWidth) < sensorWidth / 10 &&
        std::abs(row.sensorHeight - sensorHeight) < sensorHeight / 10) {
      found = &row;
      break;
    }
  }
  if (found == nullptr) {
    for (const ModelRow& row : kModelRows) {
      if (row.sensorWidth == sensorWidth && row.sensorHeight == sensorHeight) {
        found = &row;
        break;
      }
    }
  }
  if (found == nullptr) return 1;

  OpticsParams optics;
  optics.cameraAngle = found->cameraAngle;
  optics.focalLength = found->focalLength;
  optics.prismIndex = found->prismIndex;
  optics.platenOffset = 1;
  optics.prismFaceMm = found->prismFaceMm;
  if (found->thinLens) {
    optics.objectDistance = 247;
    optics.firstRow = 80;
    optics.sensorHeightMm = 7.74;
    optics.axisOffsetMm = 4.2;
    optics.rotationDeg = -0.5;
  }
  optics.elementType = found->elementType;
  if (Optics_PixelPitch(optics.elementType, &optics.pixelPitchUm) != 0) return 1;
  optics.sensorWidth = found->sensorWidth;
  optics.sensorHeight = found->sensorHeight;
  *out = optics;
  return 0;
}

int Optics_CheckRanges(const OpticsParams& o) {
  const bool ok = o.cameraAngle >= -20 && o.cameraAngle <= 20 && o.focalLength >= 5 && o.focalLength <= 49 &&
                  o.prismIndex >= 1.41 && o.prismIndex <= 1.61 && o.platenOffset >= 0.8 && o.platenOffset <= 1.4 &&
                  o.pixelPitchUm >= 2 && o.pixelPitchUm <= 16 && o.sensorWidth >= 100 && o.sensorWidth <= 6000 &&
                  o.sensorHeight >= 100 && o.sensorHeight <= 3000;
  return ok ? 0 : 2;
}

}  // namespace tg::legacy
