// What the driver makes of a scanner that fails and comes back, on the fake
// clock, each call made as the exports make it: a background-capable
// scanner behind the kernel driver's pipes that goes silent during a
// capture is met anew by each later capture, and once it answers again the
// next capture takes its background and succeeds, with no close and open
// between; and a request that fails inside the scanner (memory it could not
// have) fails that call's transfer, and the next call works.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "allocation_counter.hpp"
#include "imaging_driver.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"
#include "tg/sim/legacy/fake_pipes.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::Fault;

constexpr int kSensorWidth = 64, kSensorHeight = 80;
constexpr int kLinkTimeoutMs = 5000;
// A call's waits end once it has run kCallWaitBoundMs; one link time-out
// and the call's short fixed pauses may follow.
constexpr uint64_t kCallBoundMs = kCallWaitBoundMs + kLinkTimeoutMs + 1000;

class LegacyRecovery : public testing::ImagingDriverTest {
 protected:
  // A family-3 scanner (background-capable) with its background stored,
  // as interface class 0 shows it.
  void PlugIn() {
    sim::legacy::LegacyProfile profile = testing::ScannerOfSize(3, kSensorWidth, kSensorHeight, 1);
    profile.byteOrder = 1;
    scanners_.push_back(std::make_unique<sim::legacy::LegacyScanner>(profile));
    scanner_ = scanners_.front().get();
    scanner_->StoreBackground();
    pipes_ = std::make_unique<sim::legacy::FakePipes>(clock_);
    pipes_->AddInterface(0, scanner_);
  }

  // A driver of a new process, its channel open on the scanner. The open
  // leaves the background to the first capture, which takes it from the
  // scanner's store.
  void OpenDriver() {
    LinkEnvironment env;
    env.registry = pipes_.get();
    StartImagingDriver(env, kLinkTimeoutMs);
  }

  // A call as an export makes it; *spentMs the fake time it took.
  template <typename F>
  int Call(F call, uint64_t* spentMs = nullptr) {
    const uint64_t before = clock_.NowMs();
    int status;
    {
      const DriverCall scope(*session_);
      status = call();
    }
    if (spentMs) *spentMs = clock_.NowMs() - before;
    return status;
  }

  int Capture() {
    return Call([this] { return Call_CaptureImage(*imaging_); });
  }

  int Transfer(std::vector<uint8_t>& frame) {
    frame.assign(size_t(kSensorWidth) * kSensorHeight, 0);
    const uint8_t nonce[16] = {5};
    return Call([&] { return Call_TransferImage(*imaging_, nonce, frame.data(), VANTY_IMAGE_FULL); });
  }

  std::unique_ptr<sim::legacy::FakePipes> pipes_;
};

TEST_F(LegacyRecovery, AScannerSilentDuringACaptureIsMetAnewAndOnceItAnswersTheNextCaptureSucceeds) {
  PlugIn();
  // What a process whose scanner always answered gets.
  OpenDriver();
  std::vector<uint8_t> answered, recovered;
  ASSERT_EQ(Capture(), 0);
  ASSERT_EQ(Transfer(answered), 0);

  // Another process: the scanner goes silent as the first capture asks for
  // its background.
  OpenDriver();
  scanner_->InjectFault({Fault::kSilence, 0, -1});
  uint64_t spent = 0;
  EXPECT_NE(Call([this] { return Call_CaptureImage(*imaging_); }, &spent), 0);
  EXPECT_LE(spent, kCallBoundMs);
  // Still silent: the next capture asks the scanner again, and is bounded.
  const size_t asked = scanner_->Requests().size();
  EXPECT_NE(Call([this] { return Call_CaptureImage(*imaging_); }, &spent), 0);
  EXPECT_LE(spent, kCallBoundMs);
  EXPECT_GT(scanner_->Requests().size(), asked) << "the capture did not meet the scanner";

  // It answers again: the next capture takes the background and succeeds,
  // with no close and open between, and its frame is the one the other
  // process got.
  scanner_->ClearFaults();
  EXPECT_EQ(Capture(), 0);
  ASSERT_EQ(Transfer(recovered), 0);
  int on = 0;
  EXPECT_EQ(Call([&] { return Call_GetBackgroundCompensation(*imaging_, &on); }), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(recovered, answered);
}

// A request that fails inside the scanner, here the first one of a call
// made on the caller's thread (the scanner runs on the caller's thread
// behind the fake pipes, and its first allocation fails): the call fails
// with the failed transfer, without waiting, and the next call works.
TEST_F(LegacyRecovery, ARequestThatFailsInsideTheScannerIsAFailedTransferAndTheNextCallWorks) {
  PlugIn();
  OpenDriver();
  std::vector<uint8_t> command(8, 0x33), answer(8);
  auto pkcs11 = [&] {
    uint32_t length = uint32_t(answer.size());
    std::fill(answer.begin(), answer.end(), 0);
    return Call([&] {
      return Call_Application(*driver_, opcode::kPkcs11, 1, uint32_t(command.size()), command.data(), &length,
                              answer.data(), 0);
    });
  };
  bool failed = false;
  const uint64_t before = clock_.NowMs();
  const int status = tg::testing::FirstAllocationFails(pkcs11, &failed);
  const uint64_t spent = clock_.NowMs() - before;
  ASSERT_TRUE(failed);
  EXPECT_EQ(status, VANTY_ERR_TRANSFER);
  EXPECT_LT(spent, uint64_t(kLinkTimeoutMs)) << "the driver waited for a reply that was never coming";
  EXPECT_EQ(pkcs11(), 0);
  EXPECT_EQ(answer, command);
}

}  // namespace
}  // namespace tg::legacy
