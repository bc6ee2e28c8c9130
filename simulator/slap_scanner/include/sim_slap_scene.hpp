// What a test reads of the simulated slap scanner's slap scene: where its
// fingers lie in the full frame (tg/sim/finger_map.hpp tells what a cut of a
// whole image holds of them). Header only, over the SimSlap_* controls.
#pragma once

#include <cstdint>
#include <vector>

#include "sim_slap.h"
#include "tg/sim/finger_map.hpp"

namespace tg::sim::slap {

inline constexpr int kSceneWidth = 1600, kSceneHeight = 1500;
inline constexpr double kScenePpi = 500.0;

// The fingers of the slap scene as the device is set now (count -1 when the
// map could not be read).
inline FingerMap SceneFingers_Read() {
  std::vector<uint8_t> map(size_t(kSceneWidth) * size_t(kSceneHeight), kNoFinger);
  const int count = SimSlap_ReadFingerMap(map.data(), map.size());
  return FingerMap_Make(std::move(map), kSceneWidth, kSceneHeight, count);
}

}  // namespace tg::sim::slap
