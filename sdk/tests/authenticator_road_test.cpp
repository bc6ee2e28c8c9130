// The authenticator end to end as an application drives it: this program
// links libqorvi.so only, whose acquisition library loads the driver wired
// to the simulated scanner; the authenticator's grabs run in the grab
// dialog, so the test needs a display (it runs on Xvfb) and skips
// without one (fails under CI). The scanner shows impressions of synthetic fingers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "tg/ui/testing/screen_test.hpp"

namespace {

using SimControls = tg::sim::SimScannerControls;

const SimControls& Sim() {
  static const SimControls controls = tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

TEST(AuthenticatorRoad, EnrolSaveReloadAndVerifyOnTheSimulatedScanner) {
  TG_SKIP_WITHOUT_DISPLAY();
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
