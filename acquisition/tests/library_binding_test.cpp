// libqorviscan.so as an application loads it: the driver is found beside
// the library, the exports reach it (the scanner list, a callback grab into
// a work context of the SDK's layout), and a folder without a driver or with
// an incomplete one gives the binding's statuses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qorviscan.h"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace {

namespace fs = std::filesystem;

using SetConfig = int (*)(uint8_t*, uint8_t*, uint8_t*, uint8_t*);
using SetColours = int (*)(const uint8_t*);
using LastWrite = int (*)(int);

// A folder holding a copy of the library and, optionally, a driver as
// libvantydll_64.so. Each copy is its own instance with its own state.
struct Installed {
  // A per-test folder under the build tree, named by the test, so different tests do not share
  // files.
  fs::path folder;
  void* library = nullptr;

  explicit Installed(const char* name, const char* driver) {
    folder = fs::path(TG_BINARY_DIR) / "acquisition" / "binding_test" / name;
    // The folder is emptied first because copy_file fails when the target exists, and a driver
    // left by an earlier run would otherwise still be found.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(QORVISCAN_LIBRARY, folder / "libqorviscan.so");
    // Without a driver argument the folder holds the library alone.
    if (driver) fs::copy_file(driver, folder / "libvantydll_64.so");
    // RTLD_NOW resolves every symbol at load time. On failure library stays null, which each test
    // checks with dlerror.
    library = dlopen((folder / "libqorviscan.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~Installed() {
    // Closes only a library that was opened.
    if (library) dlclose(library);
  }
  template <typename F>
  F Get(const char* name) const {
    // A missing export yields a null pointer.
    return reinterpret_cast<F>(dlsym(library, name));
  }
};

TEST(LibraryBinding, FindsTheDriverBesideItself) {
  Installed installed("complete", FAKE_DRIVER_LIBRARY);
  ASSERT_NE(installed.library, nullptr) << dlerror();
  // Both exports take preview mode, light, switch2 and switch3, each as a byte pointer that may be
  // null.
  const auto setConfig = installed.Get<SetConfig>("QORVISCAN_SetVANTYConfig");
  const auto getConfig = installed.Get<SetConfig>("QORVISCAN_GetVANTYConfig");
  ASSERT_NE(setConfig, nullptr);
  uint8_t light = QORVISCAN_SWITCH_ON, switch2 = QORVISCAN_SWITCH_OFF, switch3 = QORVISCAN_SWITCH_ON;
  // On, off, on sets the light bit 0x80 and the switch3 bit 0x01, which gives 0x81.
  ASSERT_EQ(setConfig(nullptr, &light, &switch2, &switch3), QORVISCAN_OK);
  // RTLD_NOLOAD returns a handle only for an object already in the process, so a non-null answer
  // proves the library loaded the copy in its own folder.
  void* driver = dlopen((installed.folder / "libvantydll_64.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(driver, nullptr) << "the driver beside the library was not the one loaded";
  const auto lastWrite = reinterpret_cast<LastWrite>(dlsym(driver, "FAKE_VANTY_LastWrite"));
  // Queried with 50, the fake driver must report the switch word just written.
  EXPECT_EQ(lastWrite(50), 0x81);
  uint8_t mode = 0;
  light = 0;
  ASSERT_EQ(getConfig(&mode, &light, nullptr, nullptr), QORVISCAN_OK);
  EXPECT_EQ(mode, QORVISCAN_PREVIEW_FULL);
  EXPECT_EQ(light, QORVISCAN_SWITCH_ON);
  // Red on the right thumb and green on the left little finger give the words 0x2000 and 0x9000,
  // and the right word is written last.
  const uint8_t colours[QORVISCAN_LED_FINGERS] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 3};
  ASSERT_EQ(installed.Get<SetColours>("QORVISCAN_SetFingerprintLedColor")(colours), QORVISCAN_OK);
  EXPECT_EQ(lastWrite(90), 0x9000);
  // Balances the reference that the NOLOAD open took.
  dlclose(driver);
}

TEST(LibraryBinding, TheScannerListEndsAfterTheScannerWithIdZero) {
  Installed installed("list", FAKE_DRIVER_LIBRARY);
  ASSERT_NE(installed.library, nullptr) << dlerror();
  // id starts at 5 so that a call that left it unwritten would fail the check against 0.
  int count = 0, id = 5;
  ASSERT_EQ(installed.Get<int (*)(int*)>("QORVISCAN_EnumerateScanners")(&count), QORVISCAN_OK);
  EXPECT_EQ(count, 1);
  const auto next = installed.Get<int (*)(QorviscanDeviceInfo*)>("QORVISCAN_GetNextScanner");
  QorviscanDeviceInfo info;
  // Filling with 0xEE makes any field the call leaves unset differ from 0.
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(next(&info), QORVISCAN_OK);
  EXPECT_EQ(info.scannerId, 0);
  // The list holds one scanner, so the next call after it answers the end-of-list status.
  EXPECT_EQ(next(&info), QORVISCAN_ROLL_OR_LIST_END);
  ASSERT_EQ(installed.Get<int (*)(int*)>("QORVISCAN_GetActiveScanner")(&id), QORVISCAN_OK);
  EXPECT_EQ(id, 0);
}

using SetDpi = int (*)(int);
// The callback takes no user pointer, so what it needs and what it sees pass through these
// globals. gInsideStatus stays -1 if the callback never runs.
SetDpi gSetDpi = nullptr;
int gInsideStatus = -1;
int gFrames = 0;

// Tries a device call from inside the grab, then captures.
int CallBackIn(int, int, uint8_t*, uint16_t, uint16_t) {
  // A device call made while the grab is running, which the test expects to be refused.
  gInsideStatus = gSetDpi(500);
  // The first frame returns 0 to go on, and the second asks for the capture.
  return ++gFrames == 2 ? QORVISCAN_CALLBACK_CAPTURE : 0;
}

TEST(LibraryBinding, ACallbackGrabIntoTheCallersContext) {
  Installed installed("grab", FAKE_DRIVER_LIBRARY);
  ASSERT_NE(installed.library, nullptr) << dlerror();
  using Grab =
      int (*)(QorviscanWorkContext*, int, uint16_t, const QorviscanAnalysisParams*, float*, float, float, GrabCallback);
  gSetDpi = installed.Get<SetDpi>("QORVISCAN_SetAcquisitionDPI");
  std::vector<uint8_t> image(QORVISCAN_MAX_IMAGE_BYTES);
  auto context = std::make_unique<tg::analysis::FingerWorkContext>();
  // The image buffer has the largest size the SDK allows and is handed to the context. Allocation
  // answers 1 on success.
  ASSERT_EQ(tg::analysis::WorkContext_Allocate(*context, image.data()), 1);
  tg::analysis::AnalysisParams params{};
  tg::analysis::Params_LoadDefaults(params);
  float quality = -1.0f;
  // The context and parameters are cast to the SDK's types, whose layout they share.
  const int status = installed.Get<Grab>("QORVISCAN_GrabFingerprintCallBack")(
      reinterpret_cast<QorviscanWorkContext*>(context.get()), QORVISCAN_MODE_SUPERVISED, 20,
      reinterpret_cast<const QorviscanAnalysisParams*>(&params), &quality, 0.5f, 5.0f, CallBackIn);
  EXPECT_EQ(status, QORVISCAN_OK);
  EXPECT_EQ(gInsideStatus, QORVISCAN_INVALID_ARGUMENT) << "a call from inside the grab";
  // The grab fills the caller's context: width 500, with the valid and from-acquisition flags set.
  EXPECT_EQ(context->width, 500);
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_EQ(context->fromAcquisition, 1u);
  EXPECT_EQ(gSetDpi(500), QORVISCAN_OK) << "after the grab";
  // Mode 4 runs the grab dialog, which needs a display: without one it
  // cannot start.
  unsetenv("DISPLAY");
  using DialogGrab = int (*)(QorviscanWorkContext*, void*, int, int, int, uint16_t, const QorviscanAnalysisParams*,
                             float*, float, float);
  EXPECT_EQ(installed.Get<DialogGrab>("QORVISCAN_GrabFingerprint")(
                reinterpret_cast<QorviscanWorkContext*>(context.get()), nullptr, -1, -1, QORVISCAN_MODE_AUTOMATIC, 20,
                reinterpret_cast<const QorviscanAnalysisParams*>(&params), &quality, 0.5f, 5.0f),
            QORVISCAN_START_FAILED);
  // The failed dialog grab marks the image invalid, although the earlier grab had left it valid.
  EXPECT_EQ(context->imageValid, 0u);
  tg::analysis::WorkContext_Free(*context);
}

// The driver keeps process-wide state of its own: it outlives the library
// that loaded it.
TEST(LibraryBinding, TheDriverStaysLoadedWhenTheLibraryGoes) {
  // Declared outside the block so the path outlives the Installed copy, whose destructor closes
  // the library.
  fs::path driverPath;
  {
    Installed installed("unload", FAKE_DRIVER_LIBRARY);
    ASSERT_NE(installed.library, nullptr) << dlerror();
    uint8_t light = QORVISCAN_SWITCH_ON;
    ASSERT_EQ(installed.Get<SetConfig>("QORVISCAN_SetVANTYConfig")(nullptr, &light, nullptr, nullptr), QORVISCAN_OK);
    driverPath = installed.folder / "libvantydll_64.so";
  }
  // Checked after the library is closed: NOLOAD still finds the driver in the process.
  void* driver = dlopen(driverPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(driver, nullptr);
  // Drops the reference that the NOLOAD open took.
  if (driver) dlclose(driver);
}

TEST(LibraryBinding, AnIncompleteDriverGivesItsGroupsStatus) {
  Installed installed("incomplete", FAKE_DRIVER_WITHOUT_SET_ACTIVE_SCANNER);
  ASSERT_NE(installed.library, nullptr) << dlerror();
  uint8_t light = QORVISCAN_SWITCH_ON;
  // A driver without the set-active-scanner export loads, but the first device call answers
  // QORVISCAN_CHANNEL_FAILED.
  EXPECT_EQ(installed.Get<SetConfig>("QORVISCAN_SetVANTYConfig")(nullptr, &light, nullptr, nullptr),
            QORVISCAN_CHANNEL_FAILED);
}

TEST(LibraryBinding, NoDriverGives10) {
  Installed installed("alone", nullptr);
  ASSERT_NE(installed.library, nullptr) << dlerror();
  uint8_t light = QORVISCAN_SWITCH_ON;
  // With no driver beside the library, reading the configuration fails with the same status as
  // setting it.
  EXPECT_EQ(installed.Get<SetConfig>("QORVISCAN_SetVANTYConfig")(nullptr, &light, nullptr, nullptr),
            QORVISCAN_DRIVER_UNAVAILABLE);
  EXPECT_EQ(installed.Get<SetConfig>("QORVISCAN_GetVANTYConfig")(nullptr, &light, nullptr, nullptr),
            QORVISCAN_DRIVER_UNAVAILABLE);
}

}  // namespace
