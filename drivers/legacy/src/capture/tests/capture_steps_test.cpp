/*
 * Tests the capture steps against fixed tables and small scanner models: the pause after a
 * transfer, the announced grab size, the gain correction Transfer_Finish makes, the dark-pixel
 * fill, and the stored background's block edge, download and fallback. The gain and background
 * tests share the Steps fixture, whose ParamContext points at one FakeScanner parameter store, a
 * fake clock and one ParamState. Each case therefore first resets the parameters and flags it
 * reads. The download tests add a StoredBlockReader that serves numbered blocks from an in-memory
 * map.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "capture/capture_steps.hpp"
#include "tg/legacy/measure.hpp"

namespace tg::legacy {
namespace {

// Only protection 2 gives a pause. With variant 1, ciphers 2, 4, 8 and 16 give the longest pauses;
// variants 3 and 5 give short ones, and variants 2 and 4 and ciphers 1 and 3 give none. With
// cipher 2 and variant 1, image type 2 halves the type-1 pause from 500 to 250 ms.
TEST(TransferPause, DependsOnCipherVariantAndImageType) {
  struct Case {
    int protection, cipher, variant, type, ms;
  };
  const Case cases[] = {
      {2, 2, 1, 1, 500}, {2, 2, 1, 2, 250}, {2, 4, 1, 1, 350}, {2, 8, 1, 1, 280}, {2, 16, 1, 2, 75},
      {2, 2, 3, 1, 40},  {2, 16, 5, 1, 10}, {2, 4, 5, 2, 15},  {2, 2, 2, 1, 0},   {2, 2, 4, 1, 0},
      {1, 2, 1, 1, 0},   {2, 1, 1, 1, 0},   {2, 3, 1, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Transfer_PauseMs(c.protection, c.cipher, c.variant, c.type), c.ms)
        << "protection " << c.protection << " cipher " << c.cipher << " variant " << c.variant << " type " << c.type;
}

TEST(GrabSize, FourTimesTheReducedOrTwiceTheFullDimension) {
  // SensorSize runs element type, height, width, then the reduced height and width: a 560 x 872
  // sensor with a 280 x 436 reduced size.
  const SensorSize sensor{0, 560, 872, 280, 436};
  struct Case {
    int type, elementType, announced, minimum;
  };
  // Types 2 and 3 announce four times a reduced side, types 1 and 4 twice a full side. Element
  // types 11 and 5 take the height side (280, 560), the others the width side, and the minimum
  // payload is that side less 2, as 436 gives 434.
  const Case cases[] = {
      {2, 14, 4 * 436, 434}, {3, 20, 4 * 436, 434}, {2, 11, 4 * 280, 278},
      {1, 19, 2 * 872, 870}, {1, 5, 2 * 560, 558},  {4, 16, 2 * 872, 870},
  };
  for (const Case& c : cases) {
    const GrabSize g = Grab_TransferSize(c.type, c.elementType, sensor);
    EXPECT_EQ(g.announced, c.announced) << "type " << c.type << " element " << c.elementType;
    EXPECT_EQ(g.minimumPayload, c.minimum) << "type " << c.type << " element " << c.elementType;
  }
}

// A parameter store for the gain and background steps.
class FakeScanner : public ParamDevice {
 public:
  // An id never written reads as 0, since operator[] inserts it.
  std::map<int, uint16_t> params;
  // A listed id answers with its status and changes nothing.
  std::map<int, int> failId;
  // Every exchange is kept, failed ones included.
  std::vector<std::pair<int, int>> exchanges;  // id, op
  // Every full transfer returns this frame.
  std::vector<uint8_t> whiteFrame;
  int transfers = 0;
  // The exchange is logged before the failure check, so a failing id still shows in exchanges. A
  // write stores its value, and the reply is always the stored value.
  int Exchange(int id, int op, uint16_t value, uint16_t* reply) override {
    exchanges.emplace_back(id, op);
    if (failId.count(id)) return failId[id];
    if (op == kParamWrite) params[id] = value;
    *reply = params[id];
    return 0;
  }
  int LinkTimeoutMs() override { return 1000; }
  void SetLinkTimeoutMs(int) override {}
  int Capture() override { return 0; }
  int FingerPresence(uint8_t* p) override {
    *p = 0;
    return 0;
  }
  int TransferFullImage(std::vector<uint8_t>& image) override {
    ++transfers;
    image = whiteFrame;
    return 0;
  }
};

class Steps : public testing::Test {
 protected:
  FakeScanner scanner;
  platform::FakeClock clock;
  ParamState state;
  // The link starts with element type 5; the gain test changes only that field.
  ParamContext ctx{&scanner, &clock, {5, 3, 5, true}, &state};
};

// Every frame is one flat level, so its interior mean is that level. In the clamped cases the step
// overshoots: 255 with gain 8 asks for 8 - 12 = -4 and gets 3, and 30 with gain 120 asks for 125
// and gets 121.
TEST_F(Steps, TheGainFollowsTheInteriorMeanOfElementType5) {
  struct Case {
    int elementType, type;
    uint8_t level;
    uint16_t gain, expected;
  };
  const Case cases[] = {
      {5, 1, 160, 50, 45},   // (160 - 100) / 12 = 5 lower
      {5, 2, 110, 50, 50},   // within 20 of 100
      {5, 1, 40, 50, 55},    // (40 - 100) / 12 = -5: higher
      {5, 1, 4, 50, 50},     // darker than 5: left alone
      {5, 1, 255, 8, 3},     // clamped at 3
      {5, 1, 30, 120, 121},  // and at 121
      {5, 3, 160, 50, 50},   // only full and reduced images
      {11, 1, 160, 50, 50},  // only element type 5
  };
  for (const Case& c : cases) {
    ctx.link.elementType = c.elementType;
    // Each case writes its starting gain, since the previous case left its result in the store.
    scanner.params[kParamGain] = c.gain;
    const std::vector<uint8_t> frame(200 * 150, c.level);
    // The first argument is the transfer's status; 0 lets the gain step run.
    ASSERT_EQ(Transfer_Finish(0, ctx, c.type, frame.data(), 200, 150), 0);
    EXPECT_EQ(scanner.params[kParamGain], c.expected)
        << "element " << c.elementType << " type " << c.type << " level " << int(c.level);
  }
}

TEST_F(Steps, AFailedTransferSkipsTheGainStepAndReportsTheFailure) {
  scanner.params[kParamGain] = 50;
  // Zero pixels alone would leave the gain untouched as too dark. Only the empty exchange log
  // shows that the step did not even read the gain.
  const std::vector<uint8_t> unfilled(200 * 150, 0);  // what a failed transfer leaves
  EXPECT_EQ(Transfer_Finish(118, ctx, 1, unfilled.data(), 200, 150), 118);
  EXPECT_TRUE(scanner.exchanges.empty());
}

TEST(DarkPixelFill, LiftsDarkSpecksOfQuarterImagesOnly) {
  // Bands of 50 and 120 with a white stripe; a black speck inside a 120 band.
  const int w = 40, h = 30;
  std::vector<uint8_t> image(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image[size_t(y) * w + x] = x < 16 ? 50 : x < 32 ? 120 : 255;
  image[size_t(15) * w + 24] = 0;
  const std::vector<uint8_t> before = image;
  // Pixels next to the speck and in or beside the 50 band (x up to 16) may change; the loop checks
  // that the border and every other pixel keep their value.
  Image_FillDarkPixels(image.data(), w, h);
  EXPECT_GE(image[size_t(15) * w + 24], 80) << "the speck is filled from its lighter neighbours";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const bool nearSpeck = std::abs(x - 24) <= 1 && std::abs(y - 15) <= 1;
      const bool nearDark = x <= 16;  // the 50 band is below the first quartile level
      if (border || (!nearSpeck && !nearDark)) {
        EXPECT_EQ(image[size_t(y) * w + x], before[size_t(y) * w + x]) << x << "," << y;
      }
    }
  // A light image (first quartile above 128) is left as it is.
  std::vector<uint8_t> light(size_t(w) * h);
  // Levels cycle through 150, 200 and 250, so the single zero at index 100 cannot pull the first
  // quartile down to 128.
  for (size_t i = 0; i < light.size(); ++i) light[i] = uint8_t(150 + 50 * (i % 3));
  light[100] = 0;
  const std::vector<uint8_t> lightBefore = light;
  Image_FillDarkPixels(light.data(), w, h);
  EXPECT_EQ(light, lightBefore);
}

TEST(StoredBackground, BlockEdgeFromTheStoredCount) {
  EXPECT_EQ(Background_DefaultEdge(20, 2048, 1328), 32);
  EXPECT_EQ(Background_DefaultEdge(11, 300, 300), 16);
  EXPECT_EQ(Background_DefaultEdge(14, 1188, 780), 16);
  EXPECT_EQ(Background_DefaultEdge(19, 472, 560), 8);
  struct Case {
    int blocks, edge;
  };
  // 872 x 560 = 488,320 pixels.
  for (const Case& c :
       {Case{7630, 8}, Case{1890, 16}, Case{477, 32}, Case{119, 64}, Case{30, 128}, Case{1000, 99}, Case{0, 99}}) {
    // A count that matches no edge, here 1000 or 0, returns the last argument, 99. 7630 is 488,320
    // / 64, one block per 8 x 8 pixels.
    EXPECT_EQ(Background_EdgeFor(c.blocks, 872, 560, 99), c.edge) << c.blocks << " blocks";
  }
}

// A family-3 scanner with element type 11: raw frames arrive as 872 lines of 560.
class StoredBackgroundDownload : public Steps {
 protected:
  static constexpr int kW = 872, kH = 560;
  // Kept apart from the fixture's ParamState; each download test resets it.
  ImageStepsState st;
  // Block contents by block number; a block never stored reads as empty.
  std::map<int, std::vector<uint8_t>> store;
  // Makes every read fail with status 2, as a scanner without the store command does.
  bool unknownCommand = false;
  // Copies at most length bytes of the stored block and reports how many moved. moved is cleared
  // first, so a failed read reports none.
  StoredBlockReader reader = [this](int block, uint8_t* buffer, uint32_t length, uint32_t* moved) {
    *moved = 0;
    if (unknownCommand) return 2;
    const std::vector<uint8_t>& data = store[block];
    *moved = std::min<uint32_t>(length, uint32_t(data.size()));
    std::copy_n(data.begin(), *moved, buffer);
    return 0;
  };

  void SetUp() override {
    // The record's second field is the family, 3 here.
    st.scanner = {11, 3, 3, kW, kH, kW / 2, kH / 2, false};
    ctx.link = {11, 3, 5, true};
  }
  // A vignetted platen: level at an oriented pixel.
  static int Level(int x, int y, int centre) {
    // The level falls by 60 times the squared distance from the centre in sensor-relative units,
    // so a corner (dx = dy = 0.5) lies 30 below the centre level.
    const double dx = (x - kW / 2.0) / kW, dy = (y - kH / 2.0) / kH;
    return int(std::lround(centre - 60 * (dx * dx + dy * dy)));
  }
  // The block map as the scanner stores it: means of its raw frame.
  static std::vector<uint8_t> StoredMap(int centre) {
    std::vector<uint8_t> raw(size_t(kW) * kH);
    for (int i = 0; i < kW; ++i)
      for (int j = 0; j < kH; ++j) raw[size_t(i) * kH + j] = uint8_t(Level(i, j, centre));
    return Background_BlockMeans(raw.data(), kH, kW, 16);
  }
  void Store(int block, const std::vector<uint8_t>& data) { store[block] = data; }
  // Two bytes, low byte first. Blocks 0 and 2 hold the lengths of the maps in blocks 1 and 3.
  void StoreLength(int block, size_t n) { store[block] = {uint8_t(n), uint8_t(n >> 8)}; }
};

// Block 0 holds the light map's length and block 1 the map; blocks 2 and 3 do the same for the
// dark map, and a dark length of 0 means there is none. The dark map is kept (darkMean above 0)
// for centre 160 but not for 200.
TEST_F(StoredBackgroundDownload, UnpacksTheLightAndDarkBackgroundsUpright) {
  struct Case {
    int darkCentre;  // 0: no dark background stored
    bool darkKept;
  };
  for (const Case& c : {Case{0, false}, Case{160, true}, Case{200, false}}) {
    SCOPED_TRACE(testing::Message() << "dark centre " << c.darkCentre);
    // Each pass starts fresh, so flags and a background left by the previous pass cannot make this
    // one pass.
    st = ImageStepsState();
    st.scanner = {11, 3, 3, kW, kH, kW / 2, kH / 2, false};
    const std::vector<uint8_t> light = StoredMap(230);
    StoreLength(0, light.size());
    Store(1, light);
    if (c.darkCentre > 0) {
      const std::vector<uint8_t> dark = StoredMap(c.darkCentre);
      StoreLength(2, dark.size());
      Store(3, dark);
    } else {
      StoreLength(2, 0);
    }
    ASSERT_EQ(Background_Download(st, reader), 0);
    ASSERT_TRUE(st.backgroundTaken);
    EXPECT_TRUE(st.compensationOn);
    ASSERT_EQ(st.lightBackground.size(), size_t(kW) * kH);
    int worst = 0;
    // A 64-pixel margin is skipped and every seventh pixel sampled. The unpacked map comes from
    // 16-pixel block means, so it can only approach the vignette.
    for (int y = 64; y < kH - 64; y += 7)
      for (int x = 64; x < kW - 64; x += 7)
        worst = std::max(worst, std::abs(st.lightBackground[size_t(y) * kW + x] - Level(x, y, 230)));
    EXPECT_LE(worst, 3) << "the unpacked background differs from the platen by up to " << worst;
    EXPECT_EQ(st.darkMean > 0, c.darkKept);
  }
}

TEST_F(StoredBackgroundDownload, TakesNothingFromAnEmptyOrShortStore) {
  struct Case {
    const char* what;
    size_t announced, stored;
  };
  // Each case still returns 0. An empty store, an announced 100-byte map smaller than the sensor
  // needs (1890 blocks of 16 for 872 x 560), and 1890 announced with only 500 bytes behind it all
  // leave backgroundTaken false rather than failing.
  for (const Case& c : {Case{"nothing stored", 0, 0}, Case{"a map too small for the sensor", 100, 100},
                        Case{"fewer bytes than announced", 1890, 500}}) {
    SCOPED_TRACE(c.what);
    st.backgroundTaken = false;
    // Only the flag is reset above; clearing the store drops the previous case's blocks.
    store.clear();
    if (c.announced > 0) StoreLength(0, c.announced);
    Store(1, std::vector<uint8_t>(c.stored, 200));
    EXPECT_EQ(Background_Download(st, reader), 0);
    EXPECT_FALSE(st.backgroundTaken);
  }
}

TEST_F(StoredBackgroundDownload, EnsuringFallsBackToAWhiteFrameAndReportsAMissingBackground) {
  struct Case {
    const char* what;
    uint16_t scannerState;
    bool unknown, failRead;
    int family, status;
    bool taken;
    int transfers;
  };
  // The state 200 with the store command unknown brings one white-frame transfer and the frame's
  // 210 as the state. The state 100 transfers nothing and gives 10011, though the frame is 210 in
  // every case. An empty store gives 10011 on family 3 but 0 on family 2, and an unreadable state
  // gives 10011.
  const Case cases[] = {
      {"scanner without a store command: white frame", 200, true, false, 3, 0, true, 1},
      {"white frame too dark", 100, true, false, 3, 10011, false, 0},
      {"no background stored", 0, false, false, 3, 10011, false, 0},
      {"no background stored, family without one", 0, false, false, 2, 0, false, 0},
      {"state cannot be read", 200, false, true, 3, 10011, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st = ImageStepsState();
    st.scanner = {11, c.family, 3, kW, kH, kW / 2, kH / 2, false};
    scanner.failId.clear();
    // Status 8 on every exchange of the store parameter, writes included.
    if (c.failRead) scanner.failId[kParamBackgroundStore] = 8;
    scanner.params[kParamBackgroundStore] = c.scannerState;
    scanner.params[kParamImageMode] = 2;
    scanner.whiteFrame.assign(size_t(kW) * kH, 210);
    scanner.transfers = 0;
    unknownCommand = c.unknown;
    int state = 0;
    EXPECT_EQ(Background_Ensure(st, ctx, reader, &state), c.status);
    EXPECT_EQ(st.backgroundTaken, c.taken);
    EXPECT_EQ(scanner.transfers, c.transfers);
    if (c.taken) {
      // A taken background leaves the white frame's level in state, the image mode as it was and
      // the store parameter at 2.
      EXPECT_EQ(state, 210);
      EXPECT_EQ(scanner.params[kParamImageMode], 2) << "image mode restored";
      EXPECT_EQ(scanner.params[kParamBackgroundStore], 2);
    }
  }
}

}  // namespace
}  // namespace tg::legacy
