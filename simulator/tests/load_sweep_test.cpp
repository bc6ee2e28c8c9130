// Each deliverable of the simulated build (sim/lib/) loaded by a host while
// memory runs out: in a process that has loaded none of them, the load
// (dlopen, with the libraries it brings and whatever runs as they load) and
// the library's first call fail each of their allocations in turn. A load
// that fails is a failed dlopen, never an exception or an abort; the first
// call answers a failure or what it answers with nothing failing; and the
// next call, which loads the library again when the first load failed,
// answers as after a clean load.
//
// The first calls are those a host makes first: the acquisition library's
// loads the driver in turn (a driver whose load failed is loaded again by
// the next call), the driver's starts its session on the simulated bus.
//
// The outside toolkit the dialogs are built with (FLTK) makes objects with
// new while it loads, and an exception thrown there leaves the dynamic
// loader; it is the toolkit's own, as the README says: the process has it
// loaded before the sweep, as a host that shows any window of its own has.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "QorviImageTools.h"
#include "allocation_sweep.hpp"
#include "qorvi.h"
#include "qorviscan.h"
#include "vanty.h"
#include "zelkusb.h"

namespace {

using tg::testing::SweepCall;
using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

// The status of a load that failed (no library is ours to answer it).
constexpr int kNotLoaded = -1000;

// The library's path in the simulated build, made without allocating.
struct LibraryPath {
  char text[1024];
  explicit LibraryPath(const char* file) { std::snprintf(text, sizeof text, "%s/%s", SIM_LIB_DIR, file); }
};

// The library loaded by its path; null when the load failed.
void* Load(const char* file, int flags = RTLD_NOW | RTLD_LOCAL) { return dlopen(LibraryPath(file).text, flags); }

template <typename Fn>
Fn Find(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// A call of the loaded library: its status and a digest of what it wrote.
using LibraryCall = std::function<SweepOutcome(void* library)>;

struct Case {
  const char* name;
  const char* file;
  LibraryCall first;  // the host's first call
  LibraryCall next;   // the call after it
  std::vector<int> failures;
};

// Loads the library (again, when an earlier load failed) and makes the call.
SweepOutcome Loaded(const Case& c, const LibraryCall& call) {
  void* library = Load(c.file);
  if (!library) return {kNotLoaded, {}};
  return call(library);
}

SweepOutcome DriverInit(void* d) { return {Find<decltype(&VANTY_Init)>(d, "VANTY_Init")(), {}}; }

SweepOutcome DriverCount(void* d) {
  int count = -1;
  const int status = Find<decltype(&VANTY_EnumerateAll)>(d, "VANTY_EnumerateAll")(&count);
  return {status, SweepHash().Add(&count, sizeof count).Text()};
}

SweepOutcome ScannerCount(void* q) {
  int count = -1;
  const int status = Find<decltype(&QORVISCAN_EnumerateScanners)>(q, "QORVISCAN_EnumerateScanners")(&count);
  return {status, SweepHash().Add(&count, sizeof count).Text()};
}

SweepOutcome FirstScanner(void* q) {
  QorviscanDeviceInfo info{};
  const int status = Find<decltype(&QORVISCAN_GetNextScanner)>(q, "QORVISCAN_GetNextScanner")(&info);
  return {status, SweepHash().Add(&info, sizeof info).Text()};
}

SweepOutcome SdkVersion(void* s) {
  char sdk[QORVI_VERSION_TEXT_SIZE] = {}, scanner[QORVI_SCANNER_VERSION_SIZE] = {},
       dialog[QORVI_VERSION_TEXT_SIZE] = {};
  const int status = Find<decltype(&Qorvi_Version)>(s, "Qorvi_Version")(sdk, scanner, dialog);
  char all[sizeof sdk + sizeof scanner + sizeof dialog];
  std::memcpy(all, sdk, sizeof sdk);
  std::memcpy(all + sizeof sdk, scanner, sizeof scanner);
  std::memcpy(all + sizeof sdk + sizeof scanner, dialog, sizeof dialog);
  return {status, SweepHash().Add(all, sizeof all).Text()};
}

SweepOutcome SdkLanguage(void* s) {
  int language = -2;
  const int status = Find<decltype(&Qorvi_GetLanguage)>(s, "Qorvi_GetLanguage")(&language);
  return {status, SweepHash().Add(&language, sizeof language).Text()};
}

SweepOutcome NfiqVersion(void* t) {
  int version = -1, second = -1;
  const int status =
      Find<decltype(&Qorvi_ImageTool_NFIQ_GetVersion)>(t, "Qorvi_ImageTool_NFIQ_GetVersion")(&version, &second);
  const int both[2] = {version, second};
  return {status, SweepHash().Add(both, sizeof both).Text()};
}

SweepOutcome SubjectName(void* a) {
  return {Find<decltype(&Qorvi_Subject_SetName)>(a, "Qorvi_Subject_SetName")("Rossi", "Anna"), {}};
}

SweepOutcome SubjectAddress(void* a) {
  return {Find<decltype(&Qorvi_Subject_SetAddress)>(a, "Qorvi_Subject_SetAddress")("Via Roma 1"), {}};
}

const std::vector<Case>& Cases() {
  // What the drivers answer when memory runs out: the USB driver's own
  // status, the USB library's (mapped), a service thread that could not
  // start, a failure inside the driver; the legacy driver's low-level
  // failure.
  static const std::vector<int> kDriverFailures = {
      kNotLoaded,         ZELKUSB_ERR_NO_MEMORY, ZELKUSB_USB_NEGATIVE_BASE + 11, ZELKUSB_USB_NEGATIVE_BASE + 1,
      ZELKUSB_ERR_THREAD, VANTY_ERR_LOW_LEVEL_3, VANTY_ERR_UNSUPPORTED};
  static const std::vector<Case> cases = {
      {"UsbDriver", "libvantydll_64.so", DriverInit, DriverCount, kDriverFailures},
      {"LegacyDriver", "libvanty_legacy_64.so", DriverInit,
       [](void* d) {
         return SweepOutcome{Find<decltype(&VANTY_End)>(d, "VANTY_End")(), {}};
       },
       kDriverFailures},
      // The driver is loaded by the first device call, from the library's
      // own folder.
      {"AcquisitionLibrary",
       "libqorviscan.so",
       ScannerCount,
       FirstScanner,
       {kNotLoaded, QORVISCAN_DRIVER_UNAVAILABLE, QORVISCAN_DRIVER_INCOMPLETE, QORVISCAN_CHANNEL_FAILED,
        QORVISCAN_INVALID_ARGUMENT}},
      {"Sdk", "libqorvi.so", SdkVersion, SdkLanguage, {kNotLoaded, QORVI_VERSION_NO_MEMORY}},
      {"ImageTools", "libQorviImageTools.so", NfiqVersion, NfiqVersion, {kNotLoaded, QORVI_IT_FAILED}},
      {"Enrollment", "libQORVI_AFIS.so", SubjectName, SubjectAddress, {kNotLoaded, QORVI_NO_MEMORY}},
  };
  return cases;
}

class LoadSweep : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
#ifdef TG_FLTK_LIBRARY
    ASSERT_NE(dlopen(TG_FLTK_LIBRARY, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
#endif
  }
};

TEST_P(LoadSweep, EveryAllocationOfTheLoadAndTheFirstCallFailing) {
  const Case& c = Cases()[GetParam()];
  ASSERT_EQ(Load(c.file, RTLD_NOW | RTLD_NOLOAD), nullptr) << c.file << " must be loaded by the children only";
  tg::testing::Sweep({.name = std::string(c.name) + " loaded",
                      .call = [&c] { return Loaded(c, c.first); },
                      .next = [&c] { return Loaded(c, c.next); },
                      .failures = c.failures});
}

INSTANTIATE_TEST_SUITE_P(SimulatedBuild, LoadSweep, ::testing::Range(size_t(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Cases()[info.param].name; });

}  // namespace
