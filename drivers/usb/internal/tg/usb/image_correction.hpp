// Geometry correction and resampling of current scanners' raw frames: the
// warp corners define five sample maps, a grey table adjusts the levels, a
// sampler reads the raw frame at every map point, and the work image that
// results (bottom edge first) is copied out top row first, or turned into the
// block-contrast image.
//
// All buffers are allocated once, with the context, for the largest output;
// correcting a frame allocates nothing. The context is not locked: one
// transfer at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tg/usb/grey_tables.hpp"
#include "tg/usb/samplers.hpp"
#include "tg/usb/warp_corners.hpp"
#include "tg/usb/warp_maps.hpp"
#include "zelkusb.h"

namespace tg::usb {

// Output sides: the corrected image at 500 dpi, the half-size stream images,
// and the 1000 dpi image.
inline constexpr int kCorrectedSide = 500;
inline constexpr int kHalfSide = 250;
inline constexpr int kDoubleSide = 1000;
inline constexpr size_t kWorkImagePixels = size_t(kDoubleSide) * kDoubleSide;
// The largest raw frame the driver receives.
inline constexpr size_t kRawFrameCapacity = 3072000;

inline constexpr float kHalfScale = 0.5f;
inline constexpr float kQuarterScale = 0.25f;

// Device data that cannot be used (corners that define no map, a frame size
// that does not fit the bytes received) fails like any malformed answer of
// the scanner.
inline constexpr int kCorrectionBadDeviceData = ZELKUSB_ERR_LAYER2;

enum class WarpMapId {
  kFull,        // full-resolution frame -> 500 x 500
  kHalfToFull,  // half-resolution frame -> 500 x 500
  kHalfToHalf,  // half-resolution frame -> 250 x 250
  kQuarter,     // quarter-resolution frame -> 250 x 250
  kDouble,      // full-resolution frame -> 1000 x 1000
};
inline constexpr int kWarpMapCount = 5;

// The corrections a transfer asks for, one per row of the driver's table:
// grey table, map and sampler follow from it.
enum class CorrectionRequest {
  kFull500,         // format 1: stretch (from this frame), full map, bicubic sharpened
  kFull1000,        // format 1 again at 1000 dpi: stretch, double map, bicubic sharpened
  kHalfTo500,       // format 2, type 2 or less: identity, half-to-full, bilinear sharpened
  kHalfTo250,       // format 2, type above 2: gain, half-to-half, bilinear
  kQuarterContrast  // format 4 for the contrast image: gain, quarter map, bilinear
};

enum class MapsState { kNotBuilt, kBuilt, kRefused };

struct CorrectionContext {
  CorrectionContext();

  // Corners and the raw full-resolution frame size (the image window) they
  // belong to.
  WarpCorners corners{};
  int frameWidth = 0;
  int frameHeight = 0;
  MapsState mapsState = MapsState::kNotBuilt;
  SharpenKernel kernel{};
  std::array<WarpMap, kWarpMapCount> maps;
  GreyTables tables;
  // The last resampled image, bottom edge first, workWidth x workHeight.
  std::vector<uint8_t> work;
  int workWidth = 0;
  int workHeight = 0;

  WarpMap& Map(WarpMapId id) { return maps[static_cast<size_t>(id)]; }
  const WarpMap& Map(WarpMapId id) const { return maps[static_cast<size_t>(id)]; }
};

// The driver's one context (built on first use).
CorrectionContext& Correction_Module();

// Stores the corners read from a scanner with its image window size; the
// maps must be built again.
void Correction_SetCorners(CorrectionContext& ctx, const WarpCorners& corners, int frameWidth, int frameHeight);

// Builds the five maps from the stored corners and sets the sharpening
// kernel. Corners that fail WarpCorners_Check are refused: no map is built
// (none left from an earlier scanner is used either) and every resampling
// fails until new corners are stored. Returns 0 or kCorrectionBadDeviceData.
int BuildWarpMaps(CorrectionContext& ctx);

// Checks a raw frame size reported by the scanner against the bytes that
// arrived: both sides at least 1 and width x height within both the bytes
// received and the raw buffer. Returns 0 or kCorrectionBadDeviceData.
int CheckRawFrame(uint32_t width, uint32_t height, size_t received);

// Fills the work image through a map: work[n * w + j] = sampler at map
// point (j, n). Builds the maps when they are not built and selects the
// identity table when none is selected. The raw frame must have passed
// CheckRawFrame. Returns 0 or kCorrectionBadDeviceData (maps refused).
int ResampleImage(CorrectionContext& ctx, WarpMapId map, SamplerKind sampler, const uint8_t* raw, int rawWidth,
                  int rawHeight);

// One transfer's correction: checks the frame size, selects (and for full
// frames rebuilds) the grey table, and resamples into the work image.
// Returns 0 or kCorrectionBadDeviceData.
int CorrectRawFrame(CorrectionContext& ctx, CorrectionRequest request, const uint8_t* raw, size_t received,
                    uint32_t rawWidth, uint32_t rawHeight);

// Copies width x height pixels of the work image into destination, work row
// n to destination row height - 1 - n, so that destination row 0 is the
// c0-c1 edge. False (nothing copied) when the size exceeds the work image.
bool CopyRowsBottomUp(const CorrectionContext& ctx, int width, int height, uint8_t* destination);

}  // namespace tg::usb
