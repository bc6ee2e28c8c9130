// What the simulated platen shows: whole images of a scene, and the frames
// of a finger rolled across the roll window.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sim_slap.h"
#include "sim_slap_device.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/slap.hpp"

namespace tg::sim::slap {
namespace {

constexpr uint64_t kSlapSeed = 442;
constexpr uint64_t kRolledFingerSeed = 4420;
// The rolled finger moves this far across the window per frame, from the
// left of its centre.
constexpr double kRollStartMm = -3.0;
constexpr double kRollStepMm = 1.0;
constexpr double kRollContrast = 140.0;
constexpr double kRollLevel = 120.0;
// The generator's hands hold their fingers edge to edge (pads 13.5 to 16.5 mm
// wide, centres about 16.5 mm apart), high in the frame. An operator places
// the hand on the platen as the scanner asks: the fingers a little apart
// (centres about 20 mm apart) and in the middle of the platen.
constexpr double kFingerSpread = 1.2;

std::vector<SlapFingerSlot> HandSlots(int hand) {
  std::vector<SlapFingerSlot> slots = hand == SIMSLAP_HAND_LEFT_FOUR ? SlapHand_LeftFour()
                                      : hand == SIMSLAP_HAND_THUMBS  ? SlapHand_Thumbs()
                                                                     : SlapHand_RightFour();
  double raise = 0.0;
  for (const SlapFingerSlot& s : slots) raise += s.raise / double(slots.size());
  for (SlapFingerSlot& s : slots) {
    s.across = 0.5 + (s.across - 0.5) * kFingerSpread;
    s.raise -= raise;
  }
  return slots;
}

// The slap of a placement, rendered once for the placement last asked for
// (a whole slap takes a while), with the map of its fingers once asked for.
struct SceneSlap {
  HandPlacement placement;
  Slap slap;
  std::vector<uint8_t> fingerMap;
};

SceneSlap& SceneOf(const HandPlacement& placement) {
  static std::unique_ptr<SceneSlap> drawn;
  if (!drawn || !(drawn->placement == placement)) {
    SlapParams p;
    p.seed = kSlapSeed;
    p.width = kFrameWidth;
    p.height = kFrameHeight;
    p.fingers = HandSlots(placement.hand);
    p.shiftXMm = placement.shiftXMm;
    p.shiftYMm = placement.shiftYMm;
    p.turnDeg = placement.turnDeg;
    p.fingers = Slap_SpaceFingers(p, placement.gapMm);
    drawn = std::make_unique<SceneSlap>(SceneSlap{placement, Slap_Render(p), {}});
  }
  return *drawn;
}

const Finger& RolledFinger() {
  static const Finger finger = [] {
    FingerParams p;
    p.seed = kRolledFingerSeed;
    return Finger_Create(p);
  }();
  return finger;
}

uint8_t ScenePixel(int scene, const GreyImage* slap, int x, int y) {
  switch (scene) {
    case SIMSLAP_SCENE_SLAP:
      return slap->At(x, y);
    case SIMSLAP_SCENE_ROWS:
      return uint8_t((y / 2) % 256);
    default:
      return kEmptyPlaten;
  }
}

}  // namespace

void Frames_Whole(int scene, const HandPlacement& placement, const Window& output, int factor, uint8_t* image) {
  const GreyImage* slap = scene == SIMSLAP_SCENE_SLAP ? &SceneOf(placement).slap.image : nullptr;
  if (slap && factor == 1) {
    // Whole rows of the slap as they are.
    for (int j = 0; j < output.height; ++j)
      std::memcpy(image + size_t(j) * size_t(output.width), slap->Row(output.y + j) + output.x, size_t(output.width));
    return;
  }
  for (int j = 0; j < output.height; ++j) {
    for (int i = 0; i < output.width; ++i) {
      const int x0 = (output.x + i) * factor, y0 = (output.y + j) * factor;
      int sum = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) sum += ScenePixel(scene, slap, x0 + dx, y0 + dy);
      image[size_t(j) * size_t(output.width) + size_t(i)] = uint8_t(sum / (factor * factor));
    }
  }
}

int Frames_FingerMap(const HandPlacement& placement, uint8_t* map) {
  SceneSlap& scene = SceneOf(placement);
  if (scene.fingerMap.empty()) scene.fingerMap = Slap_FingerMap(scene.slap);
  std::copy(scene.fingerMap.begin(), scene.fingerMap.end(), map);
  return int(scene.slap.fingers.size());
}

void Frames_Roll(int frame, int emptyFrames, int width, int height, uint8_t* image) {
  const size_t bytes = size_t(width) * size_t(height);
  if (frame < emptyFrames) {
    std::memset(image, kEmptyPlaten, bytes);
    return;
  }
  ImpressionParams imp;
  imp.width = width;
  imp.height = height;
  imp.offsetXMm = kRollStartMm + kRollStepMm * (frame - emptyFrames);
  imp.contrast = kRollContrast;
  imp.level = kRollLevel;
  imp.background = kEmptyPlaten;
  const Print print = Print_Render(RolledFinger(), imp);
  std::memcpy(image, print.image.pixels.data(), std::min(bytes, print.image.pixels.size()));
}

}  // namespace tg::sim::slap
