// A seeded run of a few hundred driver calls against the simulated scanner
// with faults injected at random between them: disconnects, bad sums and
// complements, silences, busy and other scanner statuses, replies cut short
// and wrong opcodes. Every call must come back with one of the driver's
// statuses within a bounded stretch of the fake clock, and once the faults
// are cleared the recovery ladder must leave a channel a clean call works on.
// Beside it, the recovery's own parameter writes.
//
// The seed is printed; LEGACY_FAULT_SEED=<n> runs another one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver_on_simulator.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::Fault;
using sim::legacy::FaultSpec;

constexpr uint64_t kDefaultSeed = 20261213;
constexpr int kOperations = 400;
// Fake time one call may take: the recovery ladder's four spaced opens and
// a few link time-outs, with room to spare. A call that waits longer on a
// scanner that never answers is a hang.
constexpr uint64_t kCallBudgetMs = 60'000;

uint64_t Seed() {
  const char* text = getenv("LEGACY_FAULT_SEED");
  return text && *text ? std::strtoull(text, nullptr, 0) : kDefaultSeed;
}

// The statuses a driver call may return: its own codes and the scanner's
// status bytes (1 to 46) it hands on.
bool DriverStatus(int s) {
  static const int kCodes[] = {0,     101,   102,   103,   104,   105,   108,   109, 110, 111,
                               114,   115,   116,   117,   118,   119,   120,   125, 126, 10001,
                               10002, 10003, 10004, 10005, 10006, 10011, 10012, -1,  -2,  -3};
  if (s >= 1 && s <= 46) return true;
  for (int c : kCodes)
    if (s == c) return true;
  return false;
}

struct Operation {
  const char* name;
  std::function<int()> call;
};

// The driver with one simulated scanner behind an FTDI bridge on a fake
// clock, records in a temporary folder.
class FaultRun : public testing::DriverOnSimulatorTest {
 protected:
  static constexpr int kW = 256, kH = 320;

  void SetUp() override {
    DriverOnSimulatorTest::SetUp();
    Start({testing::ScannerOfSize(6, kW, kH)});
    Params_Attach(*driver_, params_);
    imaging_ = std::make_unique<ImagingCalls>(*driver_, params_);
  }
  void TearDown() override {
    imaging_.reset();
    DriverOnSimulatorTest::TearDown();
  }

  std::vector<Operation> Operations() {
    LegacyDriver& d = *driver_;
    return {
        {"open channel", [&d] { return d.OpenChannel(); }},
        {"close channel", [&d] { return d.CloseChannel(); }},
        {"version words",
         [&d] {
           uint16_t a = 0, b = 0;
           return d.Session().Version(&a, &b);
         }},
        {"scanner info",
         [&d] {
           VantyScannerInfo info{};
           return d.GetScannerInfo(&info);
         }},
        {"serial number",
         [&d] {
           uint8_t serial[16] = {};
           return d.SerialNumberRequest(serial);
         }},
        {"parameter read",
         [this, &d] {
           uint16_t v = 0;
           return Call_SensorConfiguration(d, params_, 40, 1, 0, &v);
         }},
        {"parameter write",
         [this, &d] {
           uint16_t v = 0;
           return Call_SensorConfiguration(d, params_, 40, 2, 180, &v);
         }},
        {"sensing element",
         [&d] {
           uint8_t first = 0, second = 0;
           return Call_SensingElementConfiguration(d, 55, 2, 7, 9, &first, &second);
         }},
        {"code write",
         [this, &d] {
           int moved = 0;
           return Call_CodeTransfer(d, 2, 12, 0, static_cast<int>(code_.size()), code_.data(), &moved);
         }},
        {"code read",
         [&d] {
           std::vector<uint8_t> back(3000);
           int moved = 0;
           return Call_CodeTransfer(d, 1, 12, 0, static_cast<int>(back.size()), back.data(), &moved);
         }},
        {"configuration store",
         [&d] {
           std::vector<uint8_t> store(65535);
           uint16_t length = 0;
           return Call_GetPlomtConfigStore(d, store.data(), &length);
         }},
        {"rs232 pass-through",
         [&d] {
           const uint8_t data[5] = {1, 2, 3, 4, 5};
           uint8_t answer[16] = {};
           uint32_t answerLength = sizeof answer;
           return Call_SendRs232(d, sizeof data, data, &answerLength, answer);
         }},
        {"capture", [this] { return Call_CaptureImage(*imaging_); }},
        {"transfer",
         [this] {
           std::vector<uint8_t> frame(size_t(kW) * kH);
           const uint8_t nonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
           return Call_TransferImage(*imaging_, nonce, frame.data(), 1);
         }},
        {"finger presence",
         [this] {
           uint8_t presence = 0;
           return Call_FingerPresence(*imaging_, &presence);
         }},
        {"contrast level", [this] { return Call_SetContrastLevel(*imaging_, 2); }},
        {"recover", [&d] { return d.Session().Channel_Recover(); }},
    };
  }

  // A random fault for the next reply or two, on any request.
  FaultSpec RandomFault(std::mt19937_64& rng) {
    static const Fault kKinds[] = {Fault::kDisconnect, Fault::kBadSum,        Fault::kSilence,    Fault::kStatus,
                                   Fault::kShortReply, Fault::kBadComplement, Fault::kWrongOpcode};
    static const int kStatuses[] = {2, 7, 8, 40, 1, 46};
    FaultSpec f;
    f.kind = kKinds[rng() % std::size(kKinds)];
    f.count = 1 + static_cast<int>(rng() % 2);
    f.status = kStatuses[rng() % std::size(kStatuses)];
    f.bytes = rng() % 8;
    return f;
  }

  ParamState params_;
  std::unique_ptr<ImagingCalls> imaging_;
  std::vector<uint8_t> code_ = std::vector<uint8_t>(3000, 0x5a);
};

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kStatus:
      return "status";
    case Fault::kWrongOpcode:
      return "wrong opcode";
    case Fault::kSilence:
      return "silence";
    case Fault::kShortReply:
      return "short reply";
    case Fault::kDisconnect:
      return "disconnect";
    case Fault::kBadSum:
      return "bad sum";
    case Fault::kBadComplement:
      return "bad complement";
  }
  return "?";
}

TEST_F(FaultRun, EveryCallEndsWithAStatusAndTheChannelRecovers) {
  const uint64_t seed = Seed();
  std::printf("fault run seed %llu (LEGACY_FAULT_SEED overrides)\n", static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  const auto ops = Operations();

  std::map<std::string, std::map<int, int>> seen;  // operation -> status -> count
  int faults = 0, ok = 0, replugs = 0;
  for (int i = 0; i < kOperations; ++i) {
    std::string injected = "none";
    if (rng() % 3 == 0) {
      const FaultSpec f = RandomFault(rng);
      scanner_->InjectFault(f);
      injected = FaultName(f.kind);
      ++faults;
    }
    // A scanner that went away is plugged back in a few calls later.
    if (scanner_->Disconnected() && rng() % 4 == 0) {
      scanner_->Reconnect();
      ++replugs;
    }
    // A closed channel is mostly opened again before the next call.
    const bool reopen = !driver_->ChannelOpen() && rng() % 2 == 0;
    const Operation& op = reopen ? ops[0] : ops[rng() % ops.size()];
    const uint64_t before = clock_.NowMs();
    const int s = op.call();
    const uint64_t spent = clock_.NowMs() - before;
    ASSERT_TRUE(DriverStatus(s)) << "call " << i << " (" << op.name << ", fault " << injected << ") returned " << s;
    ASSERT_LE(spent, kCallBudgetMs) << "call " << i << " (" << op.name << ", fault " << injected << ") waited " << spent
                                    << " ms of fake time";
    ++seen[op.name][s];
    if (s == 0) ++ok;
  }
  std::printf("%d calls, %d faults injected, %d replugs, %d calls succeeded\n", kOperations, faults, replugs, ok);
  for (const auto& [name, statuses] : seen) {
    std::printf("  %-20s", name.c_str());
    for (const auto& [status, count] : statuses) std::printf(" %d:%d", status, count);
    std::printf("\n");
  }

  // Faults cleared and the scanner plugged in, the ladder brings the channel
  // back and clean calls work on it.
  scanner_->ClearFaults();
  scanner_->Reconnect();
  ASSERT_EQ(session_->Channel_Recover(), 0);
  VantyScannerInfo info{};
  EXPECT_EQ(driver_->GetScannerInfo(&info), 0);
  uint16_t v = 0;
  EXPECT_EQ(Call_SensorConfiguration(*driver_, params_, 40, 2, 150, &v), 0);
  v = 0;
  EXPECT_EQ(Call_SensorConfiguration(*driver_, params_, 40, 1, 0, &v), 0);
  EXPECT_EQ(v, 150);
  int moved = 0;
  EXPECT_EQ(Call_CodeTransfer(*driver_, 2, 12, 0, static_cast<int>(code_.size()), code_.data(), &moved), 0);
  EXPECT_EQ(moved, static_cast<int>(code_.size()));
  std::vector<uint8_t> back(code_.size());
  EXPECT_EQ(Call_CodeTransfer(*driver_, 1, 12, 0, static_cast<int>(back.size()), back.data(), &moved), 0);
  EXPECT_EQ(back, code_);
  std::vector<uint8_t> frame(size_t(kW) * kH);
  const uint8_t nonce[16] = {9};
  EXPECT_EQ(Call_CaptureImage(*imaging_), 0);
  EXPECT_EQ(Call_TransferImage(*imaging_, nonce, frame.data(), 1), 0);
  EXPECT_EQ(driver_->End(), 0);
}

// The recovery ladder and a reconnection write their scanner parameters
// through the driver's parameter calls: a full session restart that brings
// the channel back ends with parameter 50 at 128 and succeeds, and a
// reconnection on the FTDI bridge puts parameter 63 at 2.
TEST_F(FaultRun, RecoveryWritesItsParameters) {
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  // The bridge refuses the ladder's first reopen, so it restarts the session.
  ftdi_->FailNext("open", 1);
  EXPECT_EQ(session_->Channel_Recover(), 0);
  EXPECT_EQ(scanner_->Parameter(50), 128);
  EXPECT_TRUE(driver_->ChannelOpen());

  scanner_->SetParameter(63, 0);
  session_->Channel_Reconnected();
  EXPECT_EQ(scanner_->Parameter(63), 2);
  EXPECT_EQ(session_->ReconnectCount(), 1);
}

}  // namespace
}  // namespace tg::legacy
