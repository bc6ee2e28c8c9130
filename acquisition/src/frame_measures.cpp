#include "tg/acquisition/frame_measures.hpp"

#include <algorithm>

#include "tg/acquisition/parameters.hpp"

namespace tg::acquisition {
namespace {

// A large sensor spreads the finger over more rows of blocks: its mean
// contrast gains this many percent per row of the map, and its presence is
// 4/3 of its quality value.
constexpr int kLargeSensorGainPerRowPercent = 4;
constexpr int kLargeSensorPresenceNum = 4, kLargeSensorPresenceDen = 3;

}  // namespace

int Blind_MapSide(int frameSide) { return (frameSide - kBlindBorder) / kBlindBlock + 1; }

BlindValues Blind_Values(const uint8_t* map, int mapWidth, int mapHeight, int frameWidth, bool largeSensor) {
  long long sum = 0;
  int nonzero = 0;
  const long long blocks = (mapWidth > 0 && mapHeight > 0) ? (long long)mapWidth * mapHeight : 0;
  for (long long i = 0; i < blocks; ++i) {
    if (map[i] == 0) continue;
    sum += map[i];
    ++nonzero;
  }
  if (nonzero == 0) return {};
  double x = kBlindGain * double(sum) / nonzero;
  if (largeSensor) {
    x = x * kLargeSensorGainPerRowPercent * mapHeight / kPercent;
  } else if (frameWidth >= kBlindWideWidth) {
    x *= kBlindWideGain;
  }
  const int d = int(std::min(x, double(kByteMax)));
  return {largeSensor ? d * kLargeSensorPresenceNum / kLargeSensorPresenceDen : d, d};
}

Scores Preview_Scores(const analysis::FingerWorkContext& a, uint32_t area, int32_t minArea) {
  if (int64_t(area) < int64_t(minArea)) return {};
  Scores s;
  s.quality = a.meanEnergy != 0 ? a.imageQuality : 0;
  s.presence = a.meanEnergy > a.meanCoherence ? kPercent * a.meanEnergy / kByteMax
                                              : kPercent * (a.meanEnergy + a.meanCoherence) / (2 * kByteMax);
  return s;
}

int Roll_Presence(int progress) { return std::min(kPercent, kPercent * progress * 2 / kByteMax); }

int Roll_Column(const uint8_t* firstRow, int width) {
  if (!firstRow || width < kRollColumnBits) return -1;
  int column = 0;
  for (int i = 0; i < kRollColumnBits; ++i) column |= (firstRow[i] & 1) << i;
  return column;
}

int Frame_Resolution(int outputDpi, int width, int height) {
  if (outputDpi > 0) return outputDpi;
  return (width == kSquareFrameSide && height == kSquareFrameSide) ? kDefaultDpi : kFallbackDpi;
}

}  // namespace tg::acquisition
