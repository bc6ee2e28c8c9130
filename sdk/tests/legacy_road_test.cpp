// The legacy scanner through the SDK, as an application reaches it: this
// program links libqorvi.so only; its run path names the simulated build's
// folder, where the USB driver (wired to the simulated bus) has the legacy
// driver beside it. The legacy scanner is the simulator program serving a
// socket folder of its own, named to the legacy driver by the machine
// settings. It shows as a scanner of family 6 with a 296 x 360 sensor of
// element type 1, a model whose optics the legacy driver knows, so the image
// comes corrected to 500 ppi. The current scanner is unplugged while the legacy one is used:
// the two kinds are reached one after the other.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "legacy_scanner_program.hpp"
#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"

namespace {

namespace fs = std::filesystem;
using SimControls = tg::sim::SimScannerControls;

constexpr int kPresenceThreshold = 20;
// Only a capture that hangs reaches these (see capture_road_test.cpp).
constexpr float kTimeoutSeconds = 60.0f, kStableSeconds = 0.3f;

const SimControls& Sim() {
  static const SimControls controls = tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

// The simulated legacy scanner program on a temporary socket folder, and
// machine settings that name the folder and a system folder holding the
// FTDI library's name (which makes the USB driver take the legacy driver
// from its own folder).
struct LegacyScannerProcess {
  fs::path root;
  tg::sim::legacy::testing::LegacyScannerProgram program;

  LegacyScannerProcess() {
    char pattern[] = "/tmp/tg_legacy_road_XXXXXX";
    root = ::mkdtemp(pattern);
    fs::create_directories(root / "devices");
    fs::create_directories(root / "system");
    std::ofstream(root / "system" / "libftdi1.so.2") << "";
    std::ifstream simSettings(SIM_SETTINGS_FILE);
    std::ofstream settings(root / "settings.conf");
    settings << simSettings.rdbuf() << "\nSystemLibraryFolder = " << (root / "system").string()
             << "\nLegacyDeviceFolder = " << (root / "devices").string() << "\n";
  }
  ~LegacyScannerProcess() {
    program.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Starts the program; true once it names its interface.
  bool Start() {
    return program.Start(LEGACY_SCANNER_SIM,
                         {"--folder", (root / "devices").string(), "--family", "6", "--element-type", "1", "--width",
                          "296", "--height", "360", "--finger-at-capture", "4"});
  }
};

struct LegacyRoad : ::testing::Test {
  const SimControls& sim = Sim();
  LegacyScannerProcess scanner;

  void SetUp() override {
    ASSERT_NE(sim.reset, nullptr) << "the simulated driver beside libqorvi.so: " << sim.path;
    ASSERT_NE(sim.setLegacyScanners, nullptr) << sim.path;
    ASSERT_NE(sim.path.find("/sim/lib/"), std::string::npos) << sim.path;
    ASSERT_TRUE(fs::exists(fs::path(sim.path).parent_path() / "libvanty_legacy_64.so"));
    ASSERT_TRUE(scanner.Start()) << scanner.program.FirstLine();
    ASSERT_EQ(::setenv("TESSARIGON_SETTINGS", (scanner.root / "settings.conf").c_str(), 1), 0);
    ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
  }
  void TearDown() override {
    Qorvi_End();
    ::unsetenv("TESSARIGON_SETTINGS");
  }
};

// The uniform image of an empty or dead capture has one grey level.
int GreyLevels(const std::vector<uint8_t>& image) {
  std::vector<bool> seen(256);
  for (uint8_t v : image) seen[v] = true;
  return int(std::count(seen.begin(), seen.end(), true));
}

TEST_F(LegacyRoad, TheLegacyScannerIsListedOpenedAndCapturedThenTheCurrentOneAgain) {
  ASSERT_EQ(sim.setPlugged(0), SIMSCANNER_OK);
  ASSERT_EQ(sim.setLegacyScanners(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);

  int count = 0;
  ASSERT_EQ(Qorvi_Dev_Enumerate(&count), QORVI_OK);
  ASSERT_EQ(count, 1);
  QorviDeviceInfo info;
  ASSERT_EQ(Qorvi_Dev_GetNext(&info), QORVI_OK);
  EXPECT_GE(info.scannerId, 900) << "an enumerated slot of the legacy driver";
  ASSERT_EQ(Qorvi_Dev_SetActive(info.scannerId), QORVI_OK);

  std::vector<uint8_t> image(QORVI_MAX_IMAGE_BYTES);
  int width = 0, height = 0;
  float quality = 0.0f;
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomaticFast(image.data(), &width, &height, &quality, kPresenceThreshold,
                                                kTimeoutSeconds, kStableSeconds),
            QORVI_OK);
  EXPECT_EQ(width, info.width);
  EXPECT_EQ(height, info.height);
  image.resize(size_t(width) * size_t(height));
  EXPECT_GT(GreyLevels(image), 16) << "a print, not a uniform image";

  // The current scanner back on the bus is the one served again.
  ASSERT_EQ(sim.setPlugged(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Dev_Enumerate(&count), QORVI_OK);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(Qorvi_Dev_GetNext(&info), QORVI_OK);
  EXPECT_EQ(info.scannerId, 0);
  EXPECT_STREQ(info.model, "Palvo");
  ASSERT_EQ(Qorvi_Dev_SetActive(0), QORVI_OK);
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Fing_MuteAcquireAutomatic(&quality, kPresenceThreshold, kTimeoutSeconds, kStableSeconds), QORVI_OK);
}

}  // namespace
