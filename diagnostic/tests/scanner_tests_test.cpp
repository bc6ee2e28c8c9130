// The driver-level scanner tests against a scripted driver on a fake clock.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_vanty.hpp"
#include "tg/diagnostic/scanner_tests.hpp"

namespace tg::diagnostic::testing {
namespace {

// The driver and the test context share one fake clock that starts at 5,000 ms. The context is
// built from both, so they must be declared before it.
struct ScannerTests : ::testing::Test {
  platform::FakeClock clock{5'000};
  FakeVanty vanty{clock};
  std::unique_ptr<ScannerTestContext> context = CreateTestContext(vanty, clock);
  ReportText text{100'000};

  // Opens a session by hand for tests that begin mid-sequence, then clears calls so that
  // expectations list only the calls made by the code under test.
  void Open() {
    ASSERT_EQ(vanty.Init(), 0);
    ASSERT_EQ(vanty.OpenChannel(), 0);
    vanty.calls.clear();
  }
};

// A scanner of its own for each case of a table, scripted before its test.
struct CaseRig {
  // Each rig has its own clock, starting at 0 ms unless given, so sleep totals and elapsed times
  // never carry over between table rows.
  explicit CaseRig(uint64_t startMs = 0) : clock(startMs) {}
  platform::FakeClock clock;
  FakeVanty vanty{clock};
  std::unique_ptr<ScannerTestContext> context = CreateTestContext(vanty, clock);
  ReportText text{10'000};
};

TEST_F(ScannerTests, TransfersAreSlowAboveTheirModesLimit) {
  struct Case {
    uint8_t mode;
    uint64_t transferMs;
    int slow;
  };
  // The rows bracket each mode's limit: a live frame is slow at 430 ms but not at 420 ms, and a
  // full frame is slow only past 1500 ms, so 1500 ms itself is not slow.
  const Case cases[] = {{kImageModeLive, 430, 1},
                        {kImageModeLive, 420, 0},
                        {kImageModeFull, 1400, 0},
                        {kImageModeFull, 1500, 0},
                        {kImageModeFull, 1501, 1}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", " << c.transferMs << " ms");
    // Both transfer times are set, so only the mode in the record decides which delay applies.
    vanty.liveTransferMs = vanty.fullTransferMs = c.transferMs;
    context->record.imageMode = c.mode;
    int slow = -1;
    // slow starts at -1, so the expectation fails if TestFrame never writes it.
    ASSERT_EQ(TestFrame(*context, context->challenge, &slow, nullptr, nullptr), 0);
    EXPECT_EQ(slow, c.slow);
  }
}

TEST_F(ScannerTests, FrameMeanAndPeak) {
  struct Case {
    uint8_t level, peakLevel;
    int mean, peak;
  };
  // 20 of 10,000 pixels are more than the 10 a histogram bin must exceed.
  const Case cases[] = {{30, 80, 30, 80}, {30, 70, 30, 68}, {30, 0, 30, 0}, {200, 0, 200, 0}};
  Open();
  context->record.imageMode = kImageModeLive;
  // No lights are written, so the 100 by 100 frame sits at the dark level. A uniform frame gives
  // peak 0 at any level; a peak of 80 reads back as 80, and a peak of 70 as 68.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << int(c.level) << ", peak " << int(c.peakLevel));
    vanty.darkLevel = c.level;
    vanty.peakLevel = c.peakLevel;
    uint8_t mean = 0, peak = 0;
    ASSERT_EQ(TestFrame(*context, context->challenge, nullptr, &mean, &peak), 0);
    EXPECT_EQ(mean, c.mean);
    EXPECT_EQ(peak, c.peak);
  }
}

TEST_F(ScannerTests, FramesThatDoNotFitOrAreEmptyAreRefused) {
  Open();
  context->record.imageMode = kImageModeLive;
  // A frame one pixel wider than 1000 by 1000 is refused with -1, 1000 by 1000 passes, and a
  // zero-height frame is refused as well.
  vanty.frameWidth = 1001;
  vanty.frameHeight = 1000;
  EXPECT_EQ(TestFrame(*context, context->challenge, nullptr, nullptr, nullptr), -1);
  vanty.frameWidth = 1000;
  EXPECT_EQ(TestFrame(*context, context->challenge, nullptr, nullptr, nullptr), 0);
  vanty.frameHeight = 0;
  EXPECT_EQ(TestFrame(*context, context->challenge, nullptr, nullptr, nullptr), -1);
  // A transfer error is returned unchanged, and slow is set to 0 even though the test preset it to
  // 1.
  vanty.transferStatus = 109;
  int slow = 1;
  EXPECT_EQ(TestFrame(*context, context->challenge, &slow, nullptr, nullptr), 109);
  EXPECT_EQ(slow, 0);
}

TEST(ScannerModels, NamesAndLeds) {
  struct Case {
    int code, height, width;
    const char* name;
    int leds;
  };
  // The model code alone picks the name, except for code 6, where the sensor size chooses between
  // Veyra-C-Basic and Veyra-C-PIV. Codes 3, 4, 8 and 10 have no red-green LEDs, and codes 11 and
  // 255 give an empty name and none.
  const Case cases[] = {
      {0, 800, 1000, "Veyra-B", 1},
      {1, 800, 1000, "Veyra-B-W", 1},
      {2, 800, 1000, "Veyra-D", 1},
      {3, 800, 1000, "Ostrin", 0},
      {4, 800, 1000, "Ostrin", 0},
      {5, 800, 1000, "Veyra-A", 1},
      {6, 1, 437'759, "Veyra-C-Basic", 1},
      {6, 480, 912, "Veyra-C-PIV", 1},
      {7, 800, 1000, "Veyra-E", 1},
      {8, 800, 1000, "Ostrin-PRO", 0},
      {9, 800, 1000, "Veyra-C-PIV", 1},
      {10, 800, 1000, "Palvo", 0},
      {11, 800, 1000, "", 0},
      {255, 800, 1000, "", 0},
  };
  for (const Case& c : cases) {
    const ScannerModel m = ScannerModelOf(c.code, c.height, c.width);
    EXPECT_STREQ(m.name, c.name) << "code " << c.code;
    EXPECT_EQ(m.redGreenLeds, c.leds) << "code " << c.code;
  }
}

TEST_F(ScannerTests, SerialIsPrintedLastByteFirst) {
  Open();
  std::string model, serial;
  ASSERT_EQ(ModelAndSerial(*context, model, serial), 0);
  EXPECT_EQ(model, "Veyra-B");
  // The constructor's bytes 1 to 16 come out in hex from byte 16 down to byte 1.
  EXPECT_EQ(serial, "100F0E0D0C0B0A090807060504030201");
  // Zeroing the first eight bytes, which are printed last, drops them from the text instead of
  // printing them as 00.
  std::memset(vanty.device.serial, 0, 8);
  ASSERT_EQ(ModelAndSerial(*context, model, serial), 0);
  EXPECT_EQ(serial, "100F0E0D0C0B0A09");
  // A model name without its terminator is cut at 15 characters.
  std::memset(vanty.device.modelName, 'M', sizeof vanty.device.modelName);
  ASSERT_EQ(ModelAndSerial(*context, model, serial), 0);
  EXPECT_EQ(model, std::string(15, 'M'));
  // A failing device record returns its status unchanged.
  vanty.firstDeviceStatus = 118;
  EXPECT_EQ(ModelAndSerial(*context, model, serial), 118);
}

TEST_F(ScannerTests, ConnectionTestTexts) {
  struct Case {
    const char* name;
    int versionStatus, openStatus, allow, enumerateStatus, count, firstDeviceStatus;
    int status;
    const char* text;
  };
  // With the open failing with 118 and allow set, the in-use line carries 116 when one scanner
  // enumerates, and 111 when none does or enumeration fails. With allow 0 that line is left out.
  // Other open codes, and a missing device record after a good open, print only their own line.
  const Case cases[] = {
      {"connected", 0, 0, 1, 0, 0, 0, 0,
       "Test Vanty version 4.5\nScanner Connection Ok\nScanner: Veyra-B\n"
       "Serial Number: 100F0E0D0C0B0A090807060504030201\n"},
      {"no driver", 3, 0, 1, 0, 0, 0, 3, "Cannot load VantyDLL, Error code=3\n\n"},
      {"in use", 0, 118, 1, 0, 1, 0, 118,
       "Test Vanty version 4.5\nCannot Open scanner connection. Error code=118\n\n"
       "Scanner may be in use by another application. Error code=116\n\n"},
      {"none to enumerate", 0, 118, 1, 0, 0, 0, 118,
       "Test Vanty version 4.5\nCannot Open scanner connection. Error code=118\n\n"
       "Scanner may be in use by another application. Error code=111\n\n"},
      {"enumeration fails", 0, 118, 1, 118, 1, 0, 118,
       "Test Vanty version 4.5\nCannot Open scanner connection. Error code=118\n\n"
       "Scanner may be in use by another application. Error code=111\n\n"},
      {"no scanner on the tree", 0, 118, 0, 0, 1, 0, 118,
       "Test Vanty version 4.5\nCannot Open scanner connection. Error code=118\n\n"},
      {"other open failure", 0, 105, 1, 0, 1, 0, 105,
       "Test Vanty version 4.5\nCannot Open scanner connection. Error code=105\n\n"},
      {"no device record", 0, 0, 1, 0, 0, 115, 115,
       "Test Vanty version 4.5\nScanner Connection Ok\nScanner not detected, Error code=115\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    rig.vanty.versionStatus = c.versionStatus;
    rig.vanty.openStatus = c.openStatus;
    rig.vanty.enumerateStatus = c.enumerateStatus;
    rig.vanty.enumerateCount = c.count;
    rig.vanty.firstDeviceStatus = c.firstDeviceStatus;
    // Every row needs a fresh rig, because ConnectionTest leaves a successful channel open.
    EXPECT_EQ(ConnectionTest(*rig.context, c.allow, rig.text), c.status);
    EXPECT_EQ(rig.text.Str(), c.text);
    // A successful open stays open for the tests that follow.
    EXPECT_EQ(rig.vanty.channelOpen, c.openStatus == 0 && c.versionStatus == 0);
  }
}

TEST_F(ScannerTests, ConfigurationTestReport) {
  Open();
  // Parameter 32 is printed first, so 31 = 12 and 32 = 34 give P: (34,12).
  vanty.readValue[31] = 12;
  vanty.readValue[32] = 34;
  int fg = -1, leds = -1;
  EXPECT_EQ(ConfigurationTest(*context, text, &fg, &leds), 0);
  // Hardware 0x0201 prints as 1.2. Boot and FW show the low byte as a letter and the upper three
  // bytes as the version. S4 of 9500 prints as FL: 9.500, and the day is padded to two places with
  // a space.
  EXPECT_EQ(text.Str(),
            "Veyra-B\nHW: 1.2\nBoot: B 1.2.3\nFW: T 4.5.6\nSE: 3\nDate:  7-03-2021\nFL: 9.500\nP: (34,12)\n"
            "BK: Active to level 200 (Contrast: 1)\nFG Detected\n");
  EXPECT_EQ(fg, 1);
  EXPECT_EQ(leds, 1);
  // The configuration test also stores the sensor size from scanner info in the record.
  EXPECT_EQ(context->record.sensorHeight, 800);
  EXPECT_EQ(context->record.sensorWidth, 1000);
}

TEST_F(ScannerTests, ConfigurationTestVariants) {
  struct Case {
    const char* name;
    void (*script)(FakeVanty&);
    const char* tail;  // the report from "FL: " on
    int fg;
  };
  // An empty tail marks a row whose optics or sensor size are out of range: the report must then
  // say Wrong Params detected. The other rows check the report from FL on. The in-range bounds
  // shown here are S4 at least 2000, S7 at most 1400, width at least 300 and height at most 1500.
  const Case cases[] = {
      {"S5 near 3500", [](FakeVanty& v) { v.info.optics[1] = 5400; },
       "FL: 9.500\nP: (0,0)\nBK: Active to level 200 (Contrast: 1)\nFG Detected\n", 1},
      {"S5 far from both", [](FakeVanty& v) { v.info.optics[1] = 11000; }, "", 1},
      {"S6 too far", [](FakeVanty& v) { v.info.optics[2] = 1700; }, "", 1},
      {"S4 too small", [](FakeVanty& v) { v.info.optics[0] = 1999; }, "", 1},
      {"S7 too large", [](FakeVanty& v) { v.info.optics[3] = 1401; }, "", 1},
      {"S0 too small", [](FakeVanty& v) { v.info.sensorWidth = 299; }, "", 1},
      {"S1 too large", [](FakeVanty& v) { v.info.sensorHeight = 1501; }, "", 1},
      {"window unreadable, not stored, off, no FG",
       [](FakeVanty& v) {
         // A failed read of 31 shows as 65535 in P, 82 at 0 prints NOT STORED, compensation off
         // prints default level, and a failing panel write reports that FG is not installed.
         v.readStatus[31] = 103;
         v.readValue[82] = 0;
         v.compensationOn = 0;
         v.writeStatus[90] = 108;
       },
       "FL: 9.500\nP: (0,65535)\nBK: NOT STORED, default level 200 (Contrast: 1)\nFG NOT installed\n", 0},
      {"not stored but on", [](FakeVanty& v) { v.readStatus[82] = 108; },
       "FL: 9.500\nP: (0,0)\nBK: NOT STORED, Active to level 200 (Contrast: 1)\nFG Detected\n", 1},
      {"stored, off", [](FakeVanty& v) { v.compensationOn = 0; },
       "FL: 9.500\nP: (0,0)\nBK: NOT Active, default level 200 (Contrast: 1)\nFG Detected\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    c.script(rig.vanty);
    // The channel is opened after scripting, because the configuration test expects an open
    // channel and opens none itself.
    rig.vanty.OpenChannel();
    int fg = -1, leds = -1;
    EXPECT_EQ(ConfigurationTest(*rig.context, rig.text, &fg, &leds), 0);
    const std::string& s = rig.text.Str();
    const bool wrong = std::string(c.tail).empty();
    EXPECT_EQ(s.find("Wrong Params detected\n") != std::string::npos, wrong);
    if (!wrong) {
      EXPECT_EQ(s.substr(s.find("FL: ")), c.tail);
    }
    EXPECT_EQ(fg, c.fg);
  }
}

TEST_F(ScannerTests, ConfigurationTestFailures) {
  Open();
  vanty.scannerInfoStatus = 103;
  // Failing scanner info stops the test with its error line alone. Failing versions stop it after
  // the model line.
  EXPECT_EQ(ConfigurationTest(*context, text, nullptr, nullptr), 103);
  EXPECT_EQ(text.Str(), "Cannot read scanner configuration. Error code=103\n\n");
  text.Clear();
  vanty.scannerInfoStatus = 0;
  vanty.versionsStatus = 108;
  EXPECT_EQ(ConfigurationTest(*context, text, nullptr, nullptr), 108);
  EXPECT_EQ(text.Str(), "Veyra-B\nErrore retrieving device version. Error code=108\n\n");
}

TEST_F(ScannerTests, LedTestLightsGreenThenGreenAndRed) {
  Open();
  // With the panel write failing, LedTest writes 129 and then 131 to the lights, and the two steps
  // sleep 1000 ms in all.
  vanty.writeStatus[90] = 108;  // no LED panel
  EXPECT_EQ(LedTest(*context, 1), 0);
  EXPECT_EQ(vanty.LightWords(), (std::vector<uint16_t>{129, 131}));
  EXPECT_EQ(clock.TotalSleptMs(), 1000u);

  // Lights the scanner does not confirm on read-back fail their step.
  vanty.readStatus[50] = 103;
  // -2 marks a failed lights step.
  EXPECT_EQ(LedTest(*context, 1), -2);
  // A result word with other low bits passes without a read-back.
  vanty.lightResultMask = 0x80;
  EXPECT_EQ(LedTest(*context, 1), 0);
  vanty.writeStatus[50] = 105;
  // A failed write of parameter 50 also gives -2, read-back or not.
  EXPECT_EQ(LedTest(*context, 1), -2);
  vanty.writeStatus[50] = 0;
  // Without LEDs, the illumination alone.
  vanty.writes.clear();
  // With leds 0, only 128 is written.
  EXPECT_EQ(LedTest(*context, 0), 0);
  EXPECT_EQ(vanty.LightWords(), (std::vector<uint16_t>{128}));

  // Closing puts the lights out, restores full frames and ends the session.
  vanty.calls.clear();
  vanty.writes.clear();
  // CloseTestChannel needs no prior LED test; it runs on the channel opened by the fixture.
  EXPECT_EQ(CloseTestChannel(*context), 0);
  EXPECT_EQ(vanty.LightWords(), (std::vector<uint16_t>{0}));
  EXPECT_EQ(vanty.lights, 0);
  EXPECT_EQ(vanty.imageFormat, 1);
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"CloseStandbyChannel", "End"}));
  EXPECT_FALSE(vanty.channelOpen);
}

// The 32 words the panel test writes after turning the panel off, in order.
const std::vector<uint16_t> kPanelSequence = {0x0040, 0x8040, 0x0008, 0x8200, 0x0001, 0x9000, 0x0000, 0x8000,  //
                                              0x0040, 0x8040, 0x0008, 0x8200, 0x0001, 0x9000, 0x0000, 0x8000,  //
                                              0x0080, 0x8080, 0x0010, 0x8400, 0x0002, 0xA000, 0x0000, 0x8000,  //
                                              0x0080, 0x8080, 0x0010, 0x8400, 0x0002, 0xA000, 0x36DB, 0xB6DB};

TEST_F(ScannerTests, LedPanelTestWritesThePanelSequence) {
  Open();
  // With the panel present, the lights are never written, and the test sleeps 12 times for 2400 ms
  // in all.
  EXPECT_EQ(LedTest(*context, 1), 0);
  std::vector<uint16_t> expected = {0x0000, 0x0000, 0x8000};  // panel probe, then panel off
  expected.insert(expected.end(), kPanelSequence.begin(), kPanelSequence.end());
  EXPECT_EQ(vanty.PanelWords(), expected);
  EXPECT_EQ(clock.SleepCount(), 12u);
  EXPECT_EQ(clock.TotalSleptMs(), 2400u);
  EXPECT_TRUE(vanty.LightWords().empty());

  // Without LEDs only the panel goes off.
  vanty.writes.clear();
  EXPECT_EQ(FgLedTest(*context, 0), 0);
  EXPECT_EQ(vanty.PanelWords(), (std::vector<uint16_t>{0x0000, 0x8000}));
}

TEST_F(ScannerTests, LedPanelTestStopsAtAFailingWordButNotAtThePanelOffPairs) {
  Open();
  // Failures of 0x0000 and 0x8000 are ignored wherever they occur, including inside the sequence,
  // so all 34 words are written and the test passes.
  vanty.panelWordStatus[0x0000] = 105;
  vanty.panelWordStatus[0x8000] = 105;
  EXPECT_EQ(FgLedTest(*context, 1), 0);
  EXPECT_EQ(vanty.PanelWords().size(), 2 + kPanelSequence.size());

  vanty.writes.clear();
  // 0x0010 is the 19th word of the sequence. Its failure ends the test there with 107, after the
  // two panel-off words.
  vanty.panelWordStatus[0x0010] = 107;
  EXPECT_EQ(FgLedTest(*context, 1), 107);
  const std::vector<uint16_t> words = vanty.PanelWords();
  ASSERT_EQ(words.size(), 2u + 19u);
  EXPECT_EQ(words.back(), 0x0010);
}

TEST_F(ScannerTests, QuickCheckOnAWorkingScanner) {
  vanty.peakLevel = 80;
  QuickCheckResult r;
  // QuickCheck runs its own session from Init to End on the unopened fixture driver.
  EXPECT_EQ(QuickCheck(*context, r, [] { return 1; }), 0);
  EXPECT_EQ(r.connected, 1);
  EXPECT_EQ(r.inUse, 0);
  EXPECT_EQ(r.text, "Veyra-B (SN=100F0E0D0C0B0A090807060504030201)");
  EXPECT_EQ(r.firstFrameOk, 1);
  EXPECT_EQ(r.darkConfigOk, 1);
  EXPECT_EQ(r.darkFrameOk, 1);
  EXPECT_EQ(r.strongLight, 1);  // mean 30, peak 80
  EXPECT_EQ(r.slow, 0);
  // A working check writes these panel words and waits 200 ms. It ends with the channel closed and
  // full frames restored.
  EXPECT_EQ(vanty.PanelWords(), (std::vector<uint16_t>{0x0000, 0x2492, 0xA492, 0x0000, 0x0000, 0x8000}));
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"Init", "OpenChannel", "CompensationOff", "CompensationOn",
                                                   "CloseStandbyChannel", "End"}));
  EXPECT_EQ(vanty.imageFormat, 1);
  EXPECT_FALSE(vanty.channelOpen);
  EXPECT_EQ(clock.TotalSleptMs(), 200u);
}

TEST_F(ScannerTests, QuickCheckLightAndSlowness) {
  struct Case {
    uint8_t peakLevel;
    uint64_t transferMs;
    int strong, slow;
  };
  // A peak of 80 counts as strong light and 70 does not. A 430 ms live transfer is slow, matching
  // the live limit in the first test.
  const Case cases[] = {{70, 50, 0, 0}, {80, 50, 1, 0}, {0, 430, 0, 1}};
  for (const Case& c : cases) {
    CaseRig rig;
    rig.vanty.peakLevel = c.peakLevel;
    rig.vanty.liveTransferMs = c.transferMs;
    QuickCheckResult r;
    ASSERT_EQ(QuickCheck(*rig.context, r, nullptr), 0);
    EXPECT_EQ(r.strongLight, c.strong) << "peak " << int(c.peakLevel);
    EXPECT_EQ(r.slow, c.slow) << c.transferMs << " ms";
  }
}

TEST_F(ScannerTests, QuickCheckWithoutAChannel) {
  // With the open failing, a callback returning 0 stops the check after OpenChannel with inUse 0.
  // One returning 1 also enumerates and sets inUse, even though enumerateCount is 0.
  vanty.openStatus = 118;
  QuickCheckResult r;
  EXPECT_EQ(QuickCheck(*context, r, [] { return 0; }), 118);
  EXPECT_EQ(r.inUse, 0);
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"Init", "OpenChannel"}));
  vanty.calls.clear();
  EXPECT_EQ(QuickCheck(*context, r, [] { return 1; }), 118);
  EXPECT_EQ(r.inUse, 1);
  EXPECT_EQ(r.connected, 0);
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"Init", "OpenChannel", "EnumerateAll"}));

  vanty.openStatus = 0;
  // A version failure returns its status before any text is set.
  vanty.versionStatus = 7;
  EXPECT_EQ(QuickCheck(*context, r, nullptr), 7);
  EXPECT_EQ(r.text, "");
}

TEST_F(ScannerTests, QuickCheckClosesAfterAFailedFrame) {
  // A failed first frame still closes the session and restores full frames before the transfer
  // status is returned.
  vanty.transferStatus = 109;
  QuickCheckResult r;
  EXPECT_EQ(QuickCheck(*context, r, nullptr), 109);
  EXPECT_EQ(r.connected, 1);
  EXPECT_EQ(r.firstFrameOk, 0);
  EXPECT_FALSE(vanty.channelOpen);
  EXPECT_EQ(vanty.imageFormat, 1);
}

TEST_F(ScannerTests, SensorTestLightCheck) {
  struct Case {
    uint8_t light;
    int status;
    const char* tail;
  };
  // The light-frame mean must be at least 60: 60 passes, and 59 fails with -1 and a single error
  // line.
  const Case cases[] = {
      {61, 0, "Auto exposure active\nScanner Exposure is Ok\n"},
      {60, 0, "Auto exposure active\nScanner Exposure is Ok\n"},
      {59, -1, "Error turning light on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "light mean " << int(c.light));
    CaseRig rig;
    rig.vanty.lightLevel = c.light;
    rig.vanty.OpenChannel();
    EXPECT_EQ(SensorTest(*rig.context, rig.text), c.status);
    EXPECT_EQ(rig.text.Str(), c.tail);
    // lightOn stays 1 even when the light check fails.
    EXPECT_EQ(rig.context->record.lightOn, 1);
    // Compensation off and on again around the dark frame and the light frames.
    EXPECT_EQ(rig.vanty.calls, (std::vector<std::string>{"OpenChannel", "CompensationOff", "CompensationOn",
                                                         "CompensationOff", "CompensationOn"}));
    // The lights are switched off for the dark frame, then set to 128 for the light frames.
    EXPECT_EQ(rig.vanty.LightWords(), (std::vector<uint16_t>{0, 128}));
    EXPECT_EQ(rig.clock.TotalSleptMs(), 200u);
  }
}

TEST_F(ScannerTests, SensorTestWarningsAndExposureTexts) {
  struct Case {
    const char* name;
    void (*script)(FakeVanty&);
    int status;
    const char* text;
  };
  // Each row scripts one fault. The expected text is the whole report, so lines absent from it
  // must not be printed.
  const Case cases[] = {
      {"strong light and slow",
       [](FakeVanty& v) {
         // A peak of 80 and 500 ms live transfers bring three warnings before the exposure lines.
         v.peakLevel = 80;
         v.liveTransferMs = 500;
       },
       0,
       "Warning: slow transfer\nWarning: environment light too strong\nWarning: transfer not smooth\n"
       "Auto exposure active\nScanner Exposure is Ok\n"},
      {"bright dark frame",
       [](FakeVanty& v) {
         // A dark mean of 101 alone triggers the strong-light warning, while a light mean of 110
         // still passes the light check.
         v.darkLevel = 101;
         v.lightLevel = 110;
       },
       0, "Warning: environment light too strong\nAuto exposure active\nScanner Exposure is Ok\n"},
      {"manual exposure to do",
       [](FakeVanty& v) {
         // Parameter 54 at 0 reports manual exposure, and an exposure result of 0 defers the
         // exposure to capture.
         v.readValue[54] = 0;
         v.exposureOk = 0;
       },
       0, "Scanner exposure in manual mode\nScanner Exposure will be performed during capture\n"},
      {"no auto exposure", [](FakeVanty& v) { v.readStatus[54] = 103; }, 0,
       "Auto exposure not supported\nScanner Exposure is Ok\n"},
      {"exposure check fails", [](FakeVanty& v) { v.checkExposureStatus = 103; }, -1, "Error checking exposure\n"},
      {"no first frame", [](FakeVanty& v) { v.captureStatus = 110; }, 110, "Scanner malfunction, error code=110\n\n"},
      {"lights do not switch", [](FakeVanty& v) { v.writeStatus[50] = 105; }, 105,
       "Scanner malfunction, error code=105\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaseRig rig;
    c.script(rig.vanty);
    rig.vanty.OpenChannel();
    EXPECT_EQ(SensorTest(*rig.context, rig.text), c.status);
    EXPECT_EQ(rig.text.Str(), c.text);
  }
}

TEST_F(ScannerTests, SensorTestFirstFrameFailureClosesTheChannel) {
  Open();
  vanty.captureStatus = 110;
  // A first-frame failure closes the channel itself, but the later lights failure below leaves it
  // open.
  EXPECT_EQ(SensorTest(*context, text), 110);
  EXPECT_FALSE(vanty.channelOpen);
  vanty.OpenChannel();
  vanty.captureStatus = 0;
  vanty.writeStatus[50] = 105;
  EXPECT_EQ(SensorTest(*context, text), 105);
  EXPECT_TRUE(vanty.channelOpen);  // later failures leave it for CloseTestChannel
}

TEST_F(ScannerTests, SpeedTestReports) {
  struct Case {
    const char* name;
    int frames, slow, error;
    uint64_t elapsedMs;
    const char* text;
  };
  // TPS is frames over elapsed seconds: 10 frames in 500 ms give 20.0 and 10 in 800 ms give 12.5.
  // With no time passed, 5 frames give 5000.0, as if 1 ms had passed. An error after frames prints
  // the time in seconds and the count; an error without frames prints the code and the
  // milliseconds.
  const Case cases[] = {
      {"frames", 10, 0, 0, 500, "Testing live capture: \nTPS: 20.0\n"},
      {"slow frames", 10, 2, 0, 800, "Testing live capture: \nTPS: 12.5 (2 slow transfer)\n"},
      {"error after frames", 3, 0, 109, 1500, "Testing live capture: \n\nError after 1.5 s and 3 acquisitions\n"},
      {"no frames", 0, 0, 0, 0, "Testing live capture: \nError after 0 ms\n"},
      {"error without frames", 0, 0, 111, 42, "Testing live capture: \n\nError code 111 after 42 ms\n"},
      {"no time passed", 5, 0, 0, 0, "Testing live capture: \nTPS: 5000.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock starts at 1000 ms, so elapsed time is counted from the start call and not from
    // zero.
    CaseRig rig(1000);
    ASSERT_EQ(SpeedTestStart(*rig.context, 0, 0, rig.text), 0);
    // The counters are set by hand after the start call, so only the end call's arithmetic and
    // texts are tested.
    rig.context->frames = c.frames;
    rig.context->slowFrames = c.slow;
    rig.context->lastError = c.error;
    rig.clock.Advance(c.elapsedMs);
    EXPECT_EQ(SpeedTestEnd(*rig.context, rig.text), 0);
    EXPECT_EQ(rig.text.Str(), c.text);
    EXPECT_EQ(rig.context->record.lightOn, 0);
    EXPECT_TRUE(rig.vanty.channelOpen);
  }
}

TEST_F(ScannerTests, SpeedTestOpensItsOwnChannel) {
  Open();
  // A failing write of parameter 63 is reported as a warning, and the start goes on.
  vanty.writeStatus[63] = 108;
  ASSERT_EQ(SpeedTestStart(*context, 1, 1, text), 0);
  EXPECT_EQ(text.Str(), "Speed Up not allowed. Warning code=108\n\nTesting transfer: \n");
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"CloseStandbyChannel", "End", "Init", "OpenChannel"}));
  EXPECT_EQ(context->record.imageMode, kImageModeFull);
  // With arguments 1 and 1, the start selects full frames and sets the lights to 128. With 0 and
  // 0, as in the report test, lightOn stays 0.
  EXPECT_EQ(vanty.lights, 128);
  // Full frames at their own limit.
  vanty.fullTransferMs = 1400;
  int slow = -1;
  // 1400 ms is within the full-frame limit.
  ASSERT_EQ(TestFrame(*context, context->challenge, &slow, nullptr, nullptr), 0);
  EXPECT_EQ(slow, 0);

  text.Clear();
  // An open failure is both reported and returned.
  vanty.openStatus = 118;
  EXPECT_EQ(SpeedTestStart(*context, 0, 0, text), 118);
  EXPECT_EQ(text.Str(), "Error opening scanner. Error code=118\n\n");
}

TEST_F(ScannerTests, CloseTestChannelUndoesLiveModeAndLights) {
  // A start with 0 and 0 switches the image format to 2. Closing then writes the lights off before
  // format 1, in that order, and resets the record.
  ASSERT_EQ(SpeedTestStart(*context, 0, 0, text), 0);
  EXPECT_EQ(vanty.imageFormat, 2);
  vanty.writes.clear();
  vanty.calls.clear();
  EXPECT_EQ(CloseTestChannel(*context), 0);
  EXPECT_EQ(vanty.writes, (std::vector<std::pair<uint8_t, uint16_t>>{{50, 0}, {30, 1}}));
  EXPECT_EQ(context->record.imageMode, kImageModeFull);
  EXPECT_EQ(context->record.lightOn, 0);
  EXPECT_EQ(vanty.calls, (std::vector<std::string>{"CloseStandbyChannel", "End"}));
}

TEST(ReportTextBound, KeepsWithinItsCapacity) {
  // A capacity of 8 holds 7 characters: the formatted number and its newline are cut to fit, and
  // the later append is dropped.
  ReportText t(8);
  t.Append("abc");
  t.Appendf("%d\n", 12345);
  EXPECT_EQ(t.Str(), "abc1234");
  t.Append("more");
  EXPECT_EQ(t.Str(), "abc1234");
}

}  // namespace
}  // namespace tg::diagnostic::testing
