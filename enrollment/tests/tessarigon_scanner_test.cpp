/*
 * Tests the SDK scanner class against a scripted fake SDK port and fake slap tools, checking the
 * exact calls the port logs, the preview callbacks' answers and what the image store holds after
 * each capture. The Scanner fixture puts the fake port, a SteppingClock and the fake tools into
 * the device and gives it a store. Fake time moves only by sleeps, and each sleep waits for the
 * capture thread to see one more frame or stop, so a force, a poll loop or a timed wait sees a
 * fixed count of frames. Logs are compared whole or by their tails, with a forced capture's frame
 * number dropped because it depends on thread timing.
 */
#include "tg/enrollment/tessarigon_scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "fake_sdk_port.hpp"
#include "fake_slap_tools.hpp"
#include "tg/enrollment/live_router.hpp"

namespace tg::enrollment {
namespace {

using test::Box;
using test::FakeSdkPort;
using test::FakeSdkScript;
using test::FakeSlapTools;
using test::FakeSlapToolsScript;
using test::GrabFrame;
using test::Pattern;
using Log = std::vector<std::string>;

// Fake time that moves only by sleeps; each sleep also waits until the
// capture thread has moved on (one more frame seen, or the thread ended),
// so a wait of so many polls sees so many frames however busy the machine.
class SteppingClock final : public platform::Clock {
 public:
  uint64_t NowMs() override { return now_; }
  // The fixture sets onSleep to WaitForProgress, so each sleep, by the device or by Finish, ties a
  // step of fake time to one frame.
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    if (onSleep) onSleep();
  }
  std::function<void()> onSleep;

 private:
  // Atomic because both the capture thread and the test thread sleep and read it.
  std::atomic<uint64_t> now_{0};
};

struct Scanner {
  // Borrowed from the fake that device owns; only valid while device lives.
  FakeSdkPort* port = nullptr;
  SteppingClock clock;
  AfisImageStore store;
  std::vector<std::string> toolLog;
  std::unique_ptr<CTessarigonScanner> device;

  // By default slapMode and rollRequest are 0 and the tools answer 53 and 31, which
  // AForcedCaptureIsStored finds as the stored quality and NFIQ.
  explicit Scanner(FakeSdkScript script, int slapMode = 0, int rollRequest = 0,
                   FakeSlapToolsScript tools = test::Script(53, 31)) {
    auto fake = std::make_unique<FakeSdkPort>(std::move(script));
    port = fake.get();
    device = std::make_unique<CTessarigonScanner>(slapMode, rollRequest, std::move(fake), clock,
                                                  std::make_unique<FakeSlapTools>(std::move(tools), &toolLog));
    device->SetStore(&store);
    // Set after device is built, since WaitForProgress reads both port and device.
    clock.onSleep = [this] { WaitForProgress(); };
  }
  // Until one more frame has been seen or no capture thread runs.
  void WaitForProgress() {
    const uint64_t seen = port->FramesSeen();
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // It also returns once no capture thread runs, so a sleep outside a capture does not wait.
    while (port->FramesSeen() == seen && device->CaptureRunning()) {
      // The wall-clock guard only turns a hung thread into a failure instead of a test that never
      // ends.
      if (std::chrono::steady_clock::now() > guard) {
        ADD_FAILURE() << "the capture thread made no progress";
        return;
      }
      std::this_thread::yield();
    }
  }
  // Polls until the capture reports finished; its last status.
  int Finish() {
    // Each unfinished poll sleeps 10 ms of fake time, which also waits for one more frame; 100000
    // polls bound the loop.
    for (int polls = 0; polls < 100000; ++polls) {
      int finished = 0;
      const int status = device->PollCapture(&finished);
      if (finished) return status;
      clock.SleepMs(10);
    }
    ADD_FAILURE() << "the capture never finished";
    // 1 marks giving up, a status none of the tests expects.
    return 1;
  }
  // The log lines from the first that starts with from.
  Log LogFrom(const std::string& from) const {
    const Log all = port->Log();
    // rfind at 0 tests for a prefix; if no line matches, the result is empty.
    auto it = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
    return Log(it, all.end());
  }
  // The slot state of finger k among the plain images; OtherState reads the other images, where
  // slaps, palms and rolled fingers go.
  int PlainState(int k) const {
    int s = -1;
    store.StoreInfoPlain(k, &s, nullptr, nullptr);
    return s;
  }
  int OtherState(int k) const {
    int s = -1;
    store.StoreInfoOther(k, &s, nullptr, nullptr);
    return s;
  }
};

// The log with the frame a forced capture was taken at left out: when the
// force meets the grab is up to the threads.
Log WithoutForcedFrame(Log log) {
  for (std::string& line : log) {
    const size_t at = line.find(" captured at frame ");
    // Keeps the 9 characters of " captured" and drops the rest: "grab 0 captured at frame 3"
    // becomes "grab 0 captured".
    if (at != std::string::npos) line.erase(at + 9);
  }
  return log;
}

// The calls of a plain open that succeeds, in order; failing cases stop this list at the step that
// failed.
const Log kPlainOpen = {"active -1",    "enumerate",       "next",     "active 0",      "config 1 - - -",
                        "cleaning 1 0", "enter detection", "presence", "exit detection"};

TEST(SdkScanner, OpensAScannerOfTheSdk) {
  struct Case {
    const char* what;
    int rollRequest;
    FakeSdkScript script;
    int result;
    int rolls;
    Log log;
  };
  auto with = [](auto change) {
    FakeSdkScript s;
    change(s);
    return s;
  };
  // The first five calls, up to "config 1 - - -": where a model that cannot roll is refused.
  const Log untilConfig(kPlainOpen.begin(), kPlainOpen.begin() + 5);
  // Refused auto-detection (113) still opens with 0, while a refused presence check gives -1 after
  // the whole sequence.
  const Case cases[] = {
      {"a scanner", 0, {}, 0, 0, kPlainOpen},
      {"no scanner", 0, with([](FakeSdkScript& s) { s.count = 0; }), 118, 0, {"active -1", "enumerate"}},
      {"the list refused",
       0,
       with([](FakeSdkScript& s) { s.enumerateStatus = 110; }),
       110,
       0,
       {"active -1", "enumerate"}},
      {"busy", 0, with([](FakeSdkScript& s) { s.setActiveStatus = 119; }), 119, 0, {"active -1"}},
      {"a rolling model asked to roll", 0x8000, with([](FakeSdkScript& s) { s.model = "Ostrin 4"; }), 0, 0x8000,
       kPlainOpen},
      {"a model that cannot roll asked to roll", 0x8000, with([](FakeSdkScript& s) { s.model = "Ostrin-PRO"; }), -1, 0,
       untilConfig},
      {"the same model not asked to roll", 0, with([](FakeSdkScript& s) { s.model = "Ostrin-PRO"; }), 0, 0, kPlainOpen},
      {"another model asked to roll", 0x8000, {}, -1, 0, untilConfig},
      {"cleaning refused", 0, with([](FakeSdkScript& s) { s.cleaningStatus = 124; }), 124, 0,
       Log(kPlainOpen.begin(), kPlainOpen.begin() + 6)},
      {"no auto-detection", 0, with([](FakeSdkScript& s) { s.enterAutoStatus = 113; }), 0, 0,
       Log(kPlainOpen.begin(), kPlainOpen.begin() + 7)},
      {"no presence", 0, with([](FakeSdkScript& s) { s.presenceStatus = 112; }), -1, 0, kPlainOpen},
  };
  for (const Case& c : cases) {
    Scanner s(c.script, 0, c.rollRequest);
    EXPECT_EQ(s.device->Open(), c.result) << c.what;
    EXPECT_EQ(s.device->IsRollCapable(), c.rolls) << c.what;
    EXPECT_EQ(s.port->Log(), c.log) << c.what;
  }
}

// The slap scanner answers a silent probe grab: a finger or a time-out.
TEST(SdkScanner, OpensTheSlapScannerByAProbe) {
  struct Case {
    int setActive, probe, result;
    Log log;
  };
  const Log both = {"active 442", "probe 0 2.0 0.0"};
  // The slap scanner is made active as 442 and probed; a finger (0) or QORVI_TIMEOUT opens it, a
  // cancel or other error gives -1, and a refused setActive returns its status without probing.
  for (const Case& c : {Case{0, 0, 0, both}, Case{0, QORVI_TIMEOUT, 0, both}, Case{0, QORVI_CANCELLED, -1, both},
                        Case{0, 114, -1, both}, Case{110, 0, 110, {"active 442"}}}) {
    FakeSdkScript script;
    script.setActiveStatus = c.setActive;
    script.probeStatus = c.probe;
    Scanner s(script, 1, 0);
    EXPECT_EQ(s.device->Open(), c.result) << "probe " << c.probe;
    EXPECT_EQ(s.port->Log(), c.log) << "probe " << c.probe;
  }
}

// Each position lights its LEDs from the start of the capture to its end.
TEST(SdkScanner, LightsTheFingersOfThePosition) {
  struct Case {
    int position, mask;
  };
  // A single finger k lights bit 1 << k (3 gives 8, 9 gives 512); both thumbs 48 are bits 4 and 5,
  // the left four 15 bits 0 to 3, the right four 960 bits 6 to 9; palms light none.
  for (const Case c : {Case{0, 1}, Case{3, 8}, Case{9, 512}, Case{kBothThumbs, 48}, Case{kLeftFour, 15},
                       Case{kRightFour, 960}, Case{kLeftPalm, 0}, Case{kRightPalm, 0}}) {
    FakeSdkScript script;
    script.grabs = {{{0, 0}, {60, 40}}};
    Scanner s(script);
    ASSERT_EQ(s.device->StartCapture(c.position, 0), 0);
    EXPECT_EQ(LivePosition(), c.position);
    // ForceCapture returns only once the capture has ended, so no thread runs afterwards.
    EXPECT_EQ(s.device->ForceCapture(), 0) << c.position;
    EXPECT_FALSE(s.device->CaptureRunning());
    const Log expected = {"led " + std::to_string(c.mask),
                          "fake detection 0 0",
                          "cleaning 0 0",
                          "grab 0",
                          "grab 0 captured",
                          "colours 0 0 0 0 0 0 0 0 0 0",
                          "led 0",
                          "save image"};
    EXPECT_EQ(WithoutForcedFrame(s.port->Log()), expected) << c.position;
  }
}

// The rolled preview captures by itself once the finger has been well down
// and is lifted with quality; each capture watches its own finger.
TEST(SdkScanner, RolledCapturesTakeTheLiftedFinger) {
  FakeSdkScript script;
  script.model = "Ostrin";
  // Frames read as presence and quality. The first capture sees the finger down at 50 and takes
  // frame 3, lifted at 5 with quality 25 (quality 20 is not enough); the second sees no finger
  // down until 31 and takes frame 4.
  script.grabs = {
      {{50, 10}, {35, 15}, {5, 20}, {5, 25}},
      {{5, 25}, {5, 25}, {5, 25}, {31, 5}, {8, 21}},
  };
  Scanner s(script, 0, 0x8000);
  ASSERT_EQ(s.device->Open(), 0);
  ASSERT_EQ(s.device->StartCapture(kRightIndex, 0), 0);
  // Finish needs no force: the rolled preview captures by itself.
  EXPECT_EQ(s.Finish(), 0);
  ASSERT_EQ(s.device->StartCapture(kRightIndex, 0), 0);
  EXPECT_EQ(s.Finish(), 0);
  const Log expected = {"led 64",       "fake detection 0 0",
                        "cleaning 0 0", "roll 1 0",
                        "grab 0",       "grab 0 captured at frame 3",
                        "roll 0 0",     "colours 0 0 0 0 0 0 0 0 0 0",
                        "led 0",        "save image",
                        "led 64",       "fake detection 0 0",
                        "cleaning 0 0", "roll 1 0",
                        "grab 1",       "grab 1 captured at frame 4",
                        "roll 0 0",     "colours 0 0 0 0 0 0 0 0 0 0",
                        "led 0",        "save image"};
  EXPECT_EQ(s.LogFrom("led 64"), expected);
  // A rolled finger goes into the other images, not the plain slot.
  EXPECT_EQ(s.OtherState(kRightIndex), kSlotCaptured) << "a rolled finger";
  EXPECT_EQ(s.PlainState(kRightIndex), kSlotEmpty);
}

// The preview callbacks' answers, frame by frame.
TEST(SdkScanner, PreviewAnswers) {
  struct Step {
    int presence, quality;
    bool force, abort;
    int answer;
  };
  struct Case {
    const char* what;
    bool rolled;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"plain goes on until forced",
       false,
       {{80, 90, false, false, 0}, {0, 0, true, false, 0}, {1, 0, true, false, 1}}},
      {"plain abort wins", false, {{80, 90, true, true, 2}}},
      {"rolled forced only when lifted", true, {{40, 30, true, false, 0}, {9, 0, true, false, 1}}},
      {"rolled never down", true, {{30, 50, false, false, 0}, {5, 50, false, false, 0}}},
      {"rolled down then lifted with quality",
       true,
       {{31, 0, false, false, 0}, {10, 50, false, false, 0}, {9, 20, false, false, 0}, {9, 21, false, false, 1}}},
      {"rolled abort wins", true, {{31, 0, false, false, 0}, {9, 21, false, true, 2}}},
  };
  for (const Case& c : cases) {
    FakeSdkScript script;
    script.grabs = {{{0, 0}}};
    Scanner s(script);
    ASSERT_EQ(s.device->StartCapture(0, 0), 0) << c.what;  // clears the flags
    const uint8_t frame[4] = {};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& st = c.steps[i];
      if (st.force) s.device->ForceCapture();
      if (st.abort) s.device->AbortCapture();
      // The callbacks are called straight from the test thread on a 2 x 2 frame; their answers
      // read 0 for go on, 1 for capture and 2 for abort.
      const int answer = c.rolled ? s.device->OnRolledFrame(st.presence, st.quality, frame, 2, 2)
                                  : s.device->OnPlainFrame(st.presence, st.quality, frame, 2, 2);
      EXPECT_EQ(answer, st.answer) << c.what << " step " << i;
    }
    s.device->Close();
  }
}

// A force on an empty platen changes nothing for three seconds; the
// capture then still runs and an abort ends it.
TEST(SdkScanner, AForceWithoutAFingerWaitsThreeSeconds) {
  FakeSdkScript script;
  // Presence 0 throughout: the force finds no finger.
  script.grabs = {{{0, 50}}};
  Scanner s(script);
  ASSERT_EQ(s.device->StartCapture(4, 0), 0);
  EXPECT_EQ(s.device->ForceCapture(), 0);
  // Only sleeps move the clock, so this bounds how long ForceCapture waited in fake time.
  EXPECT_GE(s.clock.NowMs(), 3000u);
  EXPECT_LT(s.clock.NowMs(), 3100u);
  EXPECT_TRUE(s.device->CaptureRunning());
  EXPECT_EQ(s.device->AbortCapture(), 0);
  EXPECT_FALSE(s.device->CaptureRunning());
  int finished = 0;
  // An aborted capture finishes with -1 and saves no image.
  EXPECT_EQ(s.device->PollCapture(&finished), -1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(s.PlainState(4), kSlotEmpty);
  const Log log = s.port->Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "save image"), 0);
}

// A forced capture is stored once, in its slot, with the tools' measures.
TEST(SdkScanner, AForcedCaptureIsStored) {
  FakeSdkScript script;
  // The third frame, with presence 40, is the one a force can take.
  script.grabs = {{{0, 0}, {0, 0}, {40, 30}}};
  script.imageWidth = 400;
  script.imageHeight = 500;
  Scanner s(script);
  ASSERT_EQ(s.device->StartCapture(kLeftRing, 0), 0);
  EXPECT_EQ(s.device->ForceCapture(), 0);
  int state = 0, quality = 0, nfiq = 0, w = 0, h = 0;
  s.store.StoreInfoPlain(kLeftRing, &state, &quality, &nfiq);
  const uint8_t* pixels = s.store.StoreGetPlain(kLeftRing, &w, &h);
  EXPECT_EQ(state, kSlotCaptured);
  EXPECT_EQ(quality, 53);
  EXPECT_EQ(nfiq, 31);
  ASSERT_EQ(w, 400);
  ASSERT_EQ(h, 500);
  // Pattern(400, 500, 1) is the fake SDK's image; it is stored as saved.
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 400 * 500), Pattern(400, 500, 1));
  int finished = 0;
  EXPECT_EQ(s.device->PollCapture(&finished), 0);
  EXPECT_EQ(finished, 1);
  const Log log = s.port->Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "save image"), 1) << "stored once";
}

// A grab that fails, or a rolled mode the SDK refuses, finishes the
// capture with -1 and stores nothing.
TEST(SdkScanner, FailedCapturesFinishWithoutAnImage) {
  struct Case {
    const char* what;
    int rollRequest, grabFails, rollMode, grabStatus;
    Log tail;
  };
  const Case cases[] = {
      {"the grab fails", 0, 114, 0, 0, {"grab 0", "colours 0 0 0 0 0 0 0 0 0 0", "led 0"}},
      {"the captured grab fails", 0, 0, 0, 114, {"grab 0", "grab 0 captured", "colours 0 0 0 0 0 0 0 0 0 0", "led 0"}},
      {"the rolled mode is refused", 0x8000, 0, 13, 0, {"roll 1 0", "colours 0 0 0 0 0 0 0 0 0 0", "led 0"}},
  };
  for (const Case& c : cases) {
    FakeSdkScript script;
    script.model = "Ostrin";
    script.grabFailsAtOnce = c.grabFails;
    script.rollModeStatus = c.rollMode;
    script.grabStatus = c.grabStatus;
    script.grabs = {{{50, 50}}};
    Scanner s(script, 0, c.rollRequest);
    ASSERT_EQ(s.device->StartCapture(2, 0), 0) << c.what;
    // A force is needed only where the grab itself succeeds; the other two cases end by
    // themselves.
    if (!c.grabFails && !c.rollMode) s.device->ForceCapture();
    EXPECT_EQ(s.Finish(), -1) << c.what;
    const Log log = WithoutForcedFrame(s.port->Log());
    // Compares the last c.tail.size() entries; min keeps a shorter log from reaching before its
    // start.
    EXPECT_EQ(Log(log.end() - std::min(log.size(), c.tail.size()), log.end()), c.tail) << c.what;
    EXPECT_EQ(s.PlainState(2), kSlotEmpty) << c.what;
    EXPECT_EQ(s.OtherState(2), kSlotEmpty) << c.what;
  }
}

// Calls out of order: the device's statuses, and the store as it was.
TEST(SdkScanner, CallsOutOfOrder) {
  FakeSdkScript script;
  script.grabs = {{{0, 0}}};
  Scanner s(script);
  int finished = 0;
  EXPECT_EQ(s.device->PollCapture(&finished), -1) << "nothing was captured yet";
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(s.device->ForceCapture(), -1);
  EXPECT_EQ(s.device->AbortCapture(), 0);
  ASSERT_EQ(s.device->StartCapture(1, 0), 0);
  // A second StartCapture or an AcquireSync during a capture is refused with -1 and leaves the
  // first running.
  EXPECT_EQ(s.device->StartCapture(2, 0), -1) << "one capture at a time";
  EXPECT_EQ(s.device->AcquireSync(2), -1) << "one capture at a time";
  // Close ends the running capture before the scanner goes to standby.
  EXPECT_EQ(s.device->Close(), 0);
  EXPECT_FALSE(s.device->CaptureRunning());
  const Log tail = s.LogFrom("grab 0 cancelled");
  // "grab 0 cancelled at frame " is 26 characters; the frame number after it is echoed, so only
  // the rest of the line is checked.
  EXPECT_EQ(tail, (Log{"grab 0 cancelled at frame " + tail[0].substr(26), "colours 0 0 0 0 0 0 0 0 0 0", "led 0",
                       "standby"}));
  EXPECT_EQ(s.device->PollCapture(&finished), -1);
  EXPECT_EQ(finished, 1);
  for (int k = 0; k < kFingerCount; ++k) EXPECT_EQ(s.PlainState(k), kSlotEmpty) << k;
}

// A scanner destroyed in the middle of a capture leaves no thread behind.
TEST(SdkScanner, DestroyingEndsTheCapture) {
  FakeSdkScript script;
  script.grabs = {{{0, 0}}};
  auto s = std::make_unique<Scanner>(script);
  ASSERT_EQ(s->device->StartCapture(5, 0), 0);
  // The log is taken as a shared copy because port dies with the device it belongs to.
  const auto calls = s->port->SharedLog();
  s->device.reset();
  const Log log = calls->Copy();
  EXPECT_EQ(log.back(), "led 0") << "the capture thread ended before the scanner went";
}

// A slap is stored whole and split into its fingers.
TEST(SdkScanner, SlapsAreStoredWholeAndSplit) {
  FakeSdkScript script;
  script.grabs = {{{70, 60}}};
  script.imageWidth = 1600;
  script.imageHeight = 1500;
  // slapMode 1 with four boxes from the tools: the whole slap goes into the other images and each
  // box into a finger slot.
  Scanner s(script, 1, 0,
            test::Script(45, 25,
                         {Box(200, 700, 260, 400), Box(600, 700, 260, 400), Box(1000, 700, 260, 400),
                          Box(1400, 700, 260, 400)}));
  ASSERT_EQ(s.device->StartCapture(kRightFour, 0), 0);
  EXPECT_EQ(s.device->ForceCapture(), 0);
  int state = 0, quality = 0, nfiq = -1, w = 0, h = 0;
  s.store.StoreInfoOther(kRightFour, &state, &quality, &nfiq);
  s.store.GetOtherSize(kRightFour, &w, &h);
  EXPECT_EQ(state, kSlotCaptured);
  // The whole slap is stored with quality 100 and NFIQ 0, not the tools' 45 and 25.
  EXPECT_EQ(quality, 100);
  EXPECT_EQ(nfiq, 0);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1500);
  // The right four are positions 6 to 9; the other plain slots stay empty.
  for (int k : {6, 7, 8, 9}) EXPECT_EQ(s.PlainState(k), kSlotCaptured) << k;
  for (int k : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(s.PlainState(k), kSlotEmpty) << k;
}

// The contrast choice: automatic and maximum clean the platen before the
// grab; maximum also cleans the stored image's background.
TEST(SdkScanner, ContrastModes) {
  struct Case {
    int mode;
    const char* cleaning;
    bool cleaned;
  };
  for (const Case c : {Case{0, "cleaning 0 0", false}, Case{1, "cleaning 1 0", false}, Case{2, "cleaning 1 0", true}}) {
    FakeSdkScript script;
    script.grabs = {{{70, 60}}};
    Scanner s(script);
    s.device->SetContrastMode(c.mode);
    ASSERT_EQ(s.device->StartCapture(8, 0), 0);
    EXPECT_EQ(s.device->ForceCapture(), 0);
    const Log log = s.port->Log();
    // log[2] is the cleaning call after the LED and fake detection: mode 0 skips the platen
    // cleaning, modes 1 and 2 ask for it.
    EXPECT_EQ(log[2], c.cleaning) << c.mode;
    EXPECT_EQ(std::count(s.toolLog.begin(), s.toolLog.end(), "clean 500x500"), c.cleaned ? 1 : 0) << c.mode;
    const uint8_t* pixels = s.store.StoreGetPlain(8, nullptr, nullptr);
    // 0xEE in the first pixel marks an image the fake tools cleaned.
    EXPECT_EQ(pixels[0] == 0xEE, c.cleaned) << c.mode;
  }
}

// The background cleaning keeps one finger and whitens the rest, so a slap
// taken at maximum contrast is stored and split uncleaned; a palm is cleaned
// like a finger.
TEST(SdkScanner, MaximumContrastCleansNoSlap) {
  struct Case {
    int position;
    bool cleaned;
  };
  for (const Case c : {Case{kRightFour, false}, Case{kBothThumbs, false}, Case{kLeftPalm, true}}) {
    FakeSdkScript script;
    script.grabs = {{{70, 60}}};
    script.imageWidth = 1600;
    script.imageHeight = 1500;
    Scanner s(script, 1, 0, test::Script(45, 25, {Box(400, 700, 260, 400), Box(1200, 700, 260, 400)}));
    s.device->SetContrastMode(2);
    ASSERT_EQ(s.device->StartCapture(c.position, 0), 0);
    EXPECT_EQ(s.device->ForceCapture(), 0);
    // At maximum contrast the slaps are neither cleaned nor changed, while a palm of the same size
    // is cleaned.
    EXPECT_EQ(std::count(s.toolLog.begin(), s.toolLog.end(), "clean 1600x1500"), c.cleaned ? 1 : 0) << c.position;
    const uint8_t* pixels = s.store.StoreGetOther(c.position, nullptr, nullptr);
    EXPECT_EQ(pixels[0] == 0xEE, c.cleaned) << c.position;
  }
}

// The SDK's own grab dialog: stored before it returns, or its status.
TEST(SdkScanner, AcquireSyncStoresOrFails) {
  struct Case {
    int status, result, state;
  };
  // AcquireSync returns the SDK's status unchanged and stores only on 0.
  for (const Case c : {Case{0, 0, kSlotCaptured}, Case{113, 113, kSlotEmpty}, Case{16, 16, kSlotEmpty}}) {
    FakeSdkScript script;
    script.acquireSyncStatus = c.status;
    Scanner s(script);
    EXPECT_EQ(s.device->AcquireSync(kRightPalm), c.result) << c.status;
    EXPECT_EQ(s.OtherState(kRightPalm), c.state) << c.status;
    const Log log = s.port->Log();
    ASSERT_GE(log.size(), 3u);
    // Whatever the status, the grab dialog is followed by the colours reset and the LEDs turned
    // off.
    EXPECT_EQ(log[0], "grab dialog none -1 -1");
    EXPECT_EQ(log[1], "colours 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(log[2], "led 0");
  }
}

}  // namespace
}  // namespace tg::enrollment
