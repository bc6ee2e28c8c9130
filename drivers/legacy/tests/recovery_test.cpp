// What the driver makes of a scanner that fails and comes back, on the fake
// clock, each call made as the exports make it: a request that fails inside
// the scanner (memory it could not have) fails that call's transfer, and
// the next call works.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "allocation_counter.hpp"
#include "driver_on_simulator.hpp"
#include "interface/firmware_calls.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"
#include "tg/sim/legacy/fake_pipes.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

constexpr int kSensorWidth = 64, kSensorHeight = 80;
constexpr int kLinkTimeoutMs = 5000;

class LegacyRecovery : public testing::DriverOnSimulatorTest {
 protected:
  void TearDown() override {
    imaging_.reset();
    DriverOnSimulatorTest::TearDown();
  }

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
    imaging_.reset();
    Stop();
    LinkEnvironment env;
    env.clock = &clock_;
    env.registry = pipes_.get();
    session_ = std::make_unique<Session>(env);
    driver_ = std::make_unique<LegacyDriver>(*session_);
    Params_Attach(*driver_, params_);
    imaging_ = std::make_unique<ImagingCalls>(*driver_, params_);
    driver_->SetImageSettingHooks(ImagingCalls_Hooks([this]() -> ImagingCalls& { return *imaging_; }));
    ASSERT_EQ(driver_->Init(), 0);
    ASSERT_EQ(driver_->HostConfigEx(-1, kLinkTimeoutMs, -1), 0);
    ASSERT_EQ(driver_->OpenChannel(), 0);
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

  ParamState params_;
  std::unique_ptr<ImagingCalls> imaging_;
  std::unique_ptr<sim::legacy::FakePipes> pipes_;
};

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
