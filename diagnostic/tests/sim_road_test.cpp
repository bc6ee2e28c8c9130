// The diagnostic program on the simulated scanner: the headless report of
// the program itself, and the Fingerprint button's capture through the SDK
// and image tools of the simulated build, saved as JPEG 2000.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_sdk.hpp"
#include "jp2_test_support.hpp"
#include "report_sections.hpp"
#include "sim_scanner.h"
#include "tg/diagnostic/diagnostic_tool.hpp"
#include "tg/diagnostic/headless_view.hpp"
#include "tg/diagnostic/sdk_linked.hpp"
#include "tg/diagnostic/system_probes.hpp"

namespace tg::diagnostic {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct SimRoad : ::testing::Test {
  fs::path folder = fs::temp_directory_path() / ("tg_diag_road_" + std::to_string(::getpid()));
  SimRoad() { fs::create_directories(folder); }
  ~SimRoad() override { fs::remove_all(folder); }
};

// The program as a support script runs it, with the simulated build's
// libraries in front of its own.
TEST_F(SimRoad, HeadlessReportIsComplete) {
  const std::string report = (folder / "out.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("LD_LIBRARY_PATH", SIM_LIB_DIR, 1);
    const std::string option = "--report=" + report;
    if (!freopen((folder / "stdout.txt").c_str(), "w", stdout)) _exit(126);
    execl(DIAGNOSTIC_TOOL, DIAGNOSTIC_TOOL, "--headless", option.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << Read(folder / "stdout.txt");
  const std::string text = Read(report);
  // Every section, in order, the LED test declined (nobody watches).
  EXPECT_EQ(testing::FirstMissingSection(text, testing::SimReportSections("User aborted FG LED test")), "") << text;
  EXPECT_EQ(text.find("Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("Wrong Params"), std::string::npos) << "the simulated scanner is calibrated\n" << text;
  const std::string out = Read(folder / "stdout.txt");
  EXPECT_NE(out.find("Report written to " + report + "\n"), std::string::npos) << out;
}

// The Fingerprint button without a window: a generated finger on the
// simulated platen, the image saved with the JPEG 2000 filter.
TEST_F(SimRoad, FingerprintSavedAsJpeg2000) {
  void* driver = dlopen("libvantydll_64.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(driver, nullptr);
  const auto setImage =
      reinterpret_cast<decltype(&SimScanner_SetGeneratedImage)>(dlsym(driver, "SimScanner_SetGeneratedImage"));
  const auto setFinger = reinterpret_cast<decltype(&SimScanner_SetFinger)>(dlsym(driver, "SimScanner_SetFinger"));
  ASSERT_TRUE(setImage && setFinger);
  ASSERT_EQ(setImage(3, 1), 0);
  ASSERT_EQ(setFinger(1), 0);

  platform::FakeClock clock;
  LinkedSdk sdk(false);
  LinuxSystemProbes probes;
  testing::FakeUsb usb;
  HeadlessView view;
  const std::string path = (folder / "finger.jp2").string();
  view.saves.push_back({true, path, 4});
  DiagnosticTool tool(view, DiagPorts{LinkedVantyApi(), sdk, probes, usb, clock});
  tool.OnFingerprint();
  setFinger(0);
  dlclose(driver);

  ASSERT_FALSE(view.messages.empty());
  EXPECT_EQ(view.messages.back().caption, "Fingerprint Image saved") << tool.LastFingerprintLog();
  EXPECT_NE(tool.LastFingerprintLog().find("/100\n"), std::string::npos) << tool.LastFingerprintLog();
  ASSERT_TRUE(fs::exists(path));
  EXPECT_LE(fs::file_size(path), 30'820u);
  const std::string file = Read(path);
  const imagetools::test::Jp2Decoded jp2 = imagetools::test::DecodeJp2({file.begin(), file.end()});
  ASSERT_TRUE(jp2.ok);
  EXPECT_EQ(jp2.components, 1);
  EXPECT_GT(jp2.image.width, 500);
  EXPECT_GT(jp2.image.height, 500);
}

}  // namespace
}  // namespace tg::diagnostic
