// The driver's recovery against the simulated scanner behind an FTDI bridge
// on a fake clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "legacy_rig.hpp"
#include "tg/legacy/firmware_calls.hpp"
#include "tg/legacy/param_calls.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/sim/legacy/fake_ftdi.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy {
namespace {

using sim::legacy::FakeFtdi;
using sim::legacy::Fault;
using sim::legacy::LegacyProfile;
using sim::legacy::LegacyScanner;

// The driver with one simulated scanner behind an FTDI bridge on a fake
// clock, records in a temporary folder.
class FaultRun : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = folder_.path() + "/settings.conf";
    std::ofstream(settings_) << "";
    setenv("TESSARIGON_SETTINGS", settings_.c_str(), 1);
    platform::DataFolder_Override(folder_.path() + "/data");
    LegacyProfile p;
    p.family = 6;
    p.variant = 4;
    p.width = 64;
    p.height = 80;
    p.secondWidth = 32;
    p.secondHeight = 40;
    scanner_ = std::make_unique<LegacyScanner>(p);
    ftdi_ = std::make_unique<FakeFtdi>(clock_);
    ftdi_->addDevice(scanner_.get(), "FT0000");
    LinkEnvironment env;
    env.ftdi = ftdi_.get();
    env.clock = &clock_;
    session_ = std::make_unique<Session>(env);
    driver_ = std::make_unique<LegacyDriver>(*session_);
    Params_Attach(*driver_, params_);
  }
  void TearDown() override {
    driver_.reset();
    session_.reset();
    platform::DataFolder_Override("");
    unsetenv("TESSARIGON_SETTINGS");
  }

  testing::TempFolder folder_;
  std::string settings_;
  platform::FakeClock clock_{1000};
  std::unique_ptr<LegacyScanner> scanner_;
  std::unique_ptr<FakeFtdi> ftdi_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LegacyDriver> driver_;
  ParamState params_;
};

// The recovery ladder and a reconnection write their scanner parameters
// through the driver's parameter calls: a full session restart that brings
// the channel back ends with parameter 50 at 128 and succeeds, and a
// reconnection on the FTDI bridge puts parameter 63 at 2.
TEST_F(FaultRun, RecoveryWritesItsParameters) {
  ASSERT_EQ(driver_->Init(), 0);
  ASSERT_EQ(driver_->OpenChannel(), 0);
  // The bridge refuses the ladder's first reopen, so it restarts the session.
  ftdi_->failNext("open", 1);
  EXPECT_EQ(session_->Channel_Recover(), 0);
  EXPECT_EQ(scanner_->parameter(50), 128);
  EXPECT_TRUE(driver_->channelOpen());

  scanner_->setParameter(63, 0);
  session_->Channel_Reconnected();
  EXPECT_EQ(scanner_->parameter(63), 2);
  EXPECT_EQ(session_->reconnectCount(), 1);
}

}  // namespace
}  // namespace tg::legacy
