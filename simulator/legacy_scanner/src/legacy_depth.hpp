// The imaging depth of the simulated legacy scanner: frames lit by exposure
// and gain with the sensor's read-out phases, reduced to each image type and
// laid out the way each sensing-element type reads its lines; the rolling
// finger; the parameters that act on the frames; the stored background of
// code-transfer kind 12. Called with the scanner's lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::sim::legacy {

struct LegacyDepth {
  // Upright frame H rows of W: the empty platen, the finger, the rolled
  // print, or the rolled print inside the rolling finger's contact band, lit
  // by exposure and gain, with the phase offsets. print: the finger's flat
  // print, or its rolled print while rolling or showing that.
  static std::vector<uint8_t> LitFrame(LegacyScanner& s, const std::vector<uint8_t>& emptyPlaten,
                                       const std::vector<uint8_t>& print);
  // The factor the lit frames get from exposure and gain.
  static double Brightness(LegacyScanner& s, const std::vector<uint8_t>& emptyPlaten);
  // The raw image of a type as it goes on the wire (empty for unknown types).
  static std::vector<uint8_t> RawImage(LegacyScanner& s, const std::vector<uint8_t>& upright, int imageType);
  // A block-contrast map (rows of blocks of the upright frame, block size b)
  // put into the order the element type reports it: column by column,
  // rows reversed (type 15), each row mirrored (types 14 and 19), or as it
  // is (type 20).
  static void ContrastMapOrder(LegacyScanner& s, int b, std::vector<uint8_t>& map);
  // A capture request: the rolling finger moves on.
  static void OnCapture(LegacyScanner& s);
  // Parameters with a meaning on the scanner (request 3002); true when the
  // reply is made here.
  static bool Parameter(LegacyScanner& s, uint8_t id, bool write, uint16_t value, LegacyScanner::Reply& r);
  // Stores the current full frame as the background.
  static void StoreEmptyPlaten(LegacyScanner& s);
  // Keeps a block map as the stored background, its mean as the state.
  static void StoreBlocks(LegacyScanner& s, std::vector<uint8_t> blocks, uint64_t total);
  // Reads of the stored background (code-transfer kind 12): block 0 the
  // length of block 1 (link order), block 1 the block means, block 2 the
  // length of block 3 (always 0: no dark map is stored). A read of fewer
  // bytes than asked answers status 40 with what there is. Until a background
  // is stored, data the host wrote to kind 12 are read back as memory
  // instead (false).
  static bool ReadBackground(LegacyScanner& s, uint32_t block, uint32_t length, LegacyScanner::Reply& r);
};

// Sizes of an image type: 1 W x H, 2 half of both, 3 half the width and the
// full height, 4 a quarter of both; false for other types. (The host orients
// reduced frames by the second sizes of the scanner information, which are
// half the sensor's.)
bool Sim_ImageSize(const LegacyProfile& p, int imageType, int* width, int* height);
// An upright frame (rows of width) as the sensor reads it out for an element
// type on a protocol variant: line by line, transposed, flipped or mirrored.
std::vector<uint8_t> Sim_RawLayout(const std::vector<uint8_t>& upright, int width, int height, int elementType,
                                   int variant);
// Whether that layout turns the frame into W lines of H.
bool Sim_RawTransposed(int elementType, int variant);
// Block edge of the stored background map for a sensor.
int Sim_BackgroundBlock(const LegacyProfile& p);
// The rolled print: its width (mm, 0.8 of the platen's at 500 ppi, 5 to
// 40 mm) and the columns of its edges, centred on the platen; and half the
// width of the rolling finger's contact band (the band is half as wide as
// the rolled print, about what a finger touches at once).
double Sim_RolledPrintWidthMm(const LegacyProfile& p);
void Sim_RolledPrintEdges(const LegacyProfile& p, int* left, int* right);
int Sim_RollContactHalfWidth(const LegacyProfile& p);

}  // namespace tg::sim::legacy
