// The legacy driver over FTDI bridges of the fake bridge library with
// simulated scanners behind them, on a fake clock, with its settings and
// records in a temporary folder. The driver tests of every call group derive
// their fixture from it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "interface/legacy_driver.hpp"
#include "legacy_rig.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/sim/legacy/fake_ftdi.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::legacy::testing {

// The same with a 64 x 80 sensor (second image 32 x 40).
inline sim::legacy::LegacyProfile SmallScanner(int family = 6) { return ScannerOfSize(family, 64, 80); }

class DriverOnSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = folder_.Path() + "/settings.conf";
    std::ofstream(settings_) << "";
    setenv("TESSARIGON_SETTINGS", settings_.c_str(), 1);
    platform::DataFolder_Override(folder_.Path() + "/data");
  }
  void TearDown() override {
    Stop();
    platform::DataFolder_Override("");
    unsetenv("TESSARIGON_SETTINGS");
  }

  // Plugs the scanners in behind bridges FT0000, FT0001, ... in place of any
  // before and starts a driver; scanner_ is the first.
  void Start(const std::vector<sim::legacy::LegacyProfile>& profiles) {
    Stop();
    ftdi_ = std::make_unique<sim::legacy::FakeFtdi>(clock_);
    scanners_.clear();
    for (size_t i = 0; i < profiles.size(); ++i) {
      scanners_.push_back(std::make_unique<sim::legacy::LegacyScanner>(profiles[i]));
      ftdi_->AddDevice(scanners_.back().get(), "FT000" + std::to_string(i));
    }
    scanner_ = scanners_.empty() ? nullptr : scanners_.front().get();
    Restart();
  }

  // A new driver process: the scanners and the record files stay.
  void Restart() {
    Stop();
    LinkEnvironment env;
    env.ftdi = ftdi_.get();
    env.clock = &clock_;
    session_ = std::make_unique<Session>(env);
    driver_ = std::make_unique<LegacyDriver>(*session_);
  }

  void Stop() {
    driver_.reset();
    session_.reset();
  }

  // The session started and the first scanner's channel open.
  void Open() {
    ASSERT_EQ(driver_->Init(), 0);
    ASSERT_EQ(driver_->OpenChannel(), 0);
  }

  TempFolder folder_;
  std::string settings_;
  platform::FakeClock clock_{1000};
  std::vector<std::unique_ptr<sim::legacy::LegacyScanner>> scanners_;
  sim::legacy::LegacyScanner* scanner_ = nullptr;
  std::unique_ptr<sim::legacy::FakeFtdi> ftdi_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LegacyDriver> driver_;
};

}  // namespace tg::legacy::testing
