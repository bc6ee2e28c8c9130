// The simulated build of libvantydll_64.so as its callers use it: loaded by
// its bare name at run time (never linked; this test's run path holds the
// simulated build's folder), driven through its exports, and the simulated
// scanner controlled through the SimScanner_* functions beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim_scanner.h"
#include "tg/platform/module_loader.hpp"
#include "tg/platform/usb_topology.hpp"
#include "tg/usb/usb_identity.hpp"
#include "vanty.h"
#include "zelkusb.h"

namespace {

// clang-format off
#define SIM_DRIVER_FUNCTIONS(X) \
  X(VANTY_Init)                 \
  X(VANTY_End)                  \
  X(VANTY_EnumerateAll)         \
  X(VANTY_GetFirstDevice)       \
  X(VANTY_OpenChannel)          \
  X(VANTY_CloseChannel)         \
  X(VANTY_GetScannerInfo)       \
  X(VANTY_RandomString)         \
  X(VANTY_CaptureImage)         \
  X(VANTY_TransferImageNormal)  \
  X(VANTY_GetLastImageNormal)   \
  X(VANTY_GetHostConfigData)    \
  X(VANTY_SerialNumberRequest)  \
  X(ZELKUSB_OpenDevice)         \
  X(ZELKUSB_CloseDevice)        \
  X(SimScanner_Reset)           \
  X(SimScanner_SetFinger)       \
  X(SimScanner_SetPlugged)      \
  X(SimScanner_SetLegacyScanners) \
  X(SimScanner_GetCommand)
// clang-format on

struct Driver {
  // The argument names a member, so it takes no parentheses.
#define DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  SIM_DRIVER_FUNCTIONS(DECLARE)
#undef DECLARE
  std::string path;
  bool complete = false;
  bool settingsNamedBeforeLoad = false;
};

// Loaded once, as the acquisition library does, and never unloaded.
const Driver& Loaded() {
  static const Driver driver = [] {
    static const int anchor = 0;
    const char* named = std::getenv("TESSARIGON_SETTINGS");
    const bool settingsNamed = named && *named;
    tg::platform::Module module = tg::platform::Module::Open("libvantydll_64.so", &anchor);
    Driver d;
    d.settingsNamedBeforeLoad = settingsNamed;
    d.complete = module.Loaded();
#define RESOLVE(name)                                                 \
  d.name = reinterpret_cast<decltype(&::name)>(module.Symbol(#name)); \
  d.complete = d.complete && d.name;
    SIM_DRIVER_FUNCTIONS(RESOLVE)
#undef RESOLVE
    // The file the dynamic linker found for the bare name.
    d.path = tg::platform::Module_FolderOf(reinterpret_cast<const void*>(d.VANTY_Init));
    module.Release();
    return d;
  }();
  return driver;
}

// The simulated scanner's corner markers: c0 darkest at the top left ... c3
// brightest at the bottom right.
::testing::AssertionResult MarkersInCorners(const std::vector<uint8_t>& image, int side) {
  auto at = [&](int x, int y) { return int(image[size_t(y) * size_t(side) + size_t(x)]); };
  const int e = side - 2;
  const int m[4] = {at(1, 1), at(e, 1), at(1, e), at(e, e)};
  if (m[0] + 40 < m[1] && m[1] + 40 < m[2] && m[2] + 40 < m[3]) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "corner levels " << m[0] << ", " << m[1] << ", " << m[2] << ", " << m[3];
}

class SimDriverLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d.complete) << "libvantydll_64.so of the simulated build, loaded from " << d.path;
    ASSERT_EQ(d.SimScanner_Reset(), SIMSCANNER_OK);
    ASSERT_EQ(d.VANTY_Init(), VANTY_OK);
  }
  void TearDown() override { d.VANTY_End(); }

  const Driver& d = Loaded();
};

TEST_F(SimDriverLibrary, IsTheSimulatedBuildFoundByName) {
  EXPECT_NE(d.path.find("/sim/lib/"), std::string::npos) << d.path;
  // A process without settings of its own takes the simulated machine's.
  if (d.settingsNamedBeforeLoad) GTEST_SKIP() << "this process names its own settings file";
  const char* settings = std::getenv("TESSARIGON_SETTINGS");
  ASSERT_NE(settings, nullptr);
  EXPECT_NE(std::string(settings).find("sim/lib/../settings.conf"), std::string::npos) << settings;
}

TEST_F(SimDriverLibrary, CapturesCorrectedImagesAt500And1000Dpi) {
  ASSERT_EQ(d.SimScanner_SetFinger(1), SIMSCANNER_OK);
  int count = 0;
  ASSERT_EQ(d.VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 1);
  VantyDeviceRecord record;
  ASSERT_EQ(d.VANTY_GetFirstDevice(&record), VANTY_OK);
  const uint8_t* r = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(r[8], 5) << "driver number";
  EXPECT_EQ(r[10] | r[11] << 8, 500);
  EXPECT_EQ(r[14] | r[15] << 8, 500);
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 34), "Palvo");
  EXPECT_EQ(r[33], 0x00) << "first serial pair \"00\" in byte 15";
  EXPECT_EQ(r[32], 0xA1);
  EXPECT_EQ(r[26], 0x07) << "last serial pair in byte 8";
  EXPECT_EQ(r[56], 12) << "model code";
  EXPECT_EQ(r[58] | r[59] << 8, 32) << "version word";

  ASSERT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
  VantyScannerInfo info;
  ASSERT_EQ(d.VANTY_GetScannerInfo(&info), VANTY_OK);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(&info);
  EXPECT_EQ(s[0], 3) << "protocol variant";
  EXPECT_EQ(s[1], 12) << "model code";
  EXPECT_EQ(s[4], 'B');
  EXPECT_EQ(s[8], 'T');
  EXPECT_EQ(s[22] | s[23] << 8, 1920) << "S3 at 22";
  EXPECT_EQ(s[24] | s[25] << 8, 1600) << "S2 at 24";

  uint8_t challenge[VANTY_CHALLENGE_SIZE];
  ASSERT_EQ(d.VANTY_RandomString(challenge, VANTY_CHALLENGE_SIZE), VANTY_OK);
  ASSERT_EQ(d.VANTY_CaptureImage(), VANTY_OK);
  std::vector<uint8_t> image(500 * 500);
  int width = 0, height = 0;
  ASSERT_EQ(d.VANTY_TransferImageNormal(challenge, image.data(), &width, &height, VANTY_IMAGE_FULL), VANTY_OK);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 500);
  EXPECT_TRUE(MarkersInCorners(image, 500));
  std::vector<uint8_t> big(1000 * 1000);
  ASSERT_EQ(d.VANTY_GetLastImageNormal(big.data(), &width, &height, 1000), VANTY_OK);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 1000);
  EXPECT_TRUE(MarkersInCorners(big, 1000));
  EXPECT_EQ(d.VANTY_CloseChannel(), VANTY_OK);
  int type = 0;
  ASSERT_EQ(d.SimScanner_GetCommand(-1, &type, nullptr), SIMSCANNER_OK);
  EXPECT_EQ(type, 15) << "the close put the scanner in standby";
}

// The simulated scanner's model needs the host-link check at every
// acquisition start: an enciphered link and a verified serial, which comes
// from the CE label that every scanner leaves production with.
TEST_F(SimDriverLibrary, PassesTheHostLinkCheckOfALabelledScanner) {
  ASSERT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
  uint8_t config[20];
  std::memset(config, 0, sizeof config);
  ASSERT_EQ(d.VANTY_GetHostConfigData(reinterpret_cast<VantyHostConfig*>(config)), VANTY_OK);
  EXPECT_EQ(config[4] | config[5] << 8 | config[6] << 16 | config[7] << 24, 1) << "encryption negotiated";
  uint8_t serial[16];
  ASSERT_EQ(d.VANTY_SerialNumberRequest(serial), VANTY_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(serial), "C3D4E5F607") << "the serial characters 6-15";
  EXPECT_EQ(d.VANTY_CloseChannel(), VANTY_OK);
  VantyDeviceRecord record;
  ASSERT_EQ(d.VANTY_GetFirstDevice(&record), VANTY_OK);
  EXPECT_STREQ(record.serialText, "C3D4E5F607") << "the label as the record's serial text";
}

TEST_F(SimDriverLibrary, NoScannerAndScannerInUseGive118) {
  UsbLink* other = nullptr;
  ASSERT_EQ(d.ZELKUSB_OpenDevice(&other, nullptr), ZELKUSB_OK);
  EXPECT_EQ(d.VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << "another session holds the scanner";
  ASSERT_EQ(d.ZELKUSB_CloseDevice(other), ZELKUSB_OK);
  ASSERT_EQ(d.SimScanner_SetPlugged(0), SIMSCANNER_OK);
  EXPECT_EQ(d.VANTY_OpenChannel(), VANTY_ERR_NO_SCANNER) << "no scanner";
  int count = -1;
  EXPECT_EQ(d.VANTY_EnumerateAll(&count), VANTY_OK);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(d.SimScanner_SetPlugged(1), SIMSCANNER_OK);
  EXPECT_EQ(d.VANTY_OpenChannel(), VANTY_OK);
}

// The bus as the process's USB tree: the system's tree reader, pointed at
// it by the library when it was loaded, sees the scanner on port 1 while it
// is plugged and the legacy scanners shown beside it.
TEST_F(SimDriverLibrary, ServesItsBusAsTheUsbTree) {
  const std::string root = tg::platform::UsbDevicesRoot();
  ASSERT_NE(root, tg::platform::kSysfsUsbDevices);
  struct Port {
    int number, status, vendor, product;
    std::string description;
    bool operator==(const Port&) const = default;
  };
  const auto ports = [] {
    std::vector<Port> shown;
    tg::platform::SysfsUsbTopology tree;
    for (const auto& hc : tree.Controllers())
      for (const auto& p : hc.ports) shown.push_back({p.number, p.status, p.vendorId, p.productId, p.description});
    return shown;
  };
  const Port scanner{1, tg::platform::kUsbPortConnected, tg::usb::ScannerVendorId, tg::usb::kCurrentScannerProductId,
                     std::string(tg::usb::kScannerManufacturer) + " " + tg::usb::kScannerProduct};
  const Port legacy{2, tg::platform::kUsbPortConnected, tg::usb::ScannerVendorId, 0x0600, ""};
  EXPECT_EQ(ports(), std::vector<Port>{scanner});
  ASSERT_EQ(d.SimScanner_SetLegacyScanners(1), SIMSCANNER_OK);
  ASSERT_EQ(d.SimScanner_SetPlugged(0), SIMSCANNER_OK);
  EXPECT_EQ(ports(), (std::vector<Port>{{1, tg::platform::kUsbPortEmpty, 0, 0, ""}, legacy}));
  ASSERT_EQ(d.SimScanner_SetLegacyScanners(0), SIMSCANNER_OK);
  ASSERT_EQ(d.SimScanner_SetPlugged(1), SIMSCANNER_OK);
  EXPECT_EQ(ports(), (std::vector<Port>{scanner, {2, tg::platform::kUsbPortEmpty, 0, 0, ""}}));
}

}  // namespace
