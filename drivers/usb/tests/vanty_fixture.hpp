// The VANTY_* interface on a simulated bus with one current scanner, a fake
// clock and a settings file with the scanner's test proof mask. Every test
// starts from a fresh interface state and a started session.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "command_fixture.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/vanty_state.hpp"
#include "vanty.h"

namespace tg::usb::testing {

// An image-settings request (command 12) as the scanner received it.
struct SettingSent {
  uint16_t flags = 0;
  uint32_t time = 0;
  uint8_t format = 0;
  uint8_t quality = 0;
  bool operator==(const SettingSent&) const = default;
};

inline SettingSent Quality(uint8_t q) { return {kSettingQuality, 0, 0, q}; }
inline SettingSent Format(uint8_t f) { return {kSettingFormat, 0, f, 0}; }
inline SettingSent Time(uint32_t t) { return {kSettingIntegrationTime, t, 0, 0}; }
inline SettingSent Clean() { return {kSettingClean, 0, 0, 0}; }

class VantyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(Vanty_Lock());
      Vanty() = VantyState{};
    }
    device_ = &backend_.AddScanner();
    Session_SetBackend(&backend_);
    Session_SetClock(&clock_);
    ASSERT_EQ(VANTY_Init(), VANTY_OK);
  }
  void TearDown() override {
    VANTY_End();
    Session_SetBackend(nullptr);
    Session_SetClock(nullptr);
    EXPECT_TRUE(Scanner().Violations().empty()) << Scanner().Violations().front();
  }

  sim::SimUsbScanner& Scanner() { return *device_->Scanner(); }
  sim::SimScannerDevice& Device() { return Scanner().Device(); }
  void Open() { ASSERT_EQ(VANTY_OpenChannel(), VANTY_OK); }

  size_t Mark() const { return device_->Scanner()->CommandCount(); }

  std::vector<sim::SimCommandRecord> Since(size_t from) const {
    const auto log = device_->Scanner()->CommandLog();
    const size_t total = device_->Scanner()->CommandCount();
    std::vector<sim::SimCommandRecord> out;
    for (size_t i = from; i < total; ++i) out.push_back(log[log.size() - (total - i)]);
    return out;
  }
  std::vector<uint16_t> TypesSince(size_t from) const {
    std::vector<uint16_t> types;
    for (const auto& c : Since(from)) types.push_back(c.type);
    return types;
  }
  size_t CountSince(size_t from, uint16_t type) const {
    const auto t = TypesSince(from);
    return size_t(std::count(t.begin(), t.end(), type));
  }
  std::vector<SettingSent> SettingsSince(size_t from) const {
    std::vector<SettingSent> out;
    for (const auto& c : Since(from)) {
      if (c.type != kCmdSetImageSettings || c.payload.size() < kImageSettingsSize) continue;
      const uint8_t* p = c.payload.data();
      out.push_back({GetU16le(p), GetU32le(p + 2), p[6], p[7]});
    }
    return out;
  }
  // Acquisition-control requests since from, by their flags (without the proof flag).
  std::vector<uint32_t> AcquisitionsSince(size_t from) const {
    std::vector<uint32_t> out;
    for (const auto& c : Since(from))
      if (c.type == kCmdAcquisitionControl && c.payload.size() >= 4) out.push_back(GetU32le(c.payload.data()) & ~2u);
    return out;
  }

  TempSettings settings_{MaskLine(sim::kSimTestProofMaskHex)};
  sim::SimUsbBackend backend_;
  sim::SimUsbDevice* device_ = nullptr;
  platform::FakeClock clock_;
};

// A 500 x 500 image whose corners show the simulated scanner's markers:
// c0 darkest at the top left ... c3 brightest at the bottom right.
inline ::testing::AssertionResult MarkersInCorners(const std::vector<uint8_t>& image, int side) {
  const int e = side - 2;
  auto at = [&](int x, int y) { return int(image[size_t(y) * size_t(side) + size_t(x)]); };
  const int m[4] = {at(1, 1), at(e, 1), at(1, e), at(e, e)};
  if (m[0] + 40 < m[1] && m[1] + 40 < m[2] && m[2] + 40 < m[3]) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "corner levels " << m[0] << ", " << m[1] << ", " << m[2] << ", " << m[3];
}

}  // namespace tg::usb::testing
