// The driver's exports when memory runs out: each allocation of a call fails
// in turn (on any thread: the service thread's too), on the simulated build
// of libvantydll_64.so loaded by path as its callers load it. The call must
// answer a failure or what a clean run answers, and what an application does
// next (enumerate, describe, open, capture, transfer, close) must go as in a
// fresh process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "allocation_sweep.hpp"
#include "sim_scanner.h"
#include "vanty.h"
#include "zelkusb.h"

namespace {

using tg::testing::Sweep;
using tg::testing::SweepCall;
using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

// clang-format off
#define DRIVER_FUNCTIONS(X)              \
  X(VANTY_Init)                          \
  X(VANTY_EnumerateAll)                  \
  X(VANTY_GetFirstDevice)                \
  X(VANTY_GetNextDevice)                 \
  X(VANTY_OpenChannel)                   \
  X(VANTY_CloseChannel)                  \
  X(VANTY_RandomString)                  \
  X(VANTY_SerialNumberRequest)           \
  X(VANTY_SensorConfiguration)           \
  X(VANTY_SetBackgroundCompensationWhite) \
  X(VANTY_SetContrastLevel)              \
  X(VANTY_SetCleanImage)                 \
  X(VANTY_CaptureImage)                  \
  X(VANTY_TransferImageNormal)           \
  X(VANTY_ContrastImage)                 \
  X(VANTY_FingerPresence)                \
  X(SimScanner_Reset)                    \
  X(SimScanner_SetFinger)                \
  X(SimScanner_SetImageFile)
// clang-format on

struct Driver {
  // The argument names a member, so it takes no parentheses.
#define DECLARE(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  DRIVER_FUNCTIONS(DECLARE)
#undef DECLARE
  bool complete = false;
};

// Loaded once by the test process, before any child is made: loading starts
// no thread (the driver's service thread starts with its session).
const Driver& D() {
  static const Driver driver = [] {
    Driver d;
    void* library = dlopen(SIM_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    d.complete = library != nullptr;
#define RESOLVE(name)                                                                      \
  d.name = library ? reinterpret_cast<decltype(&::name)>(dlsym(library, #name)) : nullptr; \
  d.complete = d.complete && d.name;
    DRIVER_FUNCTIONS(RESOLVE)
#undef RESOLVE
    return d;
  }();
  return driver;
}

// What a failed call may answer: memory the driver or the USB library could
// not have, a transfer that failed (the simulated scanner could not take a
// request in), a service thread that could not start, or the driver's
// internal failure.
const std::vector<int> kFailures = {ZELKUSB_ERR_NO_MEMORY, ZELKUSB_USB_NEGATIVE_BASE + 11,
                                    ZELKUSB_USB_NEGATIVE_BASE + 1, ZELKUSB_ERR_THREAD, VANTY_ERR_LOW_LEVEL_3};

std::vector<int> FailuresAnd(int status) {
  std::vector<int> failures = kFailures;
  failures.push_back(status);
  return failures;
}

constexpr int kSide = 500;

// The lights parameter written with the illumination on; the block of the
// contrast image.
constexpr uint8_t kLightsParameter = 50;
constexpr uint8_t kWrite = 2;
constexpr uint16_t kIllumination = 0x80;
constexpr uint8_t kContrastBlock = 16;

// What the calls write into, made before anything fails: the wrapper around
// a swept call must not allocate, or its own allocations would be swept with
// the driver's.
struct Buffers {
  std::vector<uint8_t> image = std::vector<uint8_t>(kSide * kSide);
  uint8_t challenge[VANTY_CHALLENGE_SIZE] = {};
};

Buffers& B() {
  static Buffers* buffers = new Buffers;  // the children's whole life
  return *buffers;
}

SweepOutcome Count(int status, int count) { return {status, "count " + std::to_string(count)}; }

std::string Item(const char* name, int status) { return std::string(name) + " " + std::to_string(status) + "; "; }

// A finger of the real test data on the platen, before the driver runs.
void PlaceFinger() {
  ASSERT_EQ(D().SimScanner_Reset(), SIMSCANNER_OK);
  ASSERT_EQ(D().SimScanner_SetImageFile(TG_TESTDATA_DIR "/wsq-reference/input/cmp00009.pgm", 500), SIMSCANNER_OK);
  ASSERT_EQ(D().SimScanner_SetFinger(1), SIMSCANNER_OK);
}

// The state each call starts from.
void Started() {
  PlaceFinger();
  ASSERT_EQ(D().VANTY_Init(), VANTY_OK);
}

void Opened() {
  Started();
  ASSERT_EQ(D().VANTY_OpenChannel(), VANTY_OK);
}

void Capturing() {
  Opened();
  ASSERT_EQ(D().VANTY_RandomString(B().challenge, VANTY_CHALLENGE_SIZE), VANTY_OK);
  ASSERT_EQ(D().VANTY_CaptureImage(), VANTY_OK);
}

// What an application does after the call, whatever state the call left:
// closes, lists the scanners, opens the scanner, captures, transfers a
// corrected image and closes. Each step is its own statement: the order of
// the calls is the application's.
SweepOutcome Use() {
  const Driver& d = D();
  d.VANTY_CloseChannel();  // the call may or may not have left a channel
  int count = -1;
  std::string r = Item("enumerate", d.VANTY_EnumerateAll(&count));
  r += "count " + std::to_string(count) + "; ";
  r += Item("open", d.VANTY_OpenChannel());
  uint8_t challenge[VANTY_CHALLENGE_SIZE];
  r += Item("random", d.VANTY_RandomString(challenge, VANTY_CHALLENGE_SIZE));
  r += Item("capture", d.VANTY_CaptureImage());
  std::vector<uint8_t> image(kSide * kSide);
  int width = 0, height = 0;
  r += Item("transfer", d.VANTY_TransferImageNormal(challenge, image.data(), &width, &height, VANTY_IMAGE_FULL));
  r += SweepHash().Add(image.data(), image.size()).Text() + "; ";
  r += Item("close", d.VANTY_CloseChannel());
  return {0, r};
}

std::vector<SweepCall> Calls() {
  return {
      // The first call of an application: the enumeration starts the session.
      {.name = "EnumerateAllFirst",
       .setup = PlaceFinger,
       .call =
           [] {
             int count = -1;
             const int status = D().VANTY_EnumerateAll(&count);
             return Count(status, count);
           },
       .next = Use,
       .failures = kFailures},
      {.name = "GetFirstDevice",
       .setup = Started,
       .call =
           [] {
             VantyDeviceRecord record{};
             const int status = D().VANTY_GetFirstDevice(&record);
             return SweepOutcome{status, SweepHash().Of(record).Text()};
           },
       .next = Use,
       .failures = kFailures},
      // The first open reads the device data and makes the image correction.
      {.name = "OpenChannel",
       .setup = Started,
       .call =
           [] {
             return SweepOutcome{D().VANTY_OpenChannel(), {}};
           },
       .next = Use,
       .failures = kFailures},
      // An open after a close: the device data of the last open is kept.
      {.name = "OpenChannelAgain",
       .setup =
           [] {
             Opened();
             ASSERT_EQ(D().VANTY_CloseChannel(), VANTY_OK);
           },
       .call =
           [] {
             return SweepOutcome{D().VANTY_OpenChannel(), {}};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "CaptureImage",
       .setup = Opened,
       .call =
           [] {
             return SweepOutcome{D().VANTY_CaptureImage(), {}};
           },
       .next = Use,
       .failures = kFailures},
      // A format change that fails is 108.
      {.name = "TransferImageNormal",
       .setup = Capturing,
       .call =
           [] {
             Buffers& b = B();
             int width = 0, height = 0;
             const int status =
                 D().VANTY_TransferImageNormal(b.challenge, b.image.data(), &width, &height, VANTY_IMAGE_FULL);
             return SweepOutcome{status, SweepHash().Add(b.image.data(), b.image.size()).Text()};
           },
       .next = Use,
       .failures = FailuresAnd(VANTY_ERR_ARGUMENT)},
      // An export that the legacy driver would serve, as the process's first
      // call: it meets the interface's state before anything made it.
      {.name = "FingerPresenceFirst",
       .setup = PlaceFinger,
       .call =
           [] {
             uint8_t presence = 0;
             const int status = D().VANTY_FingerPresence(&presence);
             return SweepOutcome{status, std::to_string(presence)};
           },
       .next = Use,
       .failures = kFailures},
      // The close puts the scanner on standby, then releases it.
      {.name = "CloseChannel",
       .setup = Opened,
       .call =
           [] {
             return SweepOutcome{D().VANTY_CloseChannel(), {}};
           },
       .next = Use,
       .failures = kFailures},
      // After the first device: no legacy scanner follows the current one.
      {.name = "GetNextDevice",
       .setup =
           [] {
             Started();
             VantyDeviceRecord record{};
             ASSERT_EQ(D().VANTY_GetFirstDevice(&record), VANTY_OK);
           },
       .call =
           [] {
             VantyDeviceRecord record{};
             const int status = D().VANTY_GetNextDevice(&record);
             return SweepOutcome{status, SweepHash().Add(&record, sizeof record).Text()};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "RandomString",
       .setup = Opened,
       .call =
           [] {
             uint8_t random[VANTY_CHALLENGE_SIZE] = {};
             const int status = D().VANTY_RandomString(random, VANTY_CHALLENGE_SIZE);
             // The bytes are random: whether there are any.
             int set = 0;
             for (uint8_t r : random) set |= r;
             return SweepOutcome{status, set ? "bytes" : "none"};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "SerialNumberRequest",
       .setup = Opened,
       .call =
           [] {
             uint8_t serial[16] = {};
             const int status = D().VANTY_SerialNumberRequest(serial);
             return SweepOutcome{status, SweepHash().Add(serial, sizeof serial).Text()};
           },
       .next = Use,
       .failures = kFailures},
      // The lights, as the acquisition library switches them.
      {.name = "SensorConfiguration",
       .setup = Opened,
       .call =
           [] {
             uint16_t result = 0;
             const int status = D().VANTY_SensorConfiguration(kLightsParameter, kWrite, kIllumination, &result);
             return SweepOutcome{status, SweepHash().Add(&result, sizeof result).Text()};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "SetBackgroundCompensationWhite",
       .setup = Opened,
       .call =
           [] {
             return SweepOutcome{D().VANTY_SetBackgroundCompensationWhite(220), {}};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "SetContrastLevel",
       .setup = Opened,
       .call =
           [] {
             return SweepOutcome{D().VANTY_SetContrastLevel(1), {}};
           },
       .next = Use,
       .failures = kFailures},
      {.name = "SetCleanImage",
       .setup = Opened,
       .call =
           [] {
             return SweepOutcome{D().VANTY_SetCleanImage(), {}};
           },
       .next = Use,
       .failures = kFailures},
      // A format change that fails is 108.
      {.name = "ContrastImage",
       .setup = Opened,
       .call =
           [] {
             Buffers& b = B();
             const int status = D().VANTY_ContrastImage(kContrastBlock, b.image.data());
             return SweepOutcome{status, SweepHash().Add(b.image.data(), b.image.size()).Text()};
           },
       .next = Use,
       .failures = FailuresAnd(VANTY_ERR_ARGUMENT)},
  };
}

class DriverSweep : public ::testing::TestWithParam<SweepCall> {};

TEST_P(DriverSweep, EveryAllocationFailingInTurn) {
  ASSERT_TRUE(D().complete) << "the simulated build's driver " << SIM_DRIVER_PATH;
  B();
  Sweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Exports, DriverSweep, ::testing::ValuesIn(Calls()),
                         [](const ::testing::TestParamInfo<SweepCall>& info) { return info.param.name; });

}  // namespace
