// Finger LEDs and configuration switches: the LED words, the indication
// mask, the write caches, the switch bits and the preview mode.
#include <gtest/gtest.h>

#include <array>

#include "fake_driver.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition::testing {
namespace {

using Colours = std::array<uint8_t, 10>;

// One row of the colour table: ten colour values indexed by finger number, and the two LED words
// they must give. Each finger owns a three-bit field: fingers 0, 1 and 4 sit at shifts 12, 9 and 0
// of the right word, and fingers 5 to 9 sit at shifts 0, 3, 6, 9 and 12 of the left word.
struct WordsCase {
  Colours colours;
  uint16_t left, right;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << "words " << c.left << " " << c.right; }

class LedWordsOfColours : public ::testing::TestWithParam<WordsCase> {};

TEST_P(LedWordsOfColours, PlaceEachFingersCode) {
  const LedWords words = Led_WordsOfColours(GetParam().colours.data());
  EXPECT_EQ(words.left, GetParam().left);
  EXPECT_EQ(words.right, GetParam().right);
}

// A colour value is not its field code: 1 (red) gives code 1, 3 (green) gives 2, 2 (orange) gives
// 3 and 4 gives 4. In the first row, finger 0 at 1 puts 1 << 12 into the right word, 0x9000 with
// its fixed bit, and finger 9 at 3 puts 2 << 12, 0x2000, into the left word. The right word keeps
// 0x8000 even when every finger is off.
INSTANTIATE_TEST_SUITE_P(
    Fingers, LedWordsOfColours,
    ::testing::Values(WordsCase{{1, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 0x2000, 0x9000},  // red right thumb, green left little
                      WordsCase{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x0000, 0x8000},
                      WordsCase{{0, 0, 0, 0, 2, 0, 0, 0, 0, 0}, 0x0000, 0x8003},  // orange is code 3
                      WordsCase{{0, 4, 0, 0, 0, 4, 0, 0, 0, 0}, 0x0004, 0x8000 | (4 << 9)},
                      WordsCase{{0, 0, 0, 0, 0, 0, 3, 0, 2, 0}, (2 << 3) | (3 << 9), 0x8000},
                      // values above 4 are off
                      WordsCase{{5, 9, 0, 0, 0, 0, 0, 0, 0, 255}, 0x0000, 0x8000}));

// Mask bit 0 is finger 9 and bit 4 is finger 5, both in the left word; bit 5 is finger 0 and bit 9
// is finger 4, both in the right word. The second argument is the field code itself and is not
// remapped like a colour value, so 2 lands as 2 << 12 in 0xA000.
TEST(LedWords, MaskBitsRunInPlatenOrder) {
  EXPECT_EQ(Led_WordsOfMask(1, 1), (LedWords{0x1000, 0x8000}));    // left little: finger 9
  EXPECT_EQ(Led_WordsOfMask(16, 1), (LedWords{0x0001, 0x8000}));   // left thumb: finger 5
  EXPECT_EQ(Led_WordsOfMask(32, 2), (LedWords{0x0000, 0xA000}));   // right thumb: finger 0
  EXPECT_EQ(Led_WordsOfMask(512, 3), (LedWords{0x0000, 0x8003}));  // right little: finger 4
  EXPECT_EQ(Led_ColourOfStatus(kColourRed), QORVISCAN_LED_RED);
  EXPECT_EQ(Led_ColourOfStatus(kColourGreen), QORVISCAN_LED_GREEN);
  EXPECT_EQ(Led_ColourOfStatus(kColourOrange), QORVISCAN_LED_ORANGE);
  // Only the low ten bits count: 0xFC00 | 7 has nine bits set, and three of them are LEDs.
  EXPECT_EQ(Led_MaskBits(0xFC00 | 7), 3);  // bits above the ten LEDs do not count
}

// Members are built in declaration order: the clock first, then the fake driver on it, then the
// library state over both, so that order must stay.
struct Leds : ::testing::Test {
  platform::FakeClock clock;
  FakeDriver driver{&clock};
  LibraryState lib{driver, clock};
};

TEST_F(Leds, ColoursAreWrittenOnceAndTheChannelStaysOpen) {
  const Colours colours{1, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  ASSERT_EQ(SetFingerprintLedColor(lib, colours.data()), QORVISCAN_OK);
  // From a fresh state both words go out, left first and then right.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{0x2000, 0x9000}));
  EXPECT_TRUE(lib.channel.channelOpen);
  // The same colours match the cached words, so no write is made and the count stays at two.
  ASSERT_EQ(SetFingerprintLedColor(lib, colours.data()), QORVISCAN_OK);
  EXPECT_EQ(driver.Writes(kParamLeds).size(), 2u);
}

TEST_F(Leds, AllOffIsWrittenInAFreshProcessAndAfterANewSession) {
  const Colours off{};
  ASSERT_EQ(SetFingerprintLedColor(lib, off.data()), QORVISCAN_OK);
  // All-off is written although its left word is zero: a fresh state has no known value to compare
  // with, so zero does not count as cached.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{0x0000, 0x8000}));
  ASSERT_EQ(SetFingerprintLedColor(lib, off.data()), QORVISCAN_OK);
  EXPECT_EQ(driver.Writes(kParamLeds).size(), 2u);
  // Unbinding forgets the cached words, so the same all-off request writes both words again.
  UnbindScanner(lib);
  ASSERT_EQ(SetFingerprintLedColor(lib, off.data()), QORVISCAN_OK);
  EXPECT_EQ(driver.Writes(kParamLeds).size(), 4u);
}

TEST_F(Leds, BadColourRequestsAreRefused) {
  const Colours four{1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  // A request with four lit fingers is refused before any write, and so is a null colour array.
  EXPECT_EQ(SetFingerprintLedColor(lib, four.data()), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(SetFingerprintLedColor(lib, nullptr), QORVISCAN_INVALID_ARGUMENT);
  // On the slap scanner the finger LEDs are not supported. Like the refusals above, this reaches
  // no driver configuration call.
  lib.channel.activeScannerId = kSlapScannerId;
  const Colours one{1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetFingerprintLedColor(lib, one.data()), QORVISCAN_NOT_SUPPORTED);
  EXPECT_EQ(driver.Count("SensorConfiguration"), 0);
}

TEST_F(Leds, FailedWritesGive124AndCloseTheChannel) {
  // The first SensorConfiguration call fails. The request answers QORVISCAN_NOT_SUPPORTED and
  // closes the channel, but the second word is still attempted.
  driver.FailOn("SensorConfiguration", 103, 0, 1);
  const Colours colours{0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetFingerprintLedColor(lib, colours.data()), QORVISCAN_NOT_SUPPORTED);
  EXPECT_FALSE(lib.channel.channelOpen);
  EXPECT_EQ(driver.Count("SensorConfiguration"), 2);  // both words are attempted
  // A failed all-off request is no success either.
  driver.FailOn("SensorConfiguration", 103, 0, 1);
  const Colours off{};
  // The all-off request also reaches the driver here, and its failure is reported rather than
  // taken as already in place.
  EXPECT_EQ(SetFingerprintLedColor(lib, off.data()), QORVISCAN_NOT_SUPPORTED);
  EXPECT_FALSE(lib.channel.channelOpen);
}

// A write that failed may have reached the scanner all the same (its answer
// lost): the value asked for before it is written again, also over a channel
// opened afresh, as after a grab or a release.
TEST_F(Leds, AfterAFailedWriteTheValueBeforeItIsWrittenAgain) {
  uint8_t light = QORVISCAN_SWITCH_ON;
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_OK);
  light = QORVISCAN_SWITCH_OFF;
  driver.FailOn("SensorConfiguration", 110, 0, 1);
  // A failed switch write answers QORVISCAN_START_FAILED, where the failed LED writes above answer
  // QORVISCAN_NOT_SUPPORTED.
  EXPECT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_START_FAILED);
  // Closing the channel stands for a grab or a release, so the next write goes over a freshly
  // opened channel.
  CloseScannerChannel(lib);
  light = QORVISCAN_SWITCH_ON;
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_OK);
  // 0x80 goes out again although it was the last value acknowledged, because the failed 0x00 may
  // have landed and 0x80 is no longer taken as cached.
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x80, 0x00, 0x80}));

  const Colours red{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, green{3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(SetFingerprintLedColor(lib, red.data()), QORVISCAN_OK);
  driver.FailOn("SensorConfiguration", 110, 0, 1);
  // Green changes only the right word, to 0xA000, so only that write is attempted, and it fails.
  EXPECT_EQ(SetFingerprintLedColor(lib, green.data()), QORVISCAN_NOT_SUPPORTED);
  ASSERT_EQ(SetFingerprintLedColor(lib, red.data()), QORVISCAN_OK);
  // Back to red, the unchanged left word stays cached and the right word is rewritten.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{0x0000, 0x9000, 0xA000, 0x9000}))
      << "the right word goes out again after its failed change";
}

TEST_F(Leds, AChannelThatCannotOpenGives100PlusItsStatus) {
  driver.FailOn("OpenChannel", 118, 0, 1);
  const Colours colours{0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  // A channel that fails to open answers QORVISCAN_CHANNEL_STATUS_BASE plus the channel status,
  // which keeps it apart from a failed write.
  EXPECT_EQ(SetFingerprintLedColor(lib, colours.data()), QORVISCAN_CHANNEL_STATUS_BASE + QORVISCAN_CHANNEL_FAILED);
  driver.loadFails = true;
  LibraryState unbound(driver, clock);
  // A fresh state whose driver cannot load answers 110.
  EXPECT_EQ(SetFingerprintLedColor(unbound, colours.data()), 110);
}

TEST_F(Leds, ColoursAskedForDuringAGrabWaitForTheNextStatusChange) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  // With a grab marked as running, colour requests are accepted but kept pending, and nothing is
  // written.
  lib.leds.grabRunning = true;
  const Colours colours{0, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  EXPECT_EQ(SetFingerprintLedColor(lib, colours.data()), QORVISCAN_OK);
  EXPECT_TRUE(driver.Writes(kParamLeds).empty());
  EXPECT_EQ(ShowStatusOnLeds(lib, QORVISCAN_LED_GREEN), QORVISCAN_OK);
  // The pending colours go out at the status change. Finger 8 at value 3 becomes code 2 at shift 9
  // of the left word.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{2 << 9, 0x8000}));
  EXPECT_EQ(ShowStatusOnLeds(lib, QORVISCAN_LED_RED), QORVISCAN_OK);  // nothing pending any more
  EXPECT_EQ(driver.Writes(kParamLeds).size(), 2u);
}

// One mask request, the status it must return, and whether the mask must become active.
struct MaskCase {
  int mask;
  int status;
  bool active;
};

// Printed by its fields: GoogleTest would otherwise print the raw bytes,
// padding included.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << "mask " << c.mask << " status " << c.status; }

class IndicationMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(IndicationMask, TakesPresetsAndAtMostThreeLeds) {
  platform::FakeClock clock;
  FakeDriver driver(&clock);
  LibraryState lib(driver, clock);
  // A nonzero mask is set first, so the test can see that a refused request clears it to zero
  // instead of leaving it.
  lib.leds.indicationMask = 5;
  EXPECT_EQ(EnlightIndicationLed(lib, GetParam().mask), GetParam().status);
  EXPECT_EQ(lib.leds.maskActive, GetParam().active);
  EXPECT_EQ(lib.leds.indicationMask, GetParam().active ? GetParam().mask : 0);
  // Setting a mask only records it and makes no driver call.
  EXPECT_TRUE(driver.calls.empty());
}

// 15, 48 and 960 pass as presets whatever their bit count, and 7 and 0x220 pass with at most three
// bits. 0x0F0, with four bits, and 1008, with six bits, are refused.
INSTANTIATE_TEST_SUITE_P(Masks, IndicationMask,
                         ::testing::Values(MaskCase{0, 0, true}, MaskCase{15, 0, true}, MaskCase{48, 0, true},
                                           MaskCase{960, 0, true}, MaskCase{7, 0, true}, MaskCase{0x220, 0, true},
                                           MaskCase{1008, QORVISCAN_INVALID_ARGUMENT, false},
                                           MaskCase{0x0F0, QORVISCAN_INVALID_ARGUMENT, false}));

TEST_F(Leds, TheMaskShowsTheStatusAndIsClearedByOff) {
  ASSERT_EQ(OpenScannerChannel(lib), QORVISCAN_OK);
  ASSERT_EQ(EnlightIndicationLed(lib, 7), QORVISCAN_OK);  // left little, ring, middle: fingers 9, 8, 7
  EXPECT_EQ(ShowStatusOnLeds(lib, QORVISCAN_LED_GREEN), QORVISCAN_OK);
  // Mask 7 sets bits 0 to 2, which are fingers 9, 8 and 7 at shifts 12, 9 and 6, each with green
  // code 2. The right word keeps only its fixed bit.
  EXPECT_EQ(driver.Writes(kParamLeds), (std::vector<int>{(2 << 12) | (2 << 9) | (2 << 6), 0x8000}));
  // Status 0 writes the LEDs off and also clears the mask.
  EXPECT_EQ(ShowStatusOnLeds(lib, 0), QORVISCAN_OK);
  EXPECT_EQ(driver.Writes(kParamLeds).back(), 0x0000);
  EXPECT_EQ(lib.leds.indicationMask, 0);
  // Four-finger presets select the slap scanner's lamps; they are not shown.
  ASSERT_EQ(EnlightIndicationLed(lib, 960), QORVISCAN_OK);
  const size_t writes = driver.Writes(kParamLeds).size();
  // The preset is accepted as a mask, but showing a status with it answers -1 and writes nothing.
  EXPECT_EQ(ShowStatusOnLeds(lib, QORVISCAN_LED_RED), -1);
  EXPECT_EQ(driver.Writes(kParamLeds).size(), writes);
}

TEST_F(Leds, SwitchesAreWrittenAsOneParameter) {
  uint8_t light = QORVISCAN_SWITCH_ON, switch2 = QORVISCAN_SWITCH_ON, switch3 = QORVISCAN_SWITCH_OFF;
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, &switch2, &switch3), QORVISCAN_OK);
  // All three switches share one parameter: light is 0x80, switch2 0x02 and switch3 0x01, so on,
  // on, off gives 0x82.
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x82}));
  EXPECT_TRUE(lib.channel.channelOpen);
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_OK);  // unchanged: not written
  switch3 = QORVISCAN_SWITCH_ON;
  // Only switch3 is given, and the other switches keep their cached states, so the word becomes
  // 0x83.
  ASSERT_EQ(SetVantyConfig(lib, nullptr, nullptr, nullptr, &switch3), QORVISCAN_OK);
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x82, 0x83}));
  uint8_t mode = 0, l = 0, s2 = 0, s3 = 0;
  ASSERT_EQ(GetVantyConfig(lib, &mode, &l, &s2, &s3), QORVISCAN_OK);
  // Nothing set the preview mode, so the full preview read back is the state's default.
  EXPECT_EQ(mode, QORVISCAN_PREVIEW_FULL);
  EXPECT_EQ(l, QORVISCAN_SWITCH_ON);
  EXPECT_EQ(s2, QORVISCAN_SWITCH_ON);
  EXPECT_EQ(s3, QORVISCAN_SWITCH_ON);
}

TEST_F(Leds, LightThreeMeansOffAndIsWrittenBack) {
  uint8_t light = 3;
  ASSERT_EQ(SetVantyConfig(lib, nullptr, &light, nullptr, nullptr), QORVISCAN_OK);
  // A light value of 3 is accepted as off, and the caller's byte is rewritten to
  // QORVISCAN_SWITCH_OFF.
  EXPECT_EQ(light, QORVISCAN_SWITCH_OFF);
  // A fresh process does not know the scanner's switches: the off value goes out.
  EXPECT_EQ(driver.Writes(kParamSwitches), (std::vector<int>{0x00}));
}

TEST_F(Leds, BadConfigurationValuesWriteNothing) {
  uint8_t light = QORVISCAN_SWITCH_ON, bad = 0;
  // switch2 at 0 is not a valid switch value, so the whole call is refused and the valid light
  // value is not written either.
  EXPECT_EQ(SetVantyConfig(lib, nullptr, &light, &bad, nullptr), QORVISCAN_INVALID_ARGUMENT);
  uint8_t mode = 4;
  EXPECT_EQ(SetVantyConfig(lib, &mode, nullptr, nullptr, nullptr), QORVISCAN_INVALID_ARGUMENT);
  lib.settings.rollMode = true;
  mode = QORVISCAN_PREVIEW_HALF;
  // In roll mode the half preview is refused, and the preview mode stays full.
  EXPECT_EQ(SetVantyConfig(lib, &mode, nullptr, nullptr, nullptr), QORVISCAN_INVALID_ARGUMENT);
  EXPECT_EQ(lib.channel.previewMode, QORVISCAN_PREVIEW_FULL);
  // None of the refused calls wrote the switches.
  EXPECT_TRUE(driver.Writes(kParamSwitches).empty());
  lib.settings.rollMode = false;
  mode = QORVISCAN_PREVIEW_BLIND;
  // Outside roll mode the blind preview is accepted.
  EXPECT_EQ(SetVantyConfig(lib, &mode, nullptr, nullptr, nullptr), QORVISCAN_OK);
  EXPECT_EQ(lib.channel.previewMode, QORVISCAN_PREVIEW_BLIND);
}

TEST_F(Leds, TheSlapScannersLampsFollowSwitch3) {
  lib.channel.activeScannerId = kSlapScannerId;
  // On the slap scanner switch3 carries a lamp code in its bits from 2 up, here code 1.
  uint8_t switch3 = 1 << 2;  // lamp code 1: left four
  uint8_t mode = QORVISCAN_PREVIEW_BLIND;
  lib.channel.previewMode = mode;
  ASSERT_EQ(SetVantyConfig(lib, &mode, nullptr, nullptr, &switch3), QORVISCAN_OK);
  EXPECT_EQ(lib.leds.indicationMask, kMaskLeftFour);
  // The lamp code sets the indication mask to the left four, and the blind preview that was asked
  // for is replaced by full.
  EXPECT_EQ(lib.channel.previewMode, QORVISCAN_PREVIEW_FULL);
  switch3 = 0;
  ASSERT_EQ(GetVantyConfig(lib, nullptr, nullptr, nullptr, &switch3), QORVISCAN_OK);
  // Read back, switch3 is the lamp code times 4, plus 2.
  EXPECT_EQ(switch3, 1 * 4 + 2);
  // None of the slap scanner's configuration reaches the driver.
  EXPECT_TRUE(driver.calls.empty());
}

}  // namespace
}  // namespace tg::acquisition::testing
