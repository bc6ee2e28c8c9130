// What the simulated platen shows: whole images of a scene, and the frames
// of a finger rolled across the roll window.
#include <algorithm>
#include <cstring>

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

// The four fingers, rendered once: a whole slap takes a while.
const GreyImage& SlapFrame() {
  static const GreyImage frame = [] {
    SlapParams p;
    p.seed = kSlapSeed;
    p.width = kFrameWidth;
    p.height = kFrameHeight;
    return Slap_Render(p).image;
  }();
  return frame;
}

const Finger& RolledFinger() {
  static const Finger finger = [] {
    FingerParams p;
    p.seed = kRolledFingerSeed;
    return Finger_Create(p);
  }();
  return finger;
}

uint8_t ScenePixel(int scene, int x, int y) {
  switch (scene) {
    case SIMSLAP_SCENE_SLAP:
      return SlapFrame().At(x, y);
    case SIMSLAP_SCENE_ROWS:
      return uint8_t((y / 2) % 256);
    default:
      return kEmptyPlaten;
  }
}

}  // namespace

void Frames_Whole(int scene, const Window& output, int factor, uint8_t* image) {
  for (int j = 0; j < output.height; ++j) {
    for (int i = 0; i < output.width; ++i) {
      const int x0 = (output.x + i) * factor, y0 = (output.y + j) * factor;
      int sum = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) sum += ScenePixel(scene, x0 + dx, y0 + dy);
      image[size_t(j) * size_t(output.width) + size_t(i)] = uint8_t(sum / (factor * factor));
    }
  }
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
