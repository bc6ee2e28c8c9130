// Optics of a legacy scanner and the distortion correction of its frames.
//
// The raw frame is imaged through a glass prism onto a tilted sensor: sensor
// rows land on the platen at uneven spacing and every row sees a strip of a
// different width. A ray trace of the optics gives, per output resolution and
// frame size, a row-warp table; the warp turns a raw frame into an image at
// 500, 569 or 1000 ppi with bilinear or cubic interpolation and replicated
// margins. Scanners of families 442 and 443 also get a per-pixel map that
// carries a small image rotation.
//
// All state lives in an OpticsState that the driver owns: slots, row tables
// and maps are built when a channel opens and read on every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

// The part of the scanner identity record that decides whether the warps
// must be rebuilt; family chooses the resolution rows.
struct ScannerIdentity {
  uint8_t kind = 0;
  int32_t model = 0;
  int32_t family = 0;
  uint8_t valid = 0;  // identity bytes below are meaningful
  std::array<uint8_t, 16> bytes{};
};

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

inline constexpr int kWarpTableRows = 1800;
inline constexpr int kWarpBuildRows = 1600;
inline constexpr int kWarpSlots = 5;
inline constexpr int kPixelMaps = 2;

// For output row i: sourceRow[i] = j, the lower of the two sensor rows around
// it (the upper is j - 1), the platen distances to them, and the platen width
// one sensor pixel covers along the row.
struct RowWarpTable {
  int32_t sourceRow[kWarpTableRows];
  float distBelow[kWarpTableRows];
  float distAbove[kWarpTableRows];
  float rowPitch[kWarpTableRows];
  double step = 0;  // platen distance between output pixels
  int32_t sensorWidth = 0;
  int32_t sensorHeight = 0;
  int32_t outWidth = 0;
  int32_t outHeight = 0;
  int32_t padWidth = 0;  // target width - warped width (negative: cropped)
  int32_t padHeight = 0;
  int32_t cropLeft = 0;
  int32_t skipTop = 0;
  int32_t rows = 0;  // rows filled
};

// One target pixel of a per-pixel map: offset of (row, column) in the raw
// frame and the fractions towards (row + 1) and (column - 1 -> column) in
// 255ths. Offset -1 = margin, not sampled.
struct PixelMapEntry {
  int32_t offset = -1;
  uint8_t fx = 0;
  uint8_t fy = 0;
};

struct WarpSlot {
  int table = -1;
  int map = -1;  // per-pixel map index or -1
  int ppi = 0;
  int width = 0;  // target size
  int height = 0;
};

struct WarpBuildOptions {
  bool pixelMap = false;
  int subsampleAcross = 1;
  int subsampleDown = 1;
};

// Everything the correction keeps between channel opens.
struct OpticsState {
  OpticsState();
  bool warpsBuilt = false;
  ScannerIdentity identity;
  OpticsParams optics;
  int defaultDpi = -1;
  int chosenDpi = -1;  // kept across rebuilds
  int slotCount = 0;
  std::array<WarpSlot, kWarpSlots> slots{};
  std::unique_ptr<std::array<RowWarpTable, kWarpSlots>> tables;  // pool, allocated once
  std::array<std::vector<PixelMapEntry>, kPixelMaps> maps;
  int mapCount = 0;
};

// Rebuilds every warp of the scanner unless identity and optics are the ones
// the warps were built for: 0, or the first failing build's status (1, 2, 5).
int Optics_EnsureWarps(OpticsState& state, const OpticsParams& optics, const ScannerIdentity& identity);

// The resolution in force: the chosen one, else the family default.
int Optics_CurrentDpi(const OpticsState& state);

// 0, or 108 before the first build or for a resolution the family lacks;
// ppi -1 returns to the default.
int Optics_SetOutputDpi(OpticsState& state, int family, int ppi);

// Builds one warp into the next free slot: 0, 1 (no fit), 2 (optics out of
// range), 5 (no free slot or map).
int Warp_Build(OpticsState& state, const OpticsParams& optics, int ppi, int targetWidth, int targetHeight,
               const WarpBuildOptions& options = {});

// Slot whose sensor size is the frame's and whose resolution is ppi, or half
// of it (preview slots; 1000 only matches 1000): 0, or 6. A frame of odd
// width without a slot of its own takes the slot of its width raised to
// even, as the optics raise an odd sensor width.
int Warp_FindSlot(const OpticsState& state, int ppi, int rawWidth, int rawHeight, int* slot);
int Warp_FindCurrentSlot(const OpticsState& state, int rawWidth, int rawHeight, int* slot);

// Corrects a raw frame into out (target width x height bytes): 0, 2 (frame
// not of the slot's sensor size), 6 (no warp). With raw or out null only the
// output size is reported. A frame of odd width corrected by the slot of its
// width raised to even has its last column repeated once.
int Warp_Correct(const OpticsState& state, const uint8_t* raw, uint8_t* out, int rawWidth, int rawHeight, int* outWidth,
                 int* outHeight, int cubic, int ppi);

// Maps a raw-frame point into the corrected image of a slot.
void Warp_MapSensorPoint(const OpticsState& state, int slot, float x, float y, float* outX, float* outY);

}  // namespace tg::legacy
