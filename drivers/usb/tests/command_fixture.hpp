// A ZELKUSB_* session with one open simulated scanner, and a temporary
// settings file that holds the scanner's test proof mask.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sim_fixture.hpp"
#include "tg/platform/settings.hpp"
#include "tg/sim/sim_scanner_device.hpp"
#include "tg/usb/challenge_proof.hpp"
#include "tg/usb/command_ids.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb::testing {

// Points TESSARIGON_SETTINGS at a file of these lines while it lives.
class TempSettings {
 public:
  explicit TempSettings(const std::string& lines) {
    char path[] = "/tmp/usb2_settings_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    path_ = path;
    Write(lines);
    const char* old = std::getenv(platform::kSettingsPathVariable);
    if (old) previous_ = old;
    hadPrevious_ = old != nullptr;
    setenv(platform::kSettingsPathVariable, path_.c_str(), 1);
  }
  ~TempSettings() {
    if (hadPrevious_)
      setenv(platform::kSettingsPathVariable, previous_.c_str(), 1);
    else
      unsetenv(platform::kSettingsPathVariable);
    std::remove(path_.c_str());
  }
  void Write(const std::string& lines) { std::ofstream(path_) << lines; }

 private:
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

inline std::string MaskLine(const std::string& hex) { return std::string(kProofMaskSettingKey) + " = " + hex + "\n"; }

class CommandTest : public SimSessionTest {
 protected:
  void SetUp() override {
    SimSessionTest::SetUp();
    link_ = Open();
    ASSERT_NE(link_, nullptr);
  }
  // Closing sends standby, which also forgets the image format set by a test.
  void TearDown() override {
    if (link_) ZELKUSB_CloseDevice(link_);
    SimSessionTest::TearDown();
  }

  sim::SimScannerDevice& Device() { return Scanner().Device(); }

  // Command types the scanner received since `from` (a command count).
  std::vector<uint16_t> TypesSince(size_t from) {
    std::vector<uint16_t> types;
    const auto log = Scanner().CommandLog();
    const size_t total = Scanner().CommandCount();
    for (size_t i = from; i < total; ++i) types.push_back(log[log.size() - (total - i)].type);
    return types;
  }

  TempSettings settings_{MaskLine(sim::kSimTestProofMaskHex)};
  UsbLink* link_ = nullptr;
};

}  // namespace tg::usb::testing
