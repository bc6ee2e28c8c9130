// A slap: the fingers of one hand side by side in one frame, for benchmarks
// and the simulated slap scanners. By default the four fingers of a right
// hand; the hands of the other slaps, one finger, or any placement of
// fingers can be asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/finger_map.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::sim {

// Where a finger lies, as the slap image shows it (top row first): its
// centre across the frame (share of the width from the left) and above the
// frame centre (mm), its lean (degrees, counter-clockwise) and its size (mm).
struct SlapFingerSlot {
  double across = 0.5;
  double raise = 0.0;
  double lean = 0.0;
  double width = 16.0;
  double height = 22.0;
};

// The hands of the slap positions as a scanner's image shows them: the
// fingers' pads seen through the platen, so the right hand shows its index
// at the left and the left hand its little finger at the left.
std::vector<SlapFingerSlot> SlapHand_RightFour();  // index, middle, ring, little
std::vector<SlapFingerSlot> SlapHand_LeftFour();   // little, ring, middle, index
std::vector<SlapFingerSlot> SlapHand_Thumbs();     // left thumb, right thumb

struct SlapParams {
  uint64_t seed = 1;
  double ppi = 500.0;
  int width = 1600;
  int height = 1500;
  double noiseSigma = 4.0;
  std::vector<SlapFingerSlot> fingers = SlapHand_RightFour();
  // The whole hand moved (mm, x to the right, y up) and turned about the
  // frame centre (degrees, counter-clockwise).
  double shiftXMm = 0.0, shiftYMm = 0.0;
  double turnDeg = 0.0;
  // Grey levels of every finger: the level midway between ridges and
  // valleys and their contrast; 0 draws them at random as for any print.
  double level = 0.0, contrast = 0.0;
};

struct SlapFinger {
  uint64_t fingerSeed = 0;  // FingerParams::seed of this finger
  double widthMm = 0.0;     // and its FingerParams::widthMm and heightMm as drawn
  double heightMm = 0.0;
  ImpressionParams impression;  // where it lies in the frame
  std::vector<TruthMinutia> minutiae;
  std::vector<TruthSingular> singular;
};

struct Slap {
  GreyImage image;
  double ppi = 500.0;
  std::vector<SlapFinger> fingers;  // in the order of SlapParams::fingers
};

// Throws std::invalid_argument like Print_Render.
Slap Slap_Render(const SlapParams& params);

// A pixel of a finger's print is at least this much darker than the
// platen around it.
inline constexpr double kSlapPrintDepth = 8.0;

// Where each finger's print lies in the slap's frame (top row first): k on
// the pixels of finger k's print, kNoFinger (finger_map.hpp) elsewhere.
// Where two prints overlap, the later finger's number stays.
std::vector<uint8_t> Slap_FingerMap(const Slap& slap);

// The fingers of params moved sideways along the hand (its turn kept), as a
// hand closes or opens, until neighbouring prints lie gapMm apart edge to
// edge (0: touching); the middle of the hand stays where it was. Returns
// params.fingers unchanged when gapMm is negative. The fingers keep their
// size, lean and height, and Slap_Render draws each of them as before, only
// moved.
std::vector<SlapFingerSlot> Slap_SpaceFingers(const SlapParams& params, double gapMm);

}  // namespace tg::sim
