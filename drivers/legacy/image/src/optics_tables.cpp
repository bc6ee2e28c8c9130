// The model-optics, pixel-pitch and resolution tables.
#include <cstdlib>

#include "tg/legacy/optics_tables.hpp"
#include "tg/legacy/scanner_codes.hpp"

namespace tg::legacy {
namespace {

// One optics setup per element type and sensor size, tagged with the output resolution (ppi,
// outWidth, outHeight) that Optics_FromModelTable matches against a family's resolution row.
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
    {kElement296x360, 296, 360, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {kElement312x372, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {kElement312x372Turned, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {kElement312x372Flipped, 312, 372, 18.6, 12.06, 1.48, 25.4, 569, 296, 560, false},
    {kElement316x376, 316, 376, 18.6, 12.07, 1.48, 25.4, 569, 296, 560, false},
    {kElement428x376, 428, 376, 18.6, 12.19, 1.48, 25.4, 569, 400, 560, false},
    {kElement428x376Turned, 428, 376, 18.6, 12.19, 1.48, 25.4, 569, 400, 560, false},
    {kElement872x560, 872, 560, 18, 12, 1.48, 25.4, 500, 500, 500, false},
    {kElement1188x780, 1188, 780, 17.5, 14.3, 1.48, 25.4, 500, 500, 500, false},
    {kElement424x508, 424, 508, 18.7, 12.17, 1.48, 25.4, 569, 296, 560, false},
    {kElement608x720, 1188, 780, 17.5, 14.3, 1.48, 25.4, 500, 500, 500, false},
    {kElement2048x1328, 2048, 1328, 18.5, 12, 1.48, 25.4, 500, 500, 500, false},
    {kElement336x400, 336, 400, 18.1, 6.7, 1.3, 25.4, 569, 296, 560, false},
    {kElement1188x780, 640, 560, 18.5, 12, 1.48, 25.4, 569, 400, 560, false},
    {kElement1188x780, 472, 560, 18.5, 12, 1.48, 25.4, 569, 296, 560, false},
    {kElement1188x780, 472, 560, 18.8, 12, 1.48, 25.4, 500, 260, 492, false},
    {kElement872x560, 472, 560, 18, 12, 1.48, 25.4, 500, 260, 492, false},
    {kElement1188x780, 640, 560, 18.8, 12, 1.48, 25.4, 500, 348, 492, false},
    {kElement608x720, 640, 560, 18.5, 12, 1.48, 25.4, 569, 400, 560, false},
    {kElement608x720, 472, 560, 18.5, 12, 1.48, 25.4, 569, 296, 560, false},
    {kElement608x720, 472, 560, 18.8, 12, 1.48, 25.4, 500, 260, 492, false},
    {kElement608x720, 640, 560, 18.8, 12, 1.48, 25.4, 500, 348, 492, false},
    {kElement608x720, 608, 720, 18.4, 14.3, 1.48, 25.4, 569, 296, 560, false},
    {kElement608x720, 608, 720, 18.4, 14.3, 1.48, 25.4, 500, 260, 492, false},
    {kElementLargeArea, 3000, 1860, 1.2, 35.8, 1.51, 64.8, 500, 1600, 1500, true},
    {kElementLargeArea, 1480, 912, 1.2, 35.8, 1.51, 64.8, 500, 640, 640, true},
};

// Pixel pitch in micrometres per element type; Optics_PixelPitch takes the first match.
struct PitchRow {
  int elementType;
  double pitchUm;
};

constexpr PitchRow kPitches[] = {
    {kElement296x360, 7.9},       {kElement312x372, 7.5},        {kElement316x376, 7.4}, {kElement428x376Turned, 7.4},
    {kElement312x372Turned, 7.5}, {kElement312x372Flipped, 7.5}, {kElement428x376, 7.5}, {kElement424x508, 5.6},
    {kElement872x560, 5.2},       {kElement1188x780, 5.2},       {kElement608x720, 5.2}, {kElement2048x1328, 2.2},
    {kElement336x400, 3.4},       {kElementLargeArea, 3.5}};

// The first row of a family is its default resolution.
constexpr ResolutionRow kResolutions[] = {
    {kFamilyOstrin, 500, 500, 500},       {kFamilyOstrin1000, 500, 500, 500},   {kFamilyOstrin1000, 1000, 1000, 1000},
    {kFamilyOstrinPro, 500, 500, 500},    {kFamilyOstrinPro, 1000, 1000, 1000}, {kFamilyVeyraB, 569, 296, 560},
    {kFamilyVeyraB, 500, 260, 492},       {kFamilyVeyraD, 569, 400, 560},       {kFamilyVeyraD, 500, 348, 492},
    {kFamilyVeyraBW, 569, 400, 560},      {kFamilyVeyraBW, 500, 348, 492},      {kFamilyVeyraC, 500, 260, 492},
    {kFamilyVeyraC, 569, 296, 560},       {kFamilyVeyraE, 500, 348, 492},       {kFamilyVeyraE, 569, 400, 560},
    {kFamilyVeyraCPiv, 500, 260, 492},    {kFamilyVeyraCPiv, 569, 296, 560},    {kFamilyLargeArea1600, 500, 1600, 1500},
    {kFamilyLargeArea640, 500, 640, 640},
};

}  // namespace

// On no match, *pitchUm is left unchanged.
int Optics_PixelPitch(int elementType, double* pitchUm) {
  for (const PitchRow& row : kPitches) {
    if (row.elementType == elementType) {
      *pitchUm = row.pitchUm;
      return 0;
    }
  }
  return kOpticsNoRow;
}

int Resolution_FirstRow(int family, ResolutionRow* out) {
  for (const ResolutionRow& row : kResolutions) {
    if (row.family == family) {
      *out = row;
      return 0;
    }
  }
  return kOpticsNoRow;
}

// Needs family and ppi to match exactly. Example: kFamilyOstrin1000 at 1000 gives 1000x1000; at
// 569 it gives kOpticsNoRow.
int Resolution_Row(int family, int ppi, ResolutionRow* out) {
  for (const ResolutionRow& row : kResolutions) {
    if (row.family == family && row.ppi == ppi) {
      *out = row;
      return 0;
    }
  }
  return kOpticsNoRow;
}

// Only kFamilyVeyraB with a 428x376 sensor is overridden, to 569/400/560 instead of its default
// 569/296/560, returning 1. Otherwise it returns 0 and leaves *out alone.
int Resolution_SpecialSize(int family, int sensorWidth, int sensorHeight, ResolutionRow* out) {
  if (family != kFamilyVeyraB || sensorWidth != 428 || sensorHeight != 376) return 0;
  *out = ResolutionRow{kFamilyVeyraB, 569, 400, 560};
  return 1;
}

int Optics_FromModelTable(int elementType, int sensorWidth, int sensorHeight, int family, OpticsParams* out) {
  ResolutionRow target;
  // An unknown family fails here even though the fallback search below ignores the target.
  if (Resolution_FirstRow(family, &target) != 0) return kOpticsNoRow;
  Resolution_SpecialSize(family, sensorWidth, sensorHeight, &target);

  const ModelRow* found = nullptr;
  for (const ModelRow& row : kModelRows) {
    // Sizes must differ by less than a tenth of the requested size, using integer division.
    // Example: kElement608x720 at 608x720 under kFamilyVeyraB skips the 472-wide 569/296/560 row,
    // since 136 is not below 60. It takes the 608x720 row with angle 18.4 and focal length 14.3.
    if (row.elementType == elementType && row.ppi == target.ppi && row.outWidth == target.width &&
        row.outHeight == target.height && std::abs(row.sensorWidth - sensorWidth) < sensorWidth / 10 &&
        std::abs(row.sensorHeight - sensorHeight) < sensorHeight / 10) {
      found = &row;
      break;
    }
  }
  if (found == nullptr) {
    // The fallback takes the first row with the exact sensor size, whatever its element type or
    // resolution. For example, 472x560 takes the kElement1188x780 row at 569 ppi.
    for (const ModelRow& row : kModelRows) {
      if (row.sensorWidth == sensorWidth && row.sensorHeight == sensorHeight) {
        found = &row;
        break;
      }
    }
  }
  if (found == nullptr) return kOpticsNoRow;

  // Fields not set here keep the OpticsParams defaults; the thin-lens fields are set only for
  // thinLens rows.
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
  // The element type, and with it the pitch, comes from the found row, which may differ from the
  // one requested.
  optics.elementType = found->elementType;
  if (Optics_PixelPitch(optics.elementType, &optics.pixelPitchUm) != 0) return kOpticsNoRow;
  optics.sensorWidth = found->sensorWidth;
  optics.sensorHeight = found->sensorHeight;
  *out = optics;
  return 0;
}

// Every bound is inclusive, and only these fields are checked. Example: the table's 336x400 row
// has a prism index of 1.3, below 1.41, so optics built from it return kOpticsOutOfRange.
int Optics_CheckRanges(const OpticsParams& o) {
  const bool ok = o.cameraAngle >= -20 && o.cameraAngle <= 20 && o.focalLength >= 5 && o.focalLength <= 49 &&
                  o.prismIndex >= 1.41 && o.prismIndex <= 1.61 && o.platenOffset >= 0.8 && o.platenOffset <= 1.4 &&
                  o.pixelPitchUm >= 2 && o.pixelPitchUm <= 16 && o.sensorWidth >= 100 && o.sensorWidth <= 6000 &&
                  o.sensorHeight >= 100 && o.sensorHeight <= 3000;
  return ok ? 0 : kOpticsOutOfRange;
}

}  // namespace tg::legacy
