// Presence and quality of preview frames: Blind contrast maps, analysed
// frames, rolled capture, and the resolution a frame is taken at.
#include <gtest/gtest.h>

#include <vector>

#include "tg/acquisition/frame_measures.hpp"

namespace tg::acquisition {
namespace {

// One table row: value is written into every even-indexed cell of the map, all other cells stay 0,
// and presence and quality are the values Blind_Values is expected to return for that map.
struct BlindCase {
  const char* name;
  int frameWidth, frameHeight;
  bool large;
  uint8_t value;          // of every other block (the rest are 0)
  int presence, quality;  // values 0-255 (presence above 255 on large sensors)
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const BlindCase& c, std::ostream* os) { *os << c.name; }

class BlindValuesTable : public ::testing::TestWithParam<BlindCase> {};

TEST_P(BlindValuesTable, AverageTheNonzeroBlocks) {
  const BlindCase& c = GetParam();
  // The map is sized from each frame dimension, so a 500 x 500 frame gives a 35 x 35 map of 1225
  // cells, of which the 613 even-indexed ones hold value.
  const int w = Blind_MapSide(c.frameWidth), h = Blind_MapSide(c.frameHeight);
  std::vector<uint8_t> map(size_t(w) * h, 0);
  for (size_t i = 0; i < map.size(); i += 2) map[i] = c.value;
  const BlindValues v = Blind_Values(map.data(), w, h, c.frameWidth, c.large);
  EXPECT_EQ(v.presenceValue, c.presence);
  EXPECT_EQ(v.qualityValue, c.quality);
}

// Wide and Narrow differ only in the frame width passed to Blind_Values, so the 1.5 factor comes
// from that width. Saturated shows the small-sensor cap at 255. LargeSaturated shows that presence
// on a large sensor may exceed 255.
INSTANTIATE_TEST_SUITE_P(Maps, BlindValuesTable,
                         ::testing::Values(BlindCase{"Empty", 500, 500, false, 0, 0, 0},
                                           BlindCase{"Wide", 500, 500, false, 100, 210, 210},    // 1.4 x 100 x 1.5
                                           BlindCase{"Narrow", 400, 500, false, 100, 140, 140},  // 1.4 x 100
                                           BlindCase{"Saturated", 500, 500, false, 200, 255, 255},
                                           // 1.4 x 20 x 4 x 106 rows / 100 = 118.72; presence x 4/3
                                           BlindCase{"Large", 1600, 1500, true, 20, 157, 118},
                                           BlindCase{"LargeSaturated", 1600, 1500, true, 100, 340, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// A side of 10 pixels yields no block, and a side of 24 yields exactly one.
TEST(BlindMap, SidesFollowTheFourteenPixelBlocks) {
  EXPECT_EQ(Blind_MapSide(500), 35);
  EXPECT_EQ(Blind_MapSide(1500), 106);
  EXPECT_EQ(Blind_MapSide(24), 1);
  EXPECT_EQ(Blind_MapSide(10), 0);
}

TEST(PreviewScores, FollowEnergyCoherenceAndArea) {
  // meanEnergy, meanCoherence and imageQuality are the only fields set. A failed EXPECT does not
  // return, so the delete at the end still runs.
  analysis::FingerWorkContext* c = new analysis::FingerWorkContext();
  c->meanEnergy = 153;
  c->meanCoherence = 100;
  c->imageQuality = 70;
  EXPECT_EQ(Preview_Scores(*c, 35000, 35000).presence, 60);  // 100 x 153 / 255
  EXPECT_EQ(Preview_Scores(*c, 35000, 35000).quality, 70);
  c->meanCoherence = 200;
  EXPECT_EQ(Preview_Scores(*c, 35000, 35000).presence, 69);  // 100 x 353 / 510
  // One below the second argument zeroes both scores, whatever energy and coherence are.
  EXPECT_EQ(Preview_Scores(*c, 34999, 35000).presence, 0);
  EXPECT_EQ(Preview_Scores(*c, 34999, 35000).quality, 0);
  c->meanEnergy = 0;
  // Zero energy zeroes quality even when the area passes.
  EXPECT_EQ(Preview_Scores(*c, 40000, 35000).quality, 0);
  delete c;
}

// Roll_Presence is expected to give 50 at 64 and to reach 100 by 200.
TEST(RolledCapture, PresenceAndColumn) {
  EXPECT_EQ(Roll_Presence(0), 0);
  EXPECT_EQ(Roll_Presence(64), 50);
  EXPECT_EQ(Roll_Presence(200), 100);
  // Every byte has its upper nibble set, so only bit 0 may count. Roll_Column should return a mask
  // with bit i set for each byte i whose bit 0 is set.
  std::vector<uint8_t> row(20, 0xF0);
  row[1] |= 1;
  row[8] |= 1;
  row[15] |= 1;
  EXPECT_EQ(Roll_Column(row.data(), 20), (1 << 1) | (1 << 8) | (1 << 15));
  // With length 15 the same row gives -1 rather than a mask of bytes 1 and 8.
  EXPECT_EQ(Roll_Column(row.data(), 15), -1);
}

// A positive scanner value is returned as is. A value of -1 or 0 falls back to the frame size: 500
// x 500 gives 500, while 250 x 250 and 1600 x 1500 both give 569.
TEST(FrameResolution, ComesFromTheScannerOrTheFrameSize) {
  EXPECT_EQ(Frame_Resolution(1000, 500, 500), 1000);
  EXPECT_EQ(Frame_Resolution(-1, 500, 500), 500);
  EXPECT_EQ(Frame_Resolution(-1, 250, 250), 569);
  EXPECT_EQ(Frame_Resolution(0, 1600, 1500), 569);
}

}  // namespace
}  // namespace tg::acquisition
