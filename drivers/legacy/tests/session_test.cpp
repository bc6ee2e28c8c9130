// The request thread, pacing, capture delays and the recovery ladder.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "allocation_counter.hpp"
#include "legacy_rig.hpp"
#include "vanty.h"

namespace tg::legacy::testing {
namespace {

using sim::legacy::Fault;
using sim::legacy::LegacyProfile;

LegacyProfile SmallProfile(int variant = 1) {
  LegacyProfile p;
  p.variant = variant;
  p.width = 64;
  p.height = 80;
  return p;
}

// Flips every bit, so a reply that skipped the cipher shows.
struct FlipCipher final : PayloadCipher {
  void Encipher(uint8_t* d, size_t n) override { Decipher(d, n); }
  void Decipher(uint8_t* d, size_t n) override {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(~d[i]);
  }
};

TEST(RequestThread, RunsEachKindForItsSubmitter) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  ASSERT_EQ(rig.Open(), 0);
  Session& s = *rig.session;
  uint16_t a = 0, b = 0;
  EXPECT_EQ(s.Version(&a, &b), -1);  // not started
  ASSERT_EQ(s.Worker_Start(), 0);
  EXPECT_EQ(s.Worker_Start(), 0);
  ASSERT_EQ(s.Version(&a, &b), 0);
  EXPECT_EQ(a, rig.scanner.Profile().version1);
  uint16_t value = 0x0707;
  ASSERT_EQ(s.Parameter(29, 2, &value), 0);
  EXPECT_EQ(rig.scanner.Parameter(29), 0x0707);
  uint8_t info[kScannerInfoSize];
  ASSERT_EQ(s.ScannerInfo(info), 0);
  EXPECT_EQ(info[1], rig.scanner.Profile().family);
  std::vector<uint8_t> map(Proto_ContrastMapSize(64, 80, 8));
  EXPECT_EQ(s.ContrastMap(8, map.data(), map.size(), 0), 0);

  FlipCipher cipher;
  s.SetCipher(&cipher);
  rig.scanner.SetFingerOn(true);
  std::vector<uint8_t> image(64 * 80), expected = rig.scanner.Image(1);
  uint8_t nonce[16] = {9};
  ASSERT_EQ(s.TransferImage(nonce, 1, image.data(), image.size(), 0), 0);
  for (uint8_t& v : expected) v = static_cast<uint8_t>(~v);
  EXPECT_EQ(image, expected);
  s.SetCipher(nullptr);
  EXPECT_EQ(s.TransferImage(nonce, 5, image.data(), image.size(), 0), VANTY_ERR_ARGUMENT);
  EXPECT_EQ(s.TransferImage(nonce, 1, image.data(), 100, 0), VANTY_ERR_ARGUMENT);
}

TEST(RequestThread, CodeTransferInChunks) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  ASSERT_EQ(rig.Open(), 0);
  Session& s = *rig.session;
  ASSERT_EQ(s.Worker_Start(), 0);
  std::vector<uint8_t> code(70);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 5 + 1);
  uint32_t moved = 0;
  ASSERT_EQ(s.CodeTransfer(2, 12, 0x100, code.data(), 70, 32, &moved), 0);
  EXPECT_EQ(moved, 6u) << "a write reports the length of its last chunk";
  std::vector<uint32_t> lengths;
  for (const auto& payload : rig.scanner.RequestPayloads())
    if (rig.scanner.Get16(payload.data()) == 3600) lengths.push_back(rig.scanner.Get32(payload.data() + 8));
  EXPECT_EQ(lengths, (std::vector<uint32_t>{32, 32, 6}));
  std::vector<uint8_t> memory = rig.scanner.Memory(12);
  ASSERT_EQ(memory.size(), 0x100u + 70);
  EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 0x100, memory.end()), code);
  std::vector<uint8_t> back(70);
  ASSERT_EQ(s.CodeTransfer(1, 12, 0x100, back.data(), 70, 32, &moved), 0);
  EXPECT_EQ(moved, 70u);
  EXPECT_EQ(back, code);
}

// How a transfer ends: status 40 after its chunk's data (a short last block
// comes with it), any other failure at once with nothing reported moved. The
// scanner holds 40,000 bytes of kind 3.
TEST(RequestThread, CodeTransferEnds) {
  struct Case {
    const char* what;
    int direction;
    uint32_t address, length;
    int faultStatus;  // the first chunk's reply status; 0 none
    int status;
    uint32_t moved;
    std::vector<uint32_t> chunks;
  };
  const Case cases[] = {
      {"status 40 ends a read after its data", 1, 0, 70000, 40, 40, 32768, {32768}},
      {"status 40 takes a short block", 1, 20000, 70000, 40, 40, 20000, {32768}},
      {"a short block without status 40 is refused", 1, 20000, 70000, 0, VANTY_ERR_REPLY_LENGTH, 0, {32768}},
      {"status 40 ends a write with its length", 2, 0, 70000, 40, 40, 32768, {32768}},
      {"a failure ends a read at once", 1, 0, 70000, 7, 7, 0, {32768}},
      // The scanner refuses a write beyond 16 MiB: the second chunk fails.
      {"a failure after a chunk reports nothing moved", 2, (16u << 20) - 100, 40000, 0, 12, 0, {32768, 7232}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LegacyRig rig(Transport::kFtdi, SmallProfile());
    ASSERT_EQ(rig.Open(), 0);
    Session& s = *rig.session;
    ASSERT_EQ(s.Worker_Start(), 0);
    std::vector<uint8_t> stored(40000);
    for (size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<uint8_t>(i * 7 + 3);
    uint32_t moved = 0;
    ASSERT_EQ(s.CodeTransfer(2, 3, 0, stored.data(), 40000, 32768, &moved), 0);
    const size_t before = rig.scanner.RequestPayloads().size();
    if (c.faultStatus != 0) rig.scanner.InjectFault({Fault::kStatus, 3600, 1, c.faultStatus, 0});
    std::vector<uint8_t> buffer(c.length, 0xEE);
    moved = 99;
    EXPECT_EQ(s.CodeTransfer(static_cast<uint8_t>(c.direction), 3, c.address, buffer.data(), c.length, 32768, &moved),
              c.status);
    EXPECT_EQ(moved, c.moved);
    std::vector<uint32_t> chunks;
    const auto payloads = rig.scanner.RequestPayloads();
    for (size_t i = before; i < payloads.size(); ++i) chunks.push_back(rig.scanner.Get32(payloads[i].data() + 8));
    EXPECT_EQ(chunks, c.chunks);
    if (c.direction == 1 && c.moved > 0) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + c.moved, stored.begin() + c.address)) << "the data taken";
    }
    s.Worker_Stop();
  }
}

TEST(RequestThread, SubmitAndLockAfterStopFail) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  Session& s = *rig.session;
  EXPECT_EQ(s.Worker_Lock(), -1);
  ASSERT_EQ(s.Worker_Start(), 0);
  EXPECT_EQ(s.Worker_Lock(), 0);
  EXPECT_EQ(s.Worker_Lock(), 0);  // re-entrant
  EXPECT_EQ(s.Worker_Unlock(), 0);
  EXPECT_EQ(s.Worker_Unlock(), 0);
  EXPECT_EQ(s.Worker_Unlock(), -1);
  s.Worker_Stop();
  EXPECT_EQ(s.WorkerState(), kWorkerStopped);
  uint16_t a, b;
  EXPECT_EQ(s.Version(&a, &b), -1);
  EXPECT_EQ(s.Worker_Lock(), -1);
  ASSERT_EQ(s.Worker_Start(), 0);  // a new session starts a new thread
  ASSERT_EQ(rig.Open(), 0);
  EXPECT_EQ(s.Version(&a, &b), 0);
}

// The caller's thread is stuck in a transfer from a silent scanner when the
// session ends: the stop waits for the transfer to time out and joins the
// thread before anything it uses goes.
TEST(RequestThread, StopDuringATransferJoinsTheThread) {
  LegacyRig rig(Transport::kSerial, SmallProfile());
  ASSERT_EQ(rig.Open(300), 0);
  Session& s = *rig.session;
  ASSERT_EQ(s.Worker_Start(), 0);
  rig.scanner.InjectFault({Fault::kSilence, 2200});
  std::atomic<int> result{1};
  std::thread caller([&] {
    std::vector<uint8_t> image(64 * 80);
    uint8_t nonce[16] = {};
    result = s.TransferImage(nonce, 1, image.data(), image.size(), 0);
  });
  while (rig.scanner.Requests().empty()) std::this_thread::yield();
  s.Worker_Stop();
  caller.join();
  EXPECT_EQ(result.load(), VANTY_ERR_TRANSFER);
  rig.session.reset();
}

// Memory the request thread cannot have fails the request it runs with -1,
// as the caller's own allocations fail its call, and the thread runs the
// next one.
TEST(RequestThread, AnAllocationThatFailsFailsTheRequestNotTheThread) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  ASSERT_EQ(rig.Open(), 0);
  Session& s = *rig.session;
  ASSERT_EQ(s.Worker_Start(), 0);
  std::vector<uint8_t> image(64 * 80);
  uint8_t nonce[16] = {};
  tg::testing::AllocationFailure_ArmOtherThread();
  EXPECT_EQ(s.TransferImage(nonce, 1, image.data(), image.size(), 0), kStatusLowLevel);
  EXPECT_FALSE(tg::testing::AllocationFailure_Disarm()) << "the request allocated nothing";
  EXPECT_EQ(s.TransferImage(nonce, 1, image.data(), image.size(), 0), 0);
}

TEST(RequestThread, ManySubmittersOneAtATime) {
  LegacyRig rig(Transport::kPipes, SmallProfile());
  ASSERT_EQ(rig.Open(), 0);
  Session& s = *rig.session;
  ASSERT_EQ(s.Worker_Start(), 0);
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        uint16_t value = static_cast<uint16_t>(t * 100 + i);
        if (s.Parameter(static_cast<uint8_t>(33 + t), 2, &value) != 0 || value != t * 100 + i) ++failures;
      }
    });
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(rig.scanner.Requests().size(), 40u);
  EXPECT_EQ(rig.scanner.BadFrames(), 0);
}

TEST(Pacing, SleepsToTheFrameRate) {
  struct Case {
    uint64_t gapMs;
    uint64_t secondSleepMs;
  } cases[] = {{50, 140}, {300, 20}, {190, 20}, {189, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gapMs);
    LegacyRig rig(Transport::kFtdi, SmallProfile());
    Session& s = *rig.session;
    uint64_t slept = rig.clock.TotalSleptMs();
    s.Pace_Frames(5);
    EXPECT_EQ(rig.clock.TotalSleptMs() - slept, 190u);  // no pacing tick yet
    rig.clock.Advance(c.gapMs);
    slept = rig.clock.TotalSleptMs();
    s.Pace_Frames(5);
    EXPECT_EQ(rig.clock.TotalSleptMs() - slept, c.secondSleepMs);
  }
}

TEST(Pacing, FrameRateByFamilyDropsWithReconnections) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  Session& s = *rig.session;
  struct Case {
    int family, rate;
  } fresh[] = {{3, 7}, {4, 4}, {6, 10}, {8, 10}, {9, 6}, {0, 0}, {2, 0}, {5, 0}};
  for (const Case& c : fresh) EXPECT_EQ(s.Pace_FrameRate(c.family), c.rate) << c.family;
  for (int i = 0; i < 5; ++i) s.Channel_Reconnected();
  EXPECT_EQ(s.Pace_FrameRate(3), 2);
  EXPECT_EQ(s.Pace_FrameRate(6), 5);
  s.Channel_Reconnected();
  EXPECT_EQ(s.Pace_FrameRate(3), 2);
  EXPECT_EQ(s.Pace_FrameRate(0), 0);
}

TEST(CaptureDelay, ByVariantAndMultiplier) {
  struct Case {
    int variant, multiplier;
    uint64_t pauseMs;
  } cases[] = {{1, 1, 45}, {2, 1, 0}, {3, 1, 40}, {5, 3, 120}, {4, 2, 0}, {6, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    LegacyRig rig(Transport::kFtdi, SmallProfile(c.variant));
    ASSERT_EQ(rig.Open(), 0);
    Session& s = *rig.session;
    ASSERT_EQ(s.Worker_Start(), 0);
    s.SetCaptureMultiplier(c.multiplier);
    s.lastTransferredType = 2;
    uint64_t slept = rig.clock.TotalSleptMs();
    EXPECT_EQ(s.Capture_WithDelay(), 0);
    EXPECT_EQ(rig.clock.TotalSleptMs() - slept, c.pauseMs);
    EXPECT_EQ(s.lastTransferredType, 0);
  }
}

// The driver-interface calls of the ladder, scripted and logged.
struct Ladder {
  std::vector<std::string> calls;
  std::vector<int> opens;  // results of successive opens; the last repeats
  int initResult = 0;
  size_t next = 0;
  ChannelHooks Hooks() {
    ChannelHooks h;
    h.closeChannel = [this] { return Log("close", 0); };
    h.openChannel = [this] { return Log("open", opens[std::min(next++, opens.size() - 1)]); };
    h.end = [this] { return Log("end", 0); };
    h.init = [this] { return Log("init", initResult); };
    h.sensorConfiguration = [this](uint8_t id, uint8_t op, uint16_t value) {
      return Log("param " + std::to_string(id) + "/" + std::to_string(op) + "=" + std::to_string(value), 0);
    };
    return h;
  }
  int Log(const std::string& call, int result) {
    calls.push_back(call);
    return result;
  }
};

TEST(Recovery, LadderSteps) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<int> opens;
    int initResult;
    int expected;
    V calls;
    uint64_t sleptMs;
  } cases[] = {
      {"reopen", {0}, 0, 0, V{"close", "open"}, 0},
      {"gone for good", {118}, 0, 118, V{"close", "open", "end", "init", "open", "open", "open", "open"}, 4 * 2010},
      {"third reopen",
       {118, 118, 118, 0},
       0,
       0,
       V{"close", "open", "end", "init", "open", "open", "open", "param 50/2=128"},
       3 * 2010},
      {"init fails", {118}, 10005, 10005, V{"close", "open", "end", "init"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyRig rig(Transport::kFtdi, SmallProfile());
    Session& s = *rig.session;
    Ladder ladder;
    ladder.opens = c.opens;
    ladder.initResult = c.initResult;
    s.SetChannelHooks(ladder.Hooks());
    uint64_t slept = rig.clock.TotalSleptMs();
    EXPECT_EQ(s.Channel_Recover(), c.expected);
    EXPECT_EQ(ladder.calls, c.calls);
    EXPECT_EQ(rig.clock.TotalSleptMs() - slept, c.sleptMs);  // link time-out 2000 + 10 before each reopen
    EXPECT_FALSE(s.Recovering());
    EXPECT_FALSE(s.DeepRecovery());
  }
}

TEST(Recovery, NeverNests) {
  LegacyRig rig(Transport::kFtdi, SmallProfile());
  Session& s = *rig.session;
  int inner = 0;
  bool deepSeen = false;
  ChannelHooks h;
  h.closeChannel = [&] {
    inner = s.Channel_Recover();
    return 0;
  };
  h.openChannel = [&] {
    deepSeen = deepSeen || s.DeepRecovery();
    return 118;
  };
  h.end = [] { return 0; };
  h.init = [] { return 0; };
  s.SetChannelHooks(h);
  EXPECT_EQ(s.Channel_Recover(), 118);
  EXPECT_EQ(inner, -1);
  EXPECT_TRUE(deepSeen);
}

TEST(Recovery, TransferRetry) {
  struct Case {
    const char* name;
    int imageType;
    std::vector<int> transfers;  // results of successive transfers
    int recoverOpen;             // result of the open inside each recovery
    int expected;
    int transferCalls;
    int reconnects;
  } cases[] = {
      {"second try", 2, {0}, 0, 0, 1, 1},
      {"full image", 1, {0}, 0, 0, 1, 0},
      {"after one recovery", 2, {110, 0}, 0, 0, 2, 2},
      {"after two recoveries", 1, {110, 110, 0}, 0, 0, 3, 2},
      {"never", 2, {110, 110, 110}, 0, 110, 3, 3},
      {"recovery fails", 2, {110}, 118, 118, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyRig rig(Transport::kFtdi, SmallProfile());
    Session& s = *rig.session;
    ChannelHooks h;
    h.closeChannel = [] { return 0; };
    h.openChannel = [&] { return c.recoverOpen; };
    h.end = [] { return 0; };
    h.init = [] { return 1; };  // a failed reopen ends at the restart
    h.sensorConfiguration = [](uint8_t, uint8_t, uint16_t) { return 0; };
    s.SetChannelHooks(h);
    int calls = 0;
    int r =
        s.Transfer_Retry([&] { return c.transfers[std::min<size_t>(calls++, c.transfers.size() - 1)]; }, c.imageType);
    EXPECT_EQ(r, c.recoverOpen != 0 ? 1 : c.expected);
    EXPECT_EQ(calls, c.transferCalls);
    EXPECT_EQ(s.ReconnectCount(), c.reconnects);
  }
}

TEST(Recovery, RetriedStatuses) {
  for (int status : {1, 7, 46, 101, 110, 111, 114, 116, 118}) {
    EXPECT_TRUE(Session::RetriesCapture(status)) << status;
    EXPECT_TRUE(Session::RetriesTransfer(status)) << status;
  }
  EXPECT_TRUE(Session::RetriesTransfer(109));
  EXPECT_FALSE(Session::RetriesCapture(109));
  for (int status : {0, 47, 102, 103, 117, 119, 120, 126, -1}) {
    EXPECT_FALSE(Session::RetriesCapture(status)) << status;
    EXPECT_FALSE(Session::RetriesTransfer(status)) << status;
  }
}

}  // namespace
}  // namespace tg::legacy::testing
