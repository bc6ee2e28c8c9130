// Where the simulated camera's scene puts the fingers on a slap the camera
// scanner stored: the map of the full-resolution frame the camera delivered,
// carried through the frame's quarter turn, the geometric map (to the
// nearest of its taps), the half turn and the rows put bottom up, as the
// frame's pixels were.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tg/enrollment/camera/frame_correction.hpp"
#include "tg/enrollment/camera/warp_map.hpp"
#include "tg/sim/finger_map.hpp"
#include "tg/sim/sim_camera_controls.h"

namespace tg::enrollment::camera::testing {

// The full-resolution mode a slap is taken in.
inline constexpr int kSlapFrameMode = 0;

// warp: the geometric map of that mode. Count -1 when the camera has
// delivered no frame or the map is not usable.
inline tg::sim::FingerMap StoredSceneFingers(const WarpMap& warp) {
  const CameraMode& mode = kCameraModes[kSlapFrameMode];
  std::vector<uint8_t> frame(size_t(mode.size1) * size_t(mode.size2));
  const int count = SimCam_ReadFingerMap(frame.data(), frame.size());
  tg::sim::FingerMap none;
  none.count = -1;
  if (count < 0 || !warp.Usable() || warp.workWidth != mode.width || warp.workHeight != mode.height) return none;
  std::vector<uint8_t> working(size_t(mode.width) * size_t(mode.height));
  Frame_QuarterTurn(frame.data(), mode.size1, mode.size2, working.data());
  const int width = warp.outWidth, height = warp.outHeight;
  std::vector<uint8_t> map(size_t(width) * size_t(height));
  for (size_t k = 0; k < map.size(); ++k) {
    const WarpEntry& e = warp.entries[k];
    // A tap's fraction f is kept as round((f + 0.2) x 210).
    const bool right = e.tx >= 0.7 * 210.0, down = e.ty >= 0.7 * 210.0;
    map[k] = working[size_t(e.source - 1 + (right ? 1 : 0) + (down ? warp.workWidth : 0))];
  }
  Frame_HalfTurn(map.data(), map.size());
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(map.begin() + ptrdiff_t(top) * width, map.begin() + ptrdiff_t(top + 1) * width,
                     map.begin() + ptrdiff_t(bottom) * width);
  return tg::sim::FingerMap_Make(std::move(map), width, height, count);
}

}  // namespace tg::enrollment::camera::testing
