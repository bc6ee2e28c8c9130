// The production library as a host loads it, against the simulated legacy
// scanner serving the kernel driver's pipes from a socket folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "library_host.hpp"
#include "link/link.hpp"
#include "tg/legacy/driver_keys.hpp"
#include "tg/legacy/record_store.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "tg/sim/legacy/scanner_endpoints.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

using testing::HostFolders;
using testing::Resolve;

TEST(LegacyLibrary, AHostOpensNegotiatesVerifiesAndStoresTheRecord) {
  const HostFolders host;
  const std::string &devices = host.devices, &xdg = host.xdg;

  sim::legacy::LegacyProfile profile;
  profile.byteOrder = 1;  // as the interface class says
  profile.variant = 1;
  profile.family = 6;
  profile.width = 64;
  profile.height = 80;
  std::memset(profile.serial, 0, sizeof profile.serial);
  std::memcpy(profile.serial, "LIB-0042", 8);
  sim::legacy::LegacyScanner scanner(profile);
  sim::legacy::SocketFolderScanner endpoint(scanner, devices, Link_ClassName(0), "dev0");

  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = Resolve<int (*)()>(library, "VANTY_Init");
  auto open = Resolve<int (*)()>(library, "VANTY_OpenChannel");
  auto serialRequest = Resolve<int (*)(uint8_t*)>(library, "VANTY_SerialNumberRequest");
  auto hostConfig = Resolve<int (*)(VantyHostConfig*)>(library, "VANTY_GetHostConfigData");
  auto close = Resolve<int (*)()>(library, "VANTY_CloseChannel");
  auto end = Resolve<int (*)()>(library, "VANTY_End");

  ASSERT_EQ(init(), 0);
  ASSERT_EQ(open(), 0);
  EXPECT_TRUE(scanner.security().negotiated());
  uint8_t serial[16] = {};
  EXPECT_EQ(serialRequest(serial), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(serial), "LIB-0042");
  VantyHostConfig config{};
  ASSERT_EQ(hostConfig(&config), 0);
  EXPECT_EQ(config.negotiated, 1);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(end(), 0);

  const std::string record = xdg + "/tessarigon/900_VANTY_BLOB";
  struct stat st {};
  ASSERT_EQ(stat(record.c_str(), &st), 0) << record;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((xdg + "/tessarigon").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  platform::DataFolder_Override(xdg + "/tessarigon");
  RecordStore store;
  store.SetKey(DriverKey_Default());
  store.SetName("900_VANTY_BLOB");
  ASSERT_EQ(store.Load(), 0);
  DeviceConfig stored;
  ASSERT_EQ(store.Decode(stored), 0);
  EXPECT_EQ(stored.negotiated, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored.identity.serial.data()), "LIB-0042");
  platform::DataFolder_Override("");
  // The library stays loaded: its session lives until the process ends.
}

// The library's channel open runs the image steps: a family-8 scanner gets
// compensation on, white level 255 and contrast 0 without any other call.
// Like the test above it needs a process of its own (CTest runs each test
// alone): the library's session and device list are the process's.
TEST(LegacyLibrary, TheChannelOpenSetsUpTheImageSettings) {
  const HostFolders host;

  sim::legacy::LegacyProfile profile;
  profile.byteOrder = 1;
  profile.variant = 1;
  profile.family = 8;
  profile.width = 64;
  profile.height = 80;
  profile.secondWidth = 32;
  profile.secondHeight = 40;
  sim::legacy::LegacyScanner scanner(profile);
  sim::legacy::SocketFolderScanner endpoint(scanner, host.devices, Link_ClassName(0), "dev0");

  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = Resolve<int (*)()>(library, "VANTY_Init");
  auto open = Resolve<int (*)()>(library, "VANTY_OpenChannel");
  auto compensation = Resolve<int (*)(int*)>(library, "VANTY_GetBackgroundCompensation");
  auto white = Resolve<int (*)(uint8_t*)>(library, "VANTY_GetBackgroundCompensationWhite");
  auto contrast = Resolve<int (*)(int*)>(library, "VANTY_GetContrastLevel");
  auto setContrast = Resolve<int (*)(int)>(library, "VANTY_SetContrastLevel");
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(setContrast(2), 0);
  ASSERT_EQ(open(), 0);
  int on = 0, level = 9;
  uint8_t w = 0;
  ASSERT_EQ(compensation(&on), 0);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(white(&w), 0);
  EXPECT_EQ(w, 255);
  ASSERT_EQ(contrast(&level), 0);
  EXPECT_EQ(level, 0);
}

// Every name of the legacy driver's interface, by group.
const char* const kInterface[] = {
    // Session, configuration, keys, versions and the error text.
    "VANTY_Init", "VANTY_End", "VANTY_OpenChannel", "VANTY_CloseChannel", "VANTY_CloseStandbyChannel", "VANTY_SetBlob",
    "VANTY_SetBlobEx", "VANTY_GetBlob", "VANTY_HostConfig", "VANTY_HostConfigEx", "VANTY_GetHostConfigData",
    "VANTY_GetDriverNum", "VANTY_EncryptionNegoziation", "VANTY_SharedSecret", "VANTY_SerialNumberRequest",
    "VANTY_GetScannerInfo", "VANTY_Version", "VANTY_SensorVersion", "VANTY_SensorVersionPlomt", "VANTY_GetLastError",
    "VANTY_GetLastErrorString", "VANTY_SetIP", "VANTY_RandomString", "VANTY_EnableParallelism",
    // The device list.
    "VANTY_EnumerateAll", "VANTY_GetFirstDevice", "VANTY_GetNextDevice", "VANTY_SetActiveScanner",
    // Capture, transfer, rolled capture and the background.
    "VANTY_CaptureImage", "VANTY_TransferImage", "VANTY_GrabAndTransferImage", "VANTY_TransferImageNormal",
    "VANTY_GetLastImageNormal", "VANTY_FingerPresence", "VANTY_ContrastImage", "VANTY_CaptureImageArray",
    "VANTY_TransferImageArray", "VANTY_StartCaptureImageRolled", "VANTY_StopCaptureImageRolled",
    "VANTY_TransferImageRolled", "VANTY_SetBackgroundCompensation", "VANTY_SetCleanImage", "VANTY_CheckExposure",
    "VANTY_ExposureSetup",
    // Scanner parameters and image settings.
    "VANTY_SensorConfiguration", "VANTY_SensorConfigurationVB", "VANTY_SensingElementConfiguration",
    "VANTY_SensingElementArrayConfiguration", "VANTY_SensorReset", "VANTY_GetSensingElementType",
    "ForceSensingElementType", "VANTY_GetOutputDPI", "VANTY_SetOutputDPI", "VANTY_SetContrastLevel",
    "VANTY_GetContrastLevel", "VANTY_SetBackgroundCompensationWhite", "VANTY_GetBackgroundCompensationWhite",
    "VANTY_GetBackgroundCompensation", "VANTY_SetExposureTarget", "VANTY_GetExposureTarget",
    // Firmware, code transfer and applications.
    "VANTY_CodeTransfer", "VANTY_ExecuteFrom", "VANTY_PatchFirmware", "VANTY_PatchPlomtFirmware",
    "VANTY_UpgradePlomtFirmware", "VANTY_GetPlomtConfigStore", "VANTY_ResetPlomtConfigStore",
    "VANTY_WritePlomtSetupData", "VANTY_SendRs232", "VANTY_MOB", "VANTY_PKCS11", "VANTY_PWDBank", "VANTY_CardReader",
    "VANTY_MOB_EncryptedInput", "VANTY_MOB_EncryptedOutput", "VANTY_SC", "VANTY_SC_EncryptedInput",
    "VANTY_SC_EncryptedOutput", "VANTY_SetDLTestCase"};

// The library exports exactly the interface: a missing name and an extra one
// are both named.
TEST(LegacyLibrary, ExportsExactlyTheLegacyInterface) {
  FILE* nm = popen("nm -D --defined-only " TG_LEGACY_LIBRARY, "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    if (kind == "T" || kind == "W") exported.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  const std::set<std::string> interface(std::begin(kInterface), std::end(kInterface));
  EXPECT_EQ(interface.size(), std::size(kInterface)) << "a name listed twice";
  for (const std::string& name : interface) EXPECT_TRUE(exported.count(name)) << "missing: " << name;
  for (const std::string& name : exported) EXPECT_TRUE(interface.count(name)) << "extra: " << name;
}

}  // namespace
}  // namespace tg::legacy
