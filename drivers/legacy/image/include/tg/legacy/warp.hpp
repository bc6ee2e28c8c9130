// The distortion correction of legacy scanners' frames: per output
// resolution and frame size a row-warp table of the optics models; the warp
// turns a raw frame into an image at 500, 569 or 1000 ppi with bilinear or
// cubic interpolation and replicated margins. Scanners of families 442 and
// 443 also get a per-pixel map that carries a small image rotation.
//
// All state lives in an OpticsState that the driver owns: slots, row tables
// and maps are built when a channel opens and read on every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/legacy/optics_models.hpp"

namespace tg::legacy {

// The part of the scanner identity record that decides whether the warps
// must be rebuilt; family chooses the resolution rows.
struct ScannerIdentity {
  uint8_t kind = 0;
  int32_t model = 0;
  int32_t family = 0;
  uint8_t valid = 0;  // identity bytes below are meaningful
  std::array<uint8_t, 16> bytes{};
};

inline constexpr int kWarpSlots = 5;
inline constexpr int kPixelMaps = 2;
inline constexpr int kWarpNoSlot = 5;  // no free slot or map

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
