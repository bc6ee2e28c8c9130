// The simulated slap scanner's state, shared by the three stand-in
// libraries through libsim_slap_device.so.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "livescan_4f.h"

namespace tg::sim::slap {

inline constexpr int kFrameWidth = LIVESCAN_FRAME_WIDTH;
inline constexpr int kFrameHeight = LIVESCAN_FRAME_HEIGHT;
inline constexpr int kUserBytes = FP_USER_SPACE_BYTES;
inline constexpr uint8_t kEmptyPlaten = 235;
inline constexpr uint8_t kStartIllumination = 200;
inline constexpr int kFirstSessionHandle = 0x100;

struct Window {
  int x = 0, y = 0, width = kFrameWidth, height = kFrameHeight;
};

// Where the hand of the slap scene lies: a SIMSLAP_HAND_* moved right and up,
// turned counter-clockwise, its fingers as an operator spreads them or
// gapMm apart.
struct HandPlacement {
  int hand = 0;
  double shiftXMm = 0.0, shiftYMm = 0.0;
  double turnDeg = 0.0;
  double gapMm = -1.0;
  friend bool operator==(const HandPlacement&, const HandPlacement&) = default;
};

struct SlapDevice {
  // Script.
  int scene = 0;
  HandPlacement placement;
  int rollEmptyFrames = 2;
  int mosaicFrames = 4;
  int channelCount = 1;
  std::array<uint8_t, kUserBytes> userMemory{};
  std::map<std::string, int> faults;  // name: successes left before it fails
  std::string log;

  // Live capture.
  bool liveOpen = false;
  bool capturing = false;
  Window captureWindow;
  int rollFrame = 0;  // frames read since LIVESCAN_Init

  // Mosaic.
  bool mosaicOpen = false;
  int rollMode = 0;
  uint8_t* composite = nullptr;  // the caller's, between MOSAIC_Start and MOSAIC_Stop
  int compositeWidth = 0, compositeHeight = 0;
  int mosaicDone = 0;

  // Device.
  int session = 0;  // 0: closed
  int sessionsOpened = 0;
  bool attached = false;
  Window output;
  int outputFactor = 1;
  FpImageAttrib attrib{};
  std::array<uint8_t, 3> lamps{};
  int lastError = 0;

  int loadedLibraries = 0;
};

SlapDevice& Device();
void Device_Reset(SlapDevice& d);

// Logs the call and tells whether it is to fail now.
bool Device_Call(const char* name, std::initializer_list<long> arguments);

// Whole images: the scene's full frame reduced by factor, window in output
// pixels (inside the reduced frame).
void Frames_Whole(int scene, const HandPlacement& placement, const Window& output, int factor, uint8_t* image);
// The slap scene's fingers over its full frame: k where finger k's print
// lies, 255 elsewhere. Returns the number of fingers.
int Frames_FingerMap(const HandPlacement& placement, uint8_t* map);
// Frame k of a roll at the capture window's size.
void Frames_Roll(int frame, int emptyFrames, int width, int height, uint8_t* image);

}  // namespace tg::sim::slap
