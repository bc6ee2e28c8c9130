// The optics tables of legacy scanners: the optics parameter set, the
// model-optics table for scanners that report none, the pixel pitch of each
// sensing element and the output resolutions of each family.
#pragma once

#include <cstdint>

namespace tg::legacy {

// Lengths in mm, angles in degrees.
struct OpticsParams {
  double cameraAngle = 0;     // tilt of the optical path, -20..20
  double focalLength = 0;     // 5..49
  double prismIndex = 0;      // 1.41..1.61
  double platenOffset = 0;    // 0.8..1.4
  double prismFaceMm = 0;     // entrance face length (thin-lens model)
  double objectDistance = 0;  // above 0 selects the thin-lens model
  int32_t firstRow = 0;       // sensor row of the first delivered row (thin-lens)
  double sensorHeightMm = 0;  // active sensor height (thin-lens), 0 = not given
  double axisOffsetMm = 0;    // optical axis from the first sensor row (thin-lens)
  double rotationDeg = 0;     // rotation of the per-pixel map, 0 = none
  int32_t elementType = 0;
  double pixelPitchUm = 0;   // 2..16
  int32_t sensorWidth = 0;   // 100..6000, even
  int32_t sensorHeight = 0;  // 100..3000
};

// One output resolution of a scanner family.
struct ResolutionRow {
  int family = 0;
  int ppi = 0;
  int width = 0;
  int height = 0;
};

// The look-ups below fail with kOpticsNoRow; the range check with
// kOpticsOutOfRange.
inline constexpr int kOpticsNoRow = 1;
inline constexpr int kOpticsOutOfRange = 2;

// Pixel pitch of an element type: 0, or 1 when the type is unknown (pitch untouched).
int Optics_PixelPitch(int elementType, double* pitchUm);

// The family's first (default) resolution row, the row at a given ppi, and
// the special size (family 0 with a 428 x 376 sensor: 569 ppi, 400 x 560).
// The first two return 0 or 1 (no such row); the special size returns 1 when
// it applies and fills out, else 0.
int Resolution_FirstRow(int family, ResolutionRow* out);
int Resolution_Row(int family, int ppi, ResolutionRow* out);
int Resolution_SpecialSize(int family, int sensorWidth, int sensorHeight, ResolutionRow* out);

// The whole optics set from the model table for a scanner that reports none:
// 0, or 1 when the family has no resolution, no model row fits or the element
// type has no pitch.
int Optics_FromModelTable(int elementType, int sensorWidth, int sensorHeight, int family, OpticsParams* out);

// 0 when every checked value is in range, else 2.
int Optics_CheckRanges(const OpticsParams& optics);

}  // namespace tg::legacy
