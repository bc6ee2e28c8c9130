// How long a driver call waits on a scanner that stops answering, on the
// fake clock: the simulated scanner behind the kernel driver's pipes or an
// FTDI bridge goes silent after its channel opened, and each call, made as
// the exports make it (one DriverCall), comes back within the bound of
// kCallWaitBoundMs and one link time-out, with a failure, on the first call
// and on each later one. Without the bound the same calls wait for their
// retries and recoveries, each pipe read up to 40 link time-outs. A call
// whose scanner answers runs past the bound undisturbed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging_driver.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"
#include "tg/sim/legacy/fake_pipes.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::Fault;
using testing::Transport;

constexpr int kW = 64, kH = 80;
// The link time-out of the example: 40 of them are 200 s.
constexpr int kTimeoutMs = 5000;
// The short fixed pauses a call makes besides its waits (before a transfer,
// between capture request and reply, before a retried transfer).
constexpr uint64_t kPausesMs = 1000;
constexpr uint64_t kBoundMs = kCallWaitBoundMs + kTimeoutMs + kPausesMs;

class WaitBound : public testing::ImagingDriverTest {
 protected:
  // A scanner behind the transport, its channel open with the link time-out
  // of the example.
  void OpenOn(Transport transport) {
    imaging_.reset();
    Stop();
    scanners_.clear();
    // As the link finds it: interface class 0 starts a scanner with
    // big-endian fields on protocol variant 1, a bridge on variant 4.
    sim::legacy::LegacyProfile profile = testing::ScannerOfSize(6, kW, kH);
    if (transport == Transport::kPipes) profile.byteOrder = 1, profile.variant = 1;
    scanners_.push_back(std::make_unique<sim::legacy::LegacyScanner>(profile));
    scanner_ = scanners_.front().get();
    LinkEnvironment env;
    if (transport == Transport::kPipes) {
      pipes_ = std::make_unique<sim::legacy::FakePipes>(clock_);
      pipes_->AddInterface(0, scanner_);
      env.registry = pipes_.get();
    } else {
      ftdi_ = std::make_unique<sim::legacy::FakeFtdi>(clock_);
      ftdi_->AddDevice(scanner_, "FT0000");
      env.ftdi = ftdi_.get();
    }
    StartImagingDriver(env, kTimeoutMs);
  }

  // The call as an export makes it.
  int Bounded(const std::function<int()>& call) {
    const DriverCall scope(*session_);
    return call();
  }

  // Fake time the call took; *status its result.
  uint64_t Spent(const std::function<int()>& call, int* status) {
    const uint64_t before = clock_.NowMs();
    *status = call();
    return clock_.NowMs() - before;
  }

  struct Operation {
    const char* name;
    std::function<int()> call;
  };
  std::vector<Operation> Operations() {
    return {
        {"open channel", [this] { return driver_->OpenChannel(); }},
        {"parameter read",
         [this] {
           uint16_t value = 0;
           return Call_SensorConfiguration(*driver_, params_, 40, 1, 0, &value);
         }},
        {"capture", [this] { return Call_CaptureImage(*imaging_); }},
        {"transfer",
         [this] {
           std::vector<uint8_t> frame(size_t(kW) * kH);
           const uint8_t nonce[16] = {};
           return Call_TransferImage(*imaging_, nonce, frame.data(), 1);
         }},
        {"device record",
         [this] {
           VantyDeviceRecord record{};
           driver_->DeviceList().Reset();  // probed anew
           return driver_->GetFirstDevice(&record);
         }},
    };
  }

  std::unique_ptr<sim::legacy::FakePipes> pipes_;
};

TEST_F(WaitBound, ASilentScannerHoldsEachCallAtMostTheBound) {
  for (Transport transport : {Transport::kPipes, Transport::kFtdi}) {
    for (size_t k = 0; k < Operations().size(); ++k) {
      SCOPED_TRACE(std::string(testing::TransportName(transport)) + ", " + Operations()[k].name);
      OpenOn(transport);
      const Operation op = Operations()[k];
      scanner_->InjectFault({Fault::kSilence, 0, -1});
      for (const char* which : {"first call", "next call"}) {
        int status = 0;
        const uint64_t spent = Spent([&] { return Bounded(op.call); }, &status);
        EXPECT_NE(status, 0) << which;
        EXPECT_LE(spent, kBoundMs) << which;
      }
    }
  }
}

// Without the bound, as the link and the ladder wait by themselves: on the
// pipes a single read waits 40 link time-outs, and a call that recovers
// waits for several.
TEST_F(WaitBound, WithoutTheBoundTheRetriesWaitLonger) {
  struct Case {
    const char* name;
    size_t operation;  // in Operations()
    uint64_t atLeastMs;
  };
  const Case cases[] = {
      {"parameter read: one pipe read", 1, 40 * kTimeoutMs},
      {"open channel: the identity asked twice", 0, 2 * 40 * kTimeoutMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOn(Transport::kPipes);
    scanner_->InjectFault({Fault::kSilence, 0, -1});
    int status = 0;
    const uint64_t spent = Spent(Operations()[c.operation].call, &status);
    EXPECT_EQ(status, VANTY_ERR_TRANSFER_THREAD);
    EXPECT_GE(spent, c.atLeastMs);
    EXPECT_GT(spent, kBoundMs);
  }
}

// A call whose scanner keeps answering is not cut at the bound: a code
// transfer of many chunks over a slow bridge runs past it and completes.
// And once a silent scanner answers again, the next call works.
TEST_F(WaitBound, ACallThatIsAnsweredRunsOnAndTheNextCallAfterACutWorks) {
  OpenOn(Transport::kFtdi);
  ftdi_->SetPollCostMs(500);
  std::vector<uint8_t> code(60000);
  for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 7);
  constexpr int kKindCode = 1;  // in chunks of 512 bytes
  int moved = 0, status = 0;
  const uint64_t spent = Spent(
      [&] {
        return Bounded(
            [&] { return Call_CodeTransfer(*driver_, 2, kKindCode, 0, int(code.size()), code.data(), &moved); });
      },
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scanner_->Memory(kKindCode), code);
  EXPECT_GT(spent, kBoundMs) << "the transfer did not outlast the bound: it tests nothing";
  ftdi_->SetPollCostMs(1);

  scanner_->InjectFault({Fault::kSilence, 0, -1});
  EXPECT_NE(Bounded([this] { return Call_CaptureImage(*imaging_); }), 0);
  scanner_->ClearFaults();
  EXPECT_EQ(Bounded([this] { return driver_->OpenChannel(); }), 0);
  EXPECT_EQ(Bounded([this] { return Call_CaptureImage(*imaging_); }), 0);
}

}  // namespace
}  // namespace tg::legacy
