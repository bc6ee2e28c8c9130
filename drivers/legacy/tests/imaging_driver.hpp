// The driver as the library assembles it (the parameter calls and the image
// calls attached), over a transport of the test's choosing, on the fake
// clock.
#pragma once

#include <memory>

#include "driver_on_simulator.hpp"
#include "interface/imaging_calls.hpp"
#include "interface/param_calls.hpp"

namespace tg::legacy::testing {

class ImagingDriverTest : public DriverOnSimulatorTest {
 protected:
  void TearDown() override {
    imaging_.reset();
    DriverOnSimulatorTest::TearDown();
  }

  // A driver of a new process over the environment's transport: its
  // session started with the link time-out given and its channel open.
  void StartImagingDriver(LinkEnvironment env, int linkTimeoutMs) {
    imaging_.reset();
    Stop();
    env.clock = &clock_;
    session_ = std::make_unique<Session>(env);
    driver_ = std::make_unique<LegacyDriver>(*session_);
    Params_Attach(*driver_, params_);
    imaging_ = std::make_unique<ImagingCalls>(*driver_, params_);
    driver_->SetImageSettingHooks(ImagingCalls_Hooks([this]() -> ImagingCalls& { return *imaging_; }));
    ASSERT_EQ(driver_->Init(), 0);
    ASSERT_EQ(driver_->HostConfigEx(-1, linkTimeoutMs, -1), 0);
    ASSERT_EQ(driver_->OpenChannel(), 0);
  }

  ParamState params_;
  std::unique_ptr<ImagingCalls> imaging_;
};

}  // namespace tg::legacy::testing
