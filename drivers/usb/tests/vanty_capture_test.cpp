// Captures, raw and corrected transfers, presence, random bytes and the
// block-contrast image through the VANTY_* interface on a simulated scanner.
#include <cstring>
#include <numeric>

#include "vanty_fixture.hpp"

namespace tg::usb::testing {
namespace {

using Types = std::vector<uint16_t>;
using Settings = std::vector<SettingSent>;

constexpr uint32_t kCapture = kAcqFlagCapture;
constexpr uint32_t kSingle = kAcqFlagSingleTransfer;

class VantyCapture : public VantyTest {
 protected:
  void SetUp() override {
    VantyTest::SetUp();
    Device().SetFinger(true);
    Open();
  }
  int Normal(uint8_t type, std::vector<uint8_t>& out, int& w, int& h, const uint8_t* challenge = nullptr) {
    out.assign(1000 * 1000, 0);
    return VANTY_TransferImageNormal(challenge, out.data(), &w, &h, type);
  }
  int Last(int dpi, std::vector<uint8_t>& out, int& w, int& h) {
    out.assign(1000 * 1000, 0);
    return VANTY_GetLastImageNormal(out.data(), &w, &h, dpi);
  }
  std::vector<uint8_t> image_;
  int w_ = 0, h_ = 0;
  const uint8_t challenge_[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
};

TEST_F(VantyCapture, FullFrameAt500And1000DpiWithTheMarkersInTheirCorners) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(1, image_, w_, h_, challenge_), VANTY_OK);
  EXPECT_EQ(w_, 500);
  EXPECT_EQ(h_, 500);
  EXPECT_TRUE(MarkersInCorners(image_, 500));
  const std::vector<uint8_t> first(image_.begin(), image_.begin() + 500 * 500);
  std::vector<uint8_t> big;
  ASSERT_EQ(Last(1000, big, w_, h_), VANTY_OK);
  EXPECT_EQ(w_, 1000);
  EXPECT_EQ(h_, 1000);
  EXPECT_TRUE(MarkersInCorners(big, 1000));
  // The 500 dpi image again, after the 1000 dpi one used the work image.
  ASSERT_EQ(Last(500, image_, w_, h_), VANTY_OK);
  EXPECT_EQ(w_, 500);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), image_.begin()));
}

TEST_F(VantyCapture, TheRawFrameIsReusedUntilTheNextCapture) {
  uint16_t format = 0;
  ASSERT_EQ(VANTY_SensorConfiguration(30, 2, 1, &format), VANTY_OK);
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  size_t from = Mark();
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK);
  EXPECT_TRUE(SettingsSince(from).empty()) << "the format is already 1";
  EXPECT_EQ(AcquisitionsSince(from), (std::vector<uint32_t>{kSingle}));
  from = Mark();
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK);
  EXPECT_TRUE(TypesSince(from).empty()) << "same type, nothing reset the last transfer";
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_TRUE(TypesSince(from).empty()) << "already capturing: the capture command is not sent again";
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK);
  EXPECT_EQ(CountSince(from, kCmdReadImage), 1u) << "after a capture the frame is transferred again";
  // A format change ends the capturing period.
  ASSERT_EQ(Normal(2, image_, w_, h_), VANTY_OK);
  from = Mark();
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(AcquisitionsSince(from), (std::vector<uint32_t>{kCapture}));
}

TEST_F(VantyCapture, SizeQueryAndStreamTypes) {
  int w = 0, h = 0;
  size_t from = Mark();
  ASSERT_EQ(VANTY_TransferImageNormal(nullptr, nullptr, &w, &h, 4), VANTY_OK);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  EXPECT_TRUE(TypesSince(from).empty()) << "a size query touches nothing";
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(2, image_, w_, h_), VANTY_OK);
  EXPECT_EQ(w_, 500);
  EXPECT_TRUE(MarkersInCorners(image_, 500));
  ASSERT_EQ(Normal(4, image_, w_, h_), VANTY_OK);
  EXPECT_EQ(w_, 250);
  EXPECT_EQ(h_, 250);
  EXPECT_TRUE(MarkersInCorners(image_, 250));
}

TEST_F(VantyCapture, FormatMismatchesAndFormatEight) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(2, image_, w_, h_), VANTY_OK);
  size_t from = Mark();
  std::vector<uint8_t> raw(1600 * 1920);
  EXPECT_EQ(VANTY_TransferImage(nullptr, raw.data(), 1), VANTY_ERR_STATE) << "type 1 while the format is 2";
  EXPECT_TRUE(TypesSince(from).empty());
  EXPECT_EQ(VANTY_GetLastImageNormal(raw.data(), &w_, &h_, 500), VANTY_ERR_STATE) << "no full frame";
  from = Mark();
  EXPECT_EQ(Normal(8, image_, w_, h_), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(SettingsSince(from), (Settings{Format(8)}));
  EXPECT_EQ(CountSince(from, kCmdReadImage), 1u) << "the frame is transferred first";
  Scanner().FailCommand(kCmdSetImageSettings, 9, 1);
  EXPECT_EQ(Normal(1, image_, w_, h_), VANTY_ERR_ARGUMENT) << "a refused format change";
}

TEST_F(VantyCapture, LastImageNeedsAFullFrameSinceTheCapture) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK);
  EXPECT_EQ(Last(600, image_, w_, h_), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_GetLastImageNormal(nullptr, &w_, &h_, 500), VANTY_ERR_ARGUMENT);
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(Last(1000, image_, w_, h_), VANTY_ERR_STATE);
}

TEST_F(VantyCapture, TheRawFrameReachesTheCaller) {
  ASSERT_EQ(VANTY_SensorConfiguration(30, 2, 1, nullptr), VANTY_ERR_ARGUMENT);
  uint16_t format = 0;
  ASSERT_EQ(VANTY_SensorConfiguration(30, 2, 1, &format), VANTY_OK);
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  std::vector<uint8_t> raw(1600 * 1920 + 16, 0xEE);
  ASSERT_EQ(VANTY_TransferImage(challenge_, raw.data(), 1), VANTY_OK);
  const GreyImage frame = Device().Frame(1);
  EXPECT_TRUE(std::equal(frame.pixels.begin(), frame.pixels.end(), raw.begin()));
  EXPECT_EQ(raw[1600 * 1920], 0xEE) << "nothing past the frame";
  // Then the corrected image of that frame, without another transfer.
  const size_t from = Mark();
  ASSERT_EQ(Last(500, image_, w_, h_), VANTY_OK);
  EXPECT_TRUE(MarkersInCorners(image_, 500));
  EXPECT_TRUE(TypesSince(from).empty());
}

TEST_F(VantyCapture, AFrameSmallerThanTheImageWindowIsRefused) {
  Device().Edit([](sim::SimDeviceState& s) { s.window[3] = 1000; });  // the cache still says 1920 rows
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(Normal(1, image_, w_, h_), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(Vanty().lastTransferType, kNoTransfer);
  EXPECT_FALSE(Vanty().capturing);
}

TEST_F(VantyCapture, AFailedTransferEndsTheCapturingPeriod) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  Scanner().FailCommand(kCmdReadImage, 9, 1);
  EXPECT_EQ(Normal(2, image_, w_, h_), ZELKUSB_ERR_DEVICE_STATUS);
  const size_t from = Mark();
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(AcquisitionsSince(from), (std::vector<uint32_t>{kCapture})) << "the capture command again";
  ASSERT_EQ(Normal(2, image_, w_, h_), VANTY_OK);
}

TEST_F(VantyCapture, ProofOfTheChallenge) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  Device().SetProofAnswer(sim::SimProofAnswer::kWrong);
  EXPECT_EQ(Normal(1, image_, w_, h_, challenge_), ZELKUSB_ERR_LAYER2);
  Device().SetProofAnswer(sim::SimProofAnswer::kOmitted);
  EXPECT_EQ(Normal(1, image_, w_, h_, challenge_), ZELKUSB_ERR_LAYER2);
  Device().SetProofAnswer(sim::SimProofAnswer::kCorrect);
  EXPECT_EQ(Normal(1, image_, w_, h_, challenge_), VANTY_OK);
}

struct BoostCase {
  const char* name;
  std::array<uint8_t, 7> statistics;
  uint64_t ageMs;
  bool boost;
};

TEST_F(VantyCapture, GainBoostForOneFullFrame) {
  const BoostCase cases[] = {
      {"bright and flat", {70, 0, 200, 220, 0, 20, 1}, 0, true}, {"dark", {70, 0, 100, 220, 0, 0, 1}, 5999, true},
      {"dark but old", {70, 0, 100, 220, 0, 0, 1}, 6000, false}, {"finger", {70, 0, 150, 235, 0, 40, 1}, 0, false},
      {"not flagged", {70, 0, 100, 220, 0, 0, 0}, 0, false},
  };
  for (const BoostCase& c : cases) {
    Device().SetStatistics(c.statistics);
    // A stream frame brings the statistics.
    ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
    ASSERT_EQ(Normal(2, image_, w_, h_), VANTY_OK) << c.name;
    clock_.Advance(c.ageMs);
    const size_t from = Mark();
    ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK) << c.name;
    const Settings boosted{Format(1), Quality(80), Quality(70)}, plain{Format(1)};
    EXPECT_EQ(SettingsSince(from), c.boost ? boosted : plain) << c.name;
    EXPECT_EQ(Device().State().quality, 70) << c.name;
  }
}

TEST_F(VantyCapture, PresenceAndItsFailure) {
  Device().SetPresence(123);
  uint8_t presence = 0;
  ASSERT_EQ(VANTY_FingerPresence(&presence), VANTY_OK);
  EXPECT_EQ(presence, 123);
  Scanner().FailCommand(kCmdAcquisitionControl, 9, 1);
  EXPECT_EQ(VANTY_FingerPresence(&presence), VANTY_ERR_PRESENCE);
  EXPECT_EQ(VANTY_FingerPresence(nullptr), VANTY_ERR_ARGUMENT);
}

TEST_F(VantyCapture, RandomBytes) {
  uint8_t small[8] = {};
  const size_t from = Mark();
  ASSERT_EQ(VANTY_RandomString(small, 8), VANTY_OK);
  EXPECT_TRUE(TypesSince(from).empty()) << "a short request never reaches the scanner";
  const uint8_t counting[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_NE(std::memcmp(small, counting, 8), 0) << "and is not predictable";
  uint8_t big[40] = {};
  ASSERT_EQ(VANTY_RandomString(big, 40), VANTY_OK);
  EXPECT_EQ(TypesSince(from), (Types{kCmdGetRandom}));
  EXPECT_TRUE(std::equal(big, big + 16, Device().State().lastChallenge.begin())) << "the scanner's bytes first";
  EXPECT_NE(std::accumulate(big + 16, big + 40, 0), 0) << "the rest filled too";
  Scanner().FailCommand(kCmdGetRandom, 9, 3);
  const uint64_t slept = clock_.TotalSleptMs();
  ASSERT_EQ(VANTY_RandomString(big, 16), VANTY_OK);
  EXPECT_EQ(clock_.TotalSleptMs() - slept, 300u);
  Scanner().FailCommand(kCmdGetRandom, 9, 10);
  EXPECT_EQ(VANTY_RandomString(big, 16), ZELKUSB_ERR_DEVICE_STATUS);
  EXPECT_EQ(clock_.TotalSleptMs() - slept, 1300u);
  EXPECT_EQ(VANTY_RandomString(nullptr, 16), VANTY_ERR_ARGUMENT);
  // A negative length is refused, not taken for an empty request.
  EXPECT_EQ(VANTY_RandomString(big, -100), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_RandomString(big, -1), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_RandomString(big, 0), VANTY_OK);
}

double MeanOf(const std::vector<uint8_t>& v, size_t n) {
  return std::accumulate(v.begin(), v.begin() + long(n), 0.0) / double(n);
}

TEST_F(VantyCapture, BlockContrastImage) {
  std::vector<uint8_t> map(64 * 64, 0xEE);
  size_t from = Mark();
  EXPECT_EQ(VANTY_ContrastImage(0, map.data()), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(VANTY_ContrastImage(16, nullptr), VANTY_ERR_ARGUMENT);
  EXPECT_TRUE(TypesSince(from).empty());
  // S0 = S1 = 500: (500 - 24) / 16 + 1 = 30 by 30.
  ASSERT_EQ(VANTY_ContrastImage(16, map.data()), VANTY_OK);
  EXPECT_EQ(SettingsSince(from), (Settings{Format(4)}));
  EXPECT_EQ(AcquisitionsSince(from), (std::vector<uint32_t>{kCapture, kAcqFlagStreamTransfer}));
  EXPECT_EQ(map[30 * 30], 0xEE) << "30 x 30 values";
  const double withFinger = MeanOf(map, 30 * 30);
  Device().SetFinger(false);
  from = Mark();
  ASSERT_EQ(VANTY_ContrastImage(16, map.data()), VANTY_OK);
  EXPECT_EQ(TypesSince(from), (Types{kCmdReadImage})) << "format and capture stay";
  EXPECT_GT(withFinger, MeanOf(map, 30 * 30) + 10) << "ridges give contrast";
  // A scanner whose first sensor value is below the margin has no contrast image.
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  Device().Edit([](sim::SimDeviceState& s) { s.info.sensorValues[0] = 23; });
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  Open();
  EXPECT_EQ(VANTY_ContrastImage(16, map.data()), VANTY_ERR_ARGUMENT);
}

TEST_F(VantyCapture, CornersFromTheDeviceInformationWhenTheWarpCannotBeRead) {
  ASSERT_EQ(VANTY_End(), VANTY_OK);
  Scanner().FailCommand(kCmdGetWarp, 9, 1);
  ASSERT_EQ(VANTY_Init(), VANTY_OK);
  Open();
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK);
  EXPECT_TRUE(MarkersInCorners(image_, 500));
}

TEST_F(VantyCapture, DegenerateCornersGiveNoImageRatherThanAnotherScannersMaps) {
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(Normal(1, image_, w_, h_), VANTY_OK) << "the first scanner's maps";
  ASSERT_EQ(VANTY_CloseChannel(), VANTY_OK);
  Device().Edit([](sim::SimDeviceState& s) {
    s.serial[15] = 'Y';                                               // another scanner
    s.warpTenths = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};  // all corners in one point
  });
  Open();
  ASSERT_EQ(VANTY_CaptureImage(), VANTY_OK);
  EXPECT_EQ(Normal(1, image_, w_, h_), ZELKUSB_ERR_LAYER2);
  EXPECT_EQ(Normal(2, image_, w_, h_), ZELKUSB_ERR_LAYER2);
}

}  // namespace
}  // namespace tg::usb::testing
