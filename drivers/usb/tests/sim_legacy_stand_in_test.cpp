// Both kinds of scanner through the one VANTY_* interface of the simulated
// build: libvantydll_64.so of sim/lib, loaded by path as its callers do,
// serves the simulated current scanner itself and, once that is gone and
// legacy scanners show on the bus, hands everything to the fake legacy
// driver. The fake is found as the system folder's stand-in for the legacy
// driver (libvantydll_64.so there, no FTDI library), which the machine
// settings name.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_legacy/fake_legacy.h"
#include "fake_legacy/fake_legacy_control.hpp"
#include "sim_scanner.h"
#include "vanty.h"

namespace {

using tg::usb::testing::FakeControl;
using tg::usb::testing::TempFolder;

// clang-format off
#define DRIVER_FUNCTIONS(X)     \
  X(VANTY_Init)                 \
  X(VANTY_End)                  \
  X(VANTY_EnumerateAll)         \
  X(VANTY_GetFirstDevice)       \
  X(VANTY_GetNextDevice)        \
  X(VANTY_SetBlobEx)            \
  X(VANTY_OpenChannel)          \
  X(VANTY_CloseChannel)         \
  X(VANTY_CaptureImage)         \
  X(VANTY_TransferImageNormal)  \
  X(VANTY_GetDriverNum)         \
  X(SimScanner_SetPlugged)      \
  X(SimScanner_SetLegacyScanners)
// clang-format on

struct Driver {
  // The argument names a member, so it takes no parentheses.
#define DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  DRIVER_FUNCTIONS(DECLARE)
#undef DECLARE
};

std::string ReadFile(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

TEST(SimulatedBuild, CurrentAndLegacyScannersThroughOneInterface) {
  TempFolder system;
  ASSERT_FALSE(system.Path().empty());
  system.Link("libvantydll_64.so", FAKE_LEGACY_PATH);
  // The simulated machine's settings (the scanner's test proof mask) and the system folder.
  const std::string settings = system.File("settings.conf");
  std::ofstream(settings) << ReadFile(SIM_SETTINGS_PATH) << "SystemLibraryFolder = " << system.Path() << "\n";
  setenv("TESSARIGON_SETTINGS", settings.c_str(), 1);

  FakeControl fake;
  ASSERT_NE(fake.handle, nullptr) << dlerror();
  fake.Reset();
  void* handle = dlopen(SIM_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  Driver d;
#define RESOLVE(name)                                                 \
  d.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  ASSERT_NE(d.name, nullptr) << #name;
  DRIVER_FUNCTIONS(RESOLVE)
#undef RESOLVE

  ASSERT_EQ(d.VANTY_Init(), VANTY_OK);
  std::vector<uint8_t> image(500 * 500);
  int width = 0, height = 0, count = -1;
  VantyDeviceRecord record;

  // The current scanner, served by the driver itself.
  ASSERT_EQ(d.VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(d.VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(record.deviceId, 0);
  ASSERT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
  ASSERT_EQ(d.VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(d.VANTY_TransferImageNormal(nullptr, image.data(), &width, &height, 2), VANTY_OK);
  EXPECT_EQ(width, 500);
  ASSERT_EQ(d.VANTY_CloseChannel(), VANTY_OK);
  EXPECT_EQ(fake.Names(), std::vector<std::string>{}) << "the legacy driver is not needed";

  // The current scanner unplugged, two legacy scanners on the bus.
  ASSERT_EQ(d.SimScanner_SetPlugged(0), 0);
  ASSERT_EQ(d.SimScanner_SetLegacyScanners(2), 0);
  ASSERT_EQ(d.VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(d.VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_EQ(record.deviceId, 900);
  EXPECT_STREQ(record.modelName, "Legacy A");
  ASSERT_EQ(d.VANTY_GetNextDevice(&record), VANTY_OK);
  EXPECT_EQ(record.deviceId, 901);
  fake.Reset();
  ASSERT_EQ(d.VANTY_SetBlobEx(1, 5), VANTY_OK);
  ASSERT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
  ASSERT_EQ(d.VANTY_CaptureImage(), VANTY_OK);
  const uint8_t challenge[16] = {};
  ASSERT_EQ(d.VANTY_TransferImageNormal(challenge, image.data(), &width, &height, 1), VANTY_OK);
  int driverNumber = 0;
  ASSERT_EQ(d.VANTY_GetDriverNum(&driverNumber), VANTY_OK);
  EXPECT_EQ(driverNumber, 5);
  ASSERT_EQ(d.VANTY_CloseChannel(), VANTY_OK);
  EXPECT_EQ(fake.Names(), (std::vector<std::string>{"VANTY_End", "VANTY_SetBlobEx", "VANTY_Init", "VANTY_OpenChannel",
                                                    "VANTY_CaptureImage", "VANTY_TransferImageNormal",
                                                    "VANTY_GetDriverNum", "VANTY_CloseStandbyChannel"}));
  EXPECT_EQ(fake.Calls().at(1), "VANTY_SetBlobEx(1,5)") << "the selection handed on";

  // The current scanner back: the driver serves it again.
  ASSERT_EQ(d.SimScanner_SetPlugged(1), 0);
  fake.Reset();
  ASSERT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
  ASSERT_EQ(d.VANTY_CaptureImage(), VANTY_OK);
  ASSERT_EQ(d.VANTY_TransferImageNormal(nullptr, image.data(), &width, &height, 2), VANTY_OK);
  ASSERT_EQ(d.VANTY_CloseChannel(), VANTY_OK);
  EXPECT_EQ(fake.Names(), std::vector<std::string>{});
  ASSERT_EQ(d.SimScanner_SetLegacyScanners(0), 0);
  EXPECT_EQ(d.VANTY_End(), VANTY_OK);
}

}  // namespace
