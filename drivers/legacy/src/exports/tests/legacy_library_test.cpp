// The production library as a host loads it, against the simulated legacy
// scanner serving the kernel driver's pipes from a socket folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "cipher/driver_keys.hpp"
#include "library_host.hpp"
#include "link/link.hpp"
#include "records/record_store.hpp"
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

  sim::legacy::LegacyProfile profile = testing::ClassZeroScanner(6, 64, 80);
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
  EXPECT_TRUE(scanner.Security().Negotiated());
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

  sim::legacy::LegacyScanner scanner(testing::ClassZeroScanner(8, 64, 80));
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
  // As a host does before it exits: the session's worker thread stops.
  VANTY_FUNCTION(library, VANTY_End)();
}

// Caller values out of range come back as statuses, and nothing is done
// with them (the asan build runs this with undefined behaviour fatal):
// levels, ids and port codes at the ends of int, driver numbers no transport
// has, a negative length, lengths no frame can carry, a second close.
TEST(LegacyLibrary, BadCallerValuesGetStatuses) {
  const HostFolders host;
  sim::legacy::LegacyScanner scanner(testing::ClassZeroScanner(6, 64, 80));
  sim::legacy::SocketFolderScanner endpoint(scanner, host.devices, Link_ClassName(0), "dev0");

  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto init = VANTY_FUNCTION(library, VANTY_Init);
  const auto open = VANTY_FUNCTION(library, VANTY_OpenChannel);
  const auto setContrast = VANTY_FUNCTION(library, VANTY_SetContrastLevel);
  const auto getContrast = VANTY_FUNCTION(library, VANTY_GetContrastLevel);
  const auto nextDevice = VANTY_FUNCTION(library, VANTY_GetNextDevice);
  const auto activeScanner = VANTY_FUNCTION(library, VANTY_SetActiveScanner);
  const auto hostConfig = VANTY_FUNCTION(library, VANTY_HostConfig);
  const auto hostConfigEx = VANTY_FUNCTION(library, VANTY_HostConfigEx);
  const auto setBlobEx = VANTY_FUNCTION(library, VANTY_SetBlobEx);
  const auto getBlob = VANTY_FUNCTION(library, VANTY_GetBlob);
  const auto random = VANTY_FUNCTION(library, VANTY_RandomString);
  const auto pkcs11 = VANTY_FUNCTION(library, VANTY_PKCS11);
  const auto pwdBank = VANTY_FUNCTION(library, VANTY_PWDBank);
  const auto cardReader = VANTY_FUNCTION(library, VANTY_CardReader);
  const auto mob = VANTY_FUNCTION(library, VANTY_MOB);
  const auto upgrade = VANTY_FUNCTION(library, VANTY_UpgradePlomtFirmware);
  const auto close = VANTY_FUNCTION(library, VANTY_CloseChannel);
  const auto hostConfigData = VANTY_FUNCTION(library, VANTY_GetHostConfigData);
  ASSERT_EQ(init(), 0);
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(setContrast(1), 0);
  VantyHostConfig before{};
  ASSERT_EQ(hostConfigData(&before), 0);

  uint8_t data[16] = {}, out[16] = {};
  const uint8_t nonce[16] = {};
  // An application call with n data bytes and room for outLength.
  using App = int (*)(uint16_t, uint32_t, const uint8_t*, uint32_t*, uint8_t*, int);
  auto app = [&](App call, uint32_t n, uint32_t outLength) { return call(1, n, data, &outLength, out, 0); };
  auto next = [&](int id) {
    VantyDeviceRecord record{};
    record.deviceId = id;
    return nextDevice(&record);
  };
  struct Case {
    const char* call;
    std::function<int()> run;
    int status;
  };
  const Case cases[] = {
      {"SetContrastLevel(3)", [&] { return setContrast(3); }, 108},
      {"SetContrastLevel(-3)", [&] { return setContrast(-3); }, 108},
      {"SetContrastLevel(1000)", [&] { return setContrast(1000); }, 108},
      {"SetContrastLevel(INT_MAX)", [&] { return setContrast(INT_MAX); }, 108},
      {"SetContrastLevel(INT_MIN)", [&] { return setContrast(INT_MIN); }, 108},
      {"GetNextDevice(id INT_MIN)", [&] { return next(INT_MIN); }, 0},  // the first scanner follows
      {"GetNextDevice(id INT_MAX)", [&] { return next(INT_MAX); }, 118},
      {"SetActiveScanner(INT_MIN)", [&] { return activeScanner(INT_MIN); }, 118},
      {"SetActiveScanner(INT_MAX)", [&] { return activeScanner(INT_MAX); }, 118},
      {"HostConfig(INT_MIN, 1000)", [&] { return hostConfig(INT_MIN, 1000); }, 108},
      {"HostConfig(INT_MAX, 1000)", [&] { return hostConfig(INT_MAX, 1000); }, 108},
      {"HostConfigEx(65536, 1000, 1)", [&] { return hostConfigEx(65536, 1000, 1); }, 108},
      {"HostConfigEx(10, 1000, 6)", [&] { return hostConfigEx(10, 1000, 6); }, 108},
      {"HostConfigEx(10, 1000, INT_MIN)", [&] { return hostConfigEx(10, 1000, INT_MIN); }, 108},
      {"HostConfig(0, -1)", [&] { return hostConfig(0, -1); }, 108},
      {"HostConfig(15, INT_MIN)", [&] { return hostConfig(15, INT_MIN); }, 108},
      {"HostConfigEx(-1, -500, -1)", [&] { return hostConfigEx(-1, -500, -1); }, 108},
      {"SetBlobEx(0, 6)", [&] { return setBlobEx(0, 6); }, 108},
      {"SetBlobEx(0, -1)", [&] { return setBlobEx(0, -1); }, 108},
      {"SetBlobEx(-1, INT_MAX)", [&] { return setBlobEx(-1, INT_MAX); }, 108},
      {"RandomString(buffer, -1)", [&] { return random(data, -1); }, 108},
      {"RandomString(buffer, INT_MIN)", [&] { return random(data, INT_MIN); }, 108},
      {"PKCS11 of 0xFFFFFFFF bytes", [&] { return app(pkcs11, 0xFFFFFFFF, 16); }, 108},
      {"PKCS11 of 2^32 - 9 bytes", [&] { return app(pkcs11, 0xFFFFFFF7, 16); }, 108},
      {"PKCS11 into 0xFFFFFFFF bytes", [&] { return app(pkcs11, 16, 0xFFFFFFFF); }, 108},
      {"PWDBank of 0xFFFFFFFF bytes", [&] { return app(pwdBank, 0xFFFFFFFF, 16); }, 108},
      {"CardReader of 0xFFFFFFFF bytes", [&] { return app(cardReader, 0xFFFFFFFF, 16); }, 108},
      {"MOB of 0xFFFFFFFF bytes",
       [&] {
         uint32_t outLength = 16;
         return mob(3, 0xFFFFFFFF, data, &outLength, out, nonce);
       },
       108},
      {"UpgradePlomtFirmware of 0xFFFFFFFF bytes", [&] { return upgrade(0xFFFFFFFF, data, 2); }, 108},
      {"CloseChannel", [&] { return close(); }, 0},
      {"CloseChannel again", [&] { return close(); }, 103},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.status) << c.call;
  // Nothing refused changed the selection, the link time-out or the level.
  uint32_t slot = 99;
  getBlob(&slot);
  EXPECT_EQ(slot, 0u);
  VantyHostConfig after{};
  ASSERT_EQ(hostConfigData(&after), 0);
  EXPECT_EQ(after.timeoutMs, before.timeoutMs);
  EXPECT_EQ(after.portCode, before.portCode);
  int level = 0;
  ASSERT_EQ(getContrast(&level), 0);
  EXPECT_EQ(level, 1);
  // As a host does before it exits: the session's worker thread stops.
  VANTY_FUNCTION(library, VANTY_End)();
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
