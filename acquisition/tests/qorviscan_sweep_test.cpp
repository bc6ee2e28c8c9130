// The acquisition library's exports when memory runs out: each allocation of
// a call fails in turn (in the library, in the driver it loads, on the
// driver's service thread, in the simulated scanner behind it), on
// libqorviscan.so of the simulated build loaded by path as an application
// loads it. The call must answer a failure or what a clean run answers, and
// what the application does next (a grab, the scanner list) must go as in a
// fresh process.
//
// Grabs are supervised and the callback captures the first frame, so that
// nothing depends on how fast frames come.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "allocation_sweep.hpp"
#include "qorviscan.h"
#include "sim_scanner.h"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace {

using tg::testing::Sweep;
using tg::testing::SweepCall;
using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

// clang-format off
#define LIBRARY_FUNCTIONS(X)                \
  X(QORVISCAN_GrabFingerprintCallBack)      \
  X(QORVISCAN_EnumerateScanners)            \
  X(QORVISCAN_GetNextScanner)               \
  X(QORVISCAN_SetFingerprintLedColor)       \
  X(QORVISCAN_SetVANTYConfig)
#define SIMULATOR_FUNCTIONS(X)              \
  X(SimScanner_Reset)                       \
  X(SimScanner_SetFinger)                   \
  X(SimScanner_SetImageFile)
// clang-format on

struct Library {
  // The argument names a member, so it takes no parentheses.
#define DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  LIBRARY_FUNCTIONS(DECLARE)
  SIMULATOR_FUNCTIONS(DECLARE)
#undef DECLARE
  bool complete = false;
};

// Loaded once by the test process, before any child is made. The driver is
// the simulated one beside the library, which the library itself loads at
// its first device call; its controls come from the same file.
const Library& L() {
  static const Library library = [] {
    Library l;
    void* qorviscan = dlopen(SIM_LIB_DIR "/libqorviscan.so", RTLD_NOW | RTLD_LOCAL);
    void* driver = dlopen(SIM_LIB_DIR "/libvantydll_64.so", RTLD_NOW | RTLD_LOCAL);
    l.complete = qorviscan && driver;
#define RESOLVE_IN(handle, name)                                                             \
  l.name = (handle) ? reinterpret_cast<decltype(&::name)>(dlsym((handle), #name)) : nullptr; \
  l.complete = l.complete && l.name;
#define RESOLVE_LIBRARY(name) RESOLVE_IN(qorviscan, name)
#define RESOLVE_DRIVER(name) RESOLVE_IN(driver, name)
    LIBRARY_FUNCTIONS(RESOLVE_LIBRARY)
    SIMULATOR_FUNCTIONS(RESOLVE_DRIVER)
#undef RESOLVE_DRIVER
#undef RESOLVE_LIBRARY
#undef RESOLVE_IN
    return l;
  }();
  return library;
}

// The caller's work context and parameters, as the SDK keeps them.
struct Caller {
  std::vector<uint8_t> image = std::vector<uint8_t>(QORVISCAN_MAX_IMAGE_BYTES);
  tg::analysis::FingerWorkContext context{};
  tg::analysis::AnalysisParams params{};
  Caller() {
    tg::analysis::WorkContext_Allocate(context, image.data());
    tg::analysis::Params_LoadDefaults(params);
  }
};

Caller& TheCaller() {
  static Caller* caller = new Caller;  // kept for the children's whole life
  return *caller;
}

int CaptureAtOnce(int, int, uint8_t*, uint16_t, uint16_t) { return QORVISCAN_CALLBACK_CAPTURE; }

constexpr uint16_t kPresenceThreshold = 20;
constexpr float kStableSeconds = 0.5f;
constexpr float kTimeoutSeconds = 30.0f;

// A grab of the first frame, and what it left in the caller's context: the
// image, its size, its quality and whether it is valid.
SweepOutcome Grab() {
  Caller& c = TheCaller();
  float quality = -1.0f;
  const int status = L().QORVISCAN_GrabFingerprintCallBack(reinterpret_cast<QorviscanWorkContext*>(&c.context),
                                                           QORVISCAN_MODE_SUPERVISED, kPresenceThreshold,
                                                           reinterpret_cast<const QorviscanAnalysisParams*>(&c.params),
                                                           &quality, kStableSeconds, kTimeoutSeconds, CaptureAtOnce);
  const size_t pixels = std::min(size_t(c.context.width) * size_t(c.context.height), c.image.size());
  const SweepHash digest = SweepHash()
                               .Of(c.context.width)
                               .Of(c.context.height)
                               .Of(quality)
                               .Of(c.context.imageValid)
                               .Add(c.image.data(), pixels);
  return {status, digest.Text()};
}

std::string Item(const char* name, int status) { return std::string(name) + " " + std::to_string(status) + "; "; }

// What an application does after the call: a grab, then the scanner list.
// Each step is its own statement: the order of the calls is the
// application's.
SweepOutcome Use() {
  const Library& l = L();
  const SweepOutcome grab = Grab();
  std::string r = Item("grab", grab.status) + grab.result + "; ";
  int count = -1;
  r += Item("enumerate", l.QORVISCAN_EnumerateScanners(&count));
  r += "count " + std::to_string(count) + "; ";
  QorviscanDeviceInfo info{};
  r += Item("next", l.QORVISCAN_GetNextScanner(&info));
  r += SweepHash().Of(info).Text();
  return {0, r};
}

// A finger of the real test data on the simulated scanner's platen.
void PlaceFinger() {
  const Library& l = L();
  ASSERT_EQ(l.SimScanner_Reset(), SIMSCANNER_OK);
  ASSERT_EQ(l.SimScanner_SetImageFile(TG_TESTDATA_DIR "/wsq-reference/input/cmp00009.pgm", 500), SIMSCANNER_OK);
  ASSERT_EQ(l.SimScanner_SetFinger(1), SIMSCANNER_OK);
}

// After a first grab: the driver is bound and has read the scanner.
void Grabbed() {
  PlaceFinger();
  ASSERT_EQ(Grab().status, QORVISCAN_OK);
}

void ListedAfterGrab() {
  Grabbed();
  int count = 0;
  ASSERT_EQ(L().QORVISCAN_EnumerateScanners(&count), QORVISCAN_OK);
}

// What a grab answers when it fails: the channel cannot be opened, the grab
// cannot start, a capture or transfer failed, or the call itself failed.
const std::vector<int> kGrabFailures = {QORVISCAN_CHANNEL_FAILED, QORVISCAN_START_FAILED, QORVISCAN_CAPTURE_FAILED,
                                        QORVISCAN_INVALID_ARGUMENT};

SweepOutcome Info(int status, const QorviscanDeviceInfo& info) { return {status, SweepHash().Of(info).Text()}; }

std::vector<SweepCall> Calls() {
  return {
      // The first device call of the process: it loads and binds the driver,
      // starts its session, opens the scanner, reads its device data and
      // grabs.
      {.name = "FirstGrab", .setup = PlaceFinger, .call = Grab, .next = Use, .failures = kGrabFailures},
      // The first call of an application that lists the scanners first.
      {.name = "FirstEnumerateScanners",
       .setup = PlaceFinger,
       .call =
           [] {
             int count = -1;
             const int status = L().QORVISCAN_EnumerateScanners(&count);
             return SweepOutcome{status, "count " + std::to_string(count)};
           },
       .next = Use,
       .failures = {QORVISCAN_DRIVER_UNAVAILABLE, QORVISCAN_DRIVER_INCOMPLETE, QORVISCAN_CHANNEL_FAILED,
                    QORVISCAN_INVALID_ARGUMENT}},
      {.name = "GetNextScanner",
       .setup = ListedAfterGrab,
       .call =
           [] {
             QorviscanDeviceInfo info{};
             const int status = L().QORVISCAN_GetNextScanner(&info);
             return Info(status, info);
           },
       .next = Use,
       // Not the end of the list (24): the scanner is there.
       .failures = {QORVISCAN_CHANNEL_FAILED, QORVISCAN_INVALID_ARGUMENT}},
      // Outside a grab the colours are written at once over a channel the
      // call opens.
      {.name = "SetFingerprintLedColor",
       .setup = Grabbed,
       .call =
           [] {
             const uint8_t colours[QORVISCAN_LED_FINGERS] = {QORVISCAN_LED_GREEN, QORVISCAN_LED_RED};
             return SweepOutcome{L().QORVISCAN_SetFingerprintLedColor(colours), {}};
           },
       .next = Use,
       .failures = {QORVISCAN_INVALID_ARGUMENT, QORVISCAN_CHANNEL_STATUS_BASE + QORVISCAN_CHANNEL_FAILED,
                    QORVISCAN_NOT_SUPPORTED}},
      {.name = "SetVANTYConfig",
       .setup = Grabbed,
       .call =
           [] {
             uint8_t preview = QORVISCAN_PREVIEW_HALF, light = QORVISCAN_SWITCH_ON;
             return SweepOutcome{L().QORVISCAN_SetVANTYConfig(&preview, &light, nullptr, nullptr), {}};
           },
       .next = Use,
       .failures = {QORVISCAN_CHANNEL_FAILED, QORVISCAN_START_FAILED, QORVISCAN_INVALID_ARGUMENT}},
  };
}

class LibrarySweep : public ::testing::TestWithParam<SweepCall> {};

TEST_P(LibrarySweep, EveryAllocationFailingInTurn) {
  ASSERT_TRUE(L().complete) << "the simulated build's libraries in " << SIM_LIB_DIR;
  TheCaller();
  Sweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Exports, LibrarySweep, ::testing::ValuesIn(Calls()),
                         [](const ::testing::TestParamInfo<SweepCall>& info) { return info.param.name; });

}  // namespace
