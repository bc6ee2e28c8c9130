// The authenticator end to end as an application drives it: this program
// links libqorvi.so only, whose acquisition library loads the driver wired
// to the simulated scanner; the authenticator's grabs run in the grab
// dialog, so the test needs a display (it runs under xvfb-run) and skips
// without one. The scanner shows impressions of synthetic fingers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sim_scanner.h"

namespace {

struct SimControls {
  decltype(&::SimScanner_Reset) reset = nullptr;
  decltype(&::SimScanner_SetFinger) setFinger = nullptr;
  decltype(&::SimScanner_SetGeneratedImage) setGeneratedImage = nullptr;
};

const SimControls& Sim() {
  static const SimControls controls = [] {
    SimControls c;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Qorvi_Init), &info) || !info.dli_fname) return c;
    const std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
    void* driver = dlopen((folder + "/libvantydll_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!driver) return c;
    c.reset = reinterpret_cast<decltype(c.reset)>(dlsym(driver, "SimScanner_Reset"));
    c.setFinger = reinterpret_cast<decltype(c.setFinger)>(dlsym(driver, "SimScanner_SetFinger"));
    c.setGeneratedImage =
        reinterpret_cast<decltype(c.setGeneratedImage)>(dlsym(driver, "SimScanner_SetGeneratedImage"));
    return c;
  }();
  return controls;
}

TEST(AuthenticatorRoad, EnrolSaveReloadAndVerifyOnTheSimulatedScanner) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display, the grab dialog cannot be shown";
  const SimControls& sim = Sim();
  ASSERT_NE(sim.reset, nullptr) << "the simulated driver beside libqorvi.so";
  ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);

  const std::string secret = "door 7 code";
  ASSERT_EQ(sim.setGeneratedImage(7, 0), SIMSCANNER_OK);
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Authenticator_CreateUser(1, 3, "Door", secret.data(), int(secret.size())), QORVI_OK);

  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(0x40 + i);
  const auto path = std::filesystem::temp_directory_path() / ("tg_auth_road_" + std::to_string(getpid()) + ".adb");
  ASSERT_EQ(Qorvi_Authenticator_SaveToFile(key.data(), path.c_str()), QORVI_OK);
  ASSERT_EQ(Qorvi_Authenticator_DeleteAllUsers(), QORVI_OK);
  int count = 0;
  ASSERT_EQ(Qorvi_Authenticator_LoadFromFile(key.data(), path.c_str(), &count), QORVI_OK);
  EXPECT_EQ(count, 1);
  std::filesystem::remove(path);

  char out[64] = {};
  int length = 0;
  ASSERT_EQ(sim.setGeneratedImage(7, 1), SIMSCANNER_OK);
  ASSERT_EQ(Qorvi_Authenticator_IdentityVerification(1, 3, out, int(sizeof out), &length), QORVI_OK);
  EXPECT_EQ(std::string(out, size_t(length)), secret);
  ASSERT_EQ(sim.setGeneratedImage(8, 0), SIMSCANNER_OK);
  EXPECT_EQ(Qorvi_Authenticator_IdentityVerification(1, 3, out, int(sizeof out), &length), QORVI_TEMPLATE_INVALID);
  Qorvi_End();
}

}  // namespace
