// The library's exports when memory runs out anywhere inside a call: the
// allocations the call makes fail one at a time, on whichever thread makes
// them (the caller's, the request thread's or the simulated scanner's), each
// in a process of its own. The exports are linked here over the deliverable
// as the library assembles it, of simulated parts: a background-capable
// scanner with a configuration record behind the kernel driver's pipes, on
// the fake clock, so that a scanner left silent costs no waiting. The
// process lives, the call answers a failure (-1 for memory the driver could
// not have, 110 for a request that failed inside the scanner) or what it
// answers with nothing failing, and the next calls answer as after a clean
// run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_sweep.hpp"
#include "exports/deliverable.hpp"
#include "legacy_rig.hpp"
#include "library_host.hpp"
#include "link/link.hpp"
#include "link/socket_registry.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/legacy/fake_pipes.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

using tg::testing::SweepCall;
using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

constexpr int kWidth = 64, kHeight = 80;
constexpr int kLinkTimeoutMs = 2000;  // the link's default
const std::vector<int> kFailures = {kStatusLowLevel, VANTY_ERR_TRANSFER};
// The calls that take the scanner's background first may also find that it
// could not be taken.
const std::vector<int> kBackgroundFailures = {kStatusLowLevel, VANTY_ERR_TRANSFER, VANTY_ERR_EXPOSURE};

// The folder every child's folders go in, removed when the test process
// exits (a child ends without running destructors).
const std::string& Root() {
  static const testing::TempFolder root;
  return root.Path();
}

// What a child's set-up needs; a failure ends the child's run with its text.
void Require(bool holds, const char* what) {
  if (!holds) throw std::runtime_error(std::string("set-up: ") + what);
}

// What a call made, told in at most 15 characters: a text that short needs
// no memory, so that telling it does not take part in the sweep.
std::string Short(const char* format, long long value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A child's host: its own folders (settings, data home) and a family-9
// scanner (background-capable, configured by a record file) of a
// sensing-element type the exposure control knows, on a protocol variant
// without capture pauses, its exposure found in a few frames of the set-up,
// with its background stored, behind the kernel driver's pipes. Made in the
// child and never destroyed: the child ends without unwinding.
platform::FakeClock* hostClock = nullptr;
sim::legacy::LegacyScanner* hostScanner = nullptr;

void StartHost() {
  std::string folder = Root() + "/child-XXXXXX";
  Require(::mkdtemp(folder.data()) != nullptr, "no folder");
  const std::string settings = folder + "/settings.conf";
  std::ofstream(settings) << "";
  setenv("TESSARIGON_SETTINGS", settings.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
  sim::legacy::LegacyProfile profile = testing::ClassZeroScanner(9, kWidth, kHeight);
  profile.elementType = 2;
  profile.variant = 4;
  profile.referenceExposure = 48;
  hostScanner = new sim::legacy::LegacyScanner(profile);
  hostScanner->StoreBackground();
  hostClock = new platform::FakeClock(1000);
}

void Started() {
  StartHost();
  Require(VANTY_Init() == 0, "VANTY_Init");
  Require(VANTY_HostConfigEx(-1, kLinkTimeoutMs, -1) == 0, "VANTY_HostConfigEx");
}

void ChannelOpen() {
  Started();
  Require(VANTY_OpenChannel() == 0, "VANTY_OpenChannel");
}

// The device list emptied (as a reset of the scanner empties it) and the
// channel closed: the next device record probes the scanner anew.
void ListReset() {
  ChannelOpen();
  uint16_t answer = 0;
  Require(VANTY_SensorReset(1, &answer) == 0, "VANTY_SensorReset");
  Require(VANTY_CloseChannel() == 0, "VANTY_CloseChannel");
}

SweepOutcome Status(int status) { return {status, {}}; }

SweepOutcome CaptureAndTransfer() {
  static uint8_t frame[kWidth * kHeight];
  const uint8_t nonce[16] = {1, 2, 3};
  std::fill(std::begin(frame), std::end(frame), 0);
  int s = VANTY_CaptureImage();
  if (s == 0) s = VANTY_TransferImage(nonce, frame, VANTY_IMAGE_FULL);
  return {s, s == 0 ? SweepHash().Of(frame).Text() : ""};
}

SweepOutcome ContrastImage() {
  uint8_t map[64] = {};
  const int s = VANTY_ContrastImage(16, map);
  return {s, s == 0 ? SweepHash().Of(map).Text() : ""};
}

SweepOutcome CheckExposure() {
  int ok = -1;
  const int s = VANTY_CheckExposure(&ok);
  return {s, Short("ok %lld", ok)};
}

SweepOutcome FirstDevice() {
  VantyDeviceRecord record{};
  const int s = VANTY_GetFirstDevice(&record);
  // Not compared: the row's signature sums its path, which names the child's
  // own folder; and a transfer that fails in the probe's first serial check
  // leaves the entry unlinked to its record until its channel opens.
  record.signature = 0;
  record.linkedId = 0;
  return {s, SweepHash().Of(record).Text()};
}

// A command larger than any frame before it, so that the frame buffer
// grows, answered by an echo. (Made by the test process: nothing of the
// test's own allocates inside a swept call.)
constexpr uint32_t kCommandBytes = 100000;
std::vector<uint8_t> command(kCommandBytes, 0x5a), answer(kCommandBytes);

SweepOutcome Pkcs11() {
  uint32_t answerLength = kCommandBytes;
  const int s = VANTY_PKCS11(1, kCommandBytes, command.data(), &answerLength, answer.data(), 0);
  return {s, s == 0 ? SweepHash().Add(answer.data(), answerLength).Text() : ""};
}

// The next calls: each outcome in turn, their statuses and results joined.
SweepOutcome Then(std::initializer_list<SweepOutcome> outcomes) {
  SweepOutcome joined{outcomes.begin()->status, {}};
  for (const SweepOutcome& o : outcomes) joined.result += std::to_string(o.status) + " " + o.result + "; ";
  return joined;
}

SweepOutcome ScannerInfo() {
  VantyScannerInfo info{};
  const int s = VANTY_GetScannerInfo(&info);
  return {s, SweepHash().Of(info).Text()};
}

SweepOutcome HostConfigData() {
  VantyHostConfig config{};
  const int s = VANTY_GetHostConfigData(&config);
  return {s, SweepHash().Of(config).Text()};
}

struct Case {
  const char* name;
  SweepCall sweep;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.sweep.name; }

const Case kCases[] = {
    {"FirstInit",
     {.name = "VANTY_Init, the first call",
      .setup = StartHost,
      .call = [] { return Status(VANTY_Init()); },
      .next =
          [] {
            return Then({Status(VANTY_Init()), Status(VANTY_HostConfigEx(-1, kLinkTimeoutMs, -1)),
                         Status(VANTY_OpenChannel()), CaptureAndTransfer()});
          },
      .failures = kFailures}},
    {"HostConfigEx",
     {.name = "VANTY_HostConfigEx",
      .setup =
          [] {
            StartHost();
            Require(VANTY_Init() == 0, "VANTY_Init");
          },
      .call = [] { return Status(VANTY_HostConfigEx(-1, kLinkTimeoutMs, -1)); },
      .next =
          [] {
            return Then(
                {Status(VANTY_HostConfigEx(-1, kLinkTimeoutMs, -1)), HostConfigData(), Status(VANTY_OpenChannel())});
          },
      .failures = kFailures}},
    // A transfer that fails in the open's background set-up is passed over
    // (a read of the stored background makes it take one from frames, as
    // for a scanner that cannot tell; a setting it writes stays as the
    // scanner had it), so the frames after it are not compared.
    {"OpenChannel",
     {.name = "VANTY_OpenChannel",
      .setup = Started,
      .call = [] { return Status(VANTY_OpenChannel()); },
      .next =
          [] {
            return Then({Status(VANTY_OpenChannel()), ScannerInfo(), Status(CaptureAndTransfer().status)});
          },
      .failures = kFailures}},
    {"CaptureAndTransfer",
     {.name = "VANTY_CaptureImage and VANTY_TransferImage",
      .setup = ChannelOpen,
      .call = CaptureAndTransfer,
      .next =
          [] {
            return Then({CaptureAndTransfer(), ContrastImage()});
          },
      .failures = kBackgroundFailures}},
    {"ContrastImage",
     {.name = "VANTY_ContrastImage",
      .setup = ChannelOpen,
      .call = ContrastImage,
      .next =
          [] {
            return Then({ContrastImage(), CaptureAndTransfer()});
          },
      .failures = kFailures}},
    // A clean image taken over another is not the first one taken: the
    // next starts from compensation off, after the clean run as after a
    // failure.
    {"SetCleanImage",
     {.name = "VANTY_SetCleanImage",
      .setup = ChannelOpen,
      .call = [] { return Status(VANTY_SetCleanImage()); },
      .next =
          [] {
            return Then(
                {Status(VANTY_SetBackgroundCompensation(0)), Status(VANTY_SetCleanImage()), CaptureAndTransfer()});
          },
      .failures = kBackgroundFailures}},
    {"CheckExposure",
     {.name = "VANTY_CheckExposure",
      .setup = ChannelOpen,
      .call = CheckExposure,
      .next =
          [] {
            return Then({CheckExposure(), CaptureAndTransfer()});
          },
      .failures = kBackgroundFailures}},
    // The set-up searches from the settings it finds, so after one cut
    // short it settles where it settles: the frames after it are not
    // compared.
    {"ExposureSetup",
     {.name = "VANTY_ExposureSetup",
      .setup = ChannelOpen,
      .call = [] { return Status(VANTY_ExposureSetup(nullptr, 0)); },
      .next =
          [] {
            return Then(
                {Status(VANTY_ExposureSetup(nullptr, 0)), CheckExposure(), Status(CaptureAndTransfer().status)});
          },
      .failures = kBackgroundFailures}},
    {"EnumerateAll",
     {.name = "VANTY_EnumerateAll, the first call",
      .setup = StartHost,
      .call =
          [] {
            int count = -1;
            const int s = VANTY_EnumerateAll(&count);
            return SweepOutcome{s, Short("count %lld", count)};
          },
      .next =
          [] {
            int count = -1;
            const int s = VANTY_EnumerateAll(&count);
            return Then({{s, std::to_string(count)},
                         Status(VANTY_Init()),
                         FirstDevice(),
                         Status(VANTY_HostConfigEx(-1, kLinkTimeoutMs, -1)),
                         Status(VANTY_OpenChannel())});
          },
      .failures = kFailures}},
    {"GetFirstDevice",
     {.name = "VANTY_GetFirstDevice, the list reset",
      .setup = ListReset,
      .call = FirstDevice,
      .next =
          [] {
            VantyDeviceRecord next{};
            next.deviceId = 900;
            return Then(
                {FirstDevice(), Status(VANTY_GetNextDevice(&next)), Status(VANTY_OpenChannel()), CaptureAndTransfer()});
          },
      .failures = kFailures}},
    // Exchanges the caller's thread makes under the request thread's lock.
    {"SerialNumberRequest",
     {.name = "VANTY_SerialNumberRequest",
      .setup = ChannelOpen,
      .call =
          [] {
            uint8_t serial[16] = {};
            const int s = VANTY_SerialNumberRequest(serial);
            return SweepOutcome{s, s == 0 ? SweepHash().Of(serial).Text() : ""};
          },
      .next =
          [] {
            uint8_t serial[16] = {};
            const int s = VANTY_SerialNumberRequest(serial);
            return Then({{s, SweepHash().Of(serial).Text()}, CaptureAndTransfer()});
          },
      .failures = kFailures}},
    {"SensingElementConfiguration",
     {.name = "VANTY_SensingElementConfiguration",
      .setup = ChannelOpen,
      .call =
          [] {
            uint8_t first = 0, second = 0;
            const int s = VANTY_SensingElementConfiguration(1, 0, 0, 0, &first, &second);
            return SweepOutcome{s, Short("%lld", first * 256 + second)};
          },
      .next =
          [] {
            uint8_t first = 0, second = 0;
            const int s = VANTY_SensingElementConfiguration(1, 0, 0, 0, &first, &second);
            return Then({{s, Short("%lld", first * 256 + second)}, CaptureAndTransfer()});
          },
      .failures = kFailures}},
    {"Pkcs11",
     {.name = "VANTY_PKCS11",
      .setup = ChannelOpen,
      .call = Pkcs11,
      .next =
          [] {
            return Then({Pkcs11(), ScannerInfo()});
          },
      .failures = kFailures}},
    // The version text is read from the library's file: a file that could
    // not be read for want of memory is no file without a version.
    {"Version",
     {.name = "VANTY_Version",
      .call =
          [] {
            char text[64] = {};
            const int s = VANTY_Version(text);
            return SweepOutcome{s, SweepHash().Add(text, sizeof text).Text()};
          },
      .failures = kFailures}},
};

class LegacyLibrarySweep : public ::testing::TestWithParam<Case> {};

TEST_P(LegacyLibrarySweep, EachAllocationFailsInTurn) {
  Root();
  tg::testing::Sweep(GetParam().sweep);
}

// A scanner's socket folder as bare listening sockets, in the child that
// sweeps: what the host leaves connected shows in their queues.
int listeners[3] = {-1, -1, -1};
std::string interfacePath;

void ListeningInterface() {
  std::string folder = Root() + "/child-XXXXXX";
  Require(::mkdtemp(folder.data()) != nullptr, "no folder");
  interfacePath = folder + "/dev0";
  Require(::mkdir(interfacePath.c_str(), 0700) == 0, "no interface folder");
  const char* names[3] = {"PIPE00", "PIPE01", "CTL"};
  for (int i = 0; i < 3; ++i) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = interfacePath + "/" + names[i];
    Require(path.size() < sizeof address.sun_path, "a path too long for a socket");
    std::copy(path.begin(), path.end(), address.sun_path);
    listeners[i] = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    Require(listeners[i] >= 0 && ::bind(listeners[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listeners[i], 8) == 0,
            "no listening socket");
  }
}

// The host's connections still open: each one waiting on a listener whose
// host end has not been closed.
int HostConnectionsOpen() {
  int open = 0;
  for (const int listener : listeners) {
    for (int c; (c = ::accept(listener, nullptr, nullptr)) >= 0; ::close(c)) {
      char byte;
      if (::recv(c, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) ++open;
    }
  }
  return open;
}

// Opening an interface's pipes and closing them again leaves no connection
// of the host's behind, also when memory runs out half-way: a scanner takes
// the newest connection for the host's and answers on it.
TEST(SocketFolderSweep, AnOpenCutShortLeavesNoConnection) {
  Root();
  tg::testing::Sweep({.name = "opening a socket folder interface",
                      .setup = ListeningInterface,
                      .call =
                          [] {
                            try {
                              IoError error = IoError::kNone;
                              const bool opened = SocketFolderRegistry(Root()).Open(interfacePath, &error) != nullptr;
                              return Status(opened ? 0 : 1);
                            } catch (const std::bad_alloc&) {
                              return Status(kStatusLowLevel);
                            }
                          },
                      .next = [] { return Status(HostConnectionsOpen()); },
                      .failures = {kStatusLowLevel}});
}

// A socket folder's interfaces listed, as a device list or a first open
// lists them: every interface, or a failure (never a class without them).
TEST(SocketFolderSweep, AListingCutShortIsAFailure) {
  const std::string root = Root() + "/listed";
  tg::testing::Sweep({.name = "listing a socket folder",
                      .prepare =
                          [root] {
                            for (const char* device : {"/dev0", "/dev1"}) {
                              const std::string folder = root + "/" + Link_ClassName(0) + device;
                              std::filesystem::create_directories(folder);
                              std::ofstream(folder + "/PIPE00") << "";
                            }
                          },
                      .call = [root]() -> SweepOutcome {
                        try {
                          const std::vector<std::string> paths = SocketFolderRegistry(root).List(0);
                          SweepHash names;
                          for (const std::string& p : paths) names.Add(p.data() + root.size(), p.size() - root.size());
                          return {0, names.Text()};
                        } catch (const std::bad_alloc&) {
                          return Status(kStatusLowLevel);
                        }
                      },
                      .failures = {kStatusLowLevel}});
}

// What the library runs on, made by its first call: a socket folder named
// by the environment, and the bridge library. (The calls above run on the
// test's own parts.)
TEST(SystemPartsSweep, ThePartsAreMadeWholeOrNotAtAll) {
  setenv("VANTY_LEGACY_DEVDIR", Root().c_str(), 1);
  const auto made = []() -> SweepOutcome {
    try {
      const DeliverableParts parts = Deliverable_SystemParts();
      const bool sockets = dynamic_cast<SocketFolderRegistry*>(parts.registry.get()) != nullptr;
      return {0, Short("%lld", (sockets ? 10 : 0) + (parts.ftdi != nullptr ? 1 : 0))};
    } catch (const std::bad_alloc&) {
      return Status(kStatusLowLevel);
    }
  };
  tg::testing::Sweep({.name = "the system's parts", .call = made, .failures = {kStatusLowLevel}});
}

INSTANTIATE_TEST_SUITE_P(Calls, LegacyLibrarySweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

// The process's deliverable, assembled by a child's first call as the
// library assembles it, of the child's parts: its scanner behind the kernel
// driver's pipes, on its clock (made anew by each try, as the library makes
// the system's).
LegacyDeliverable& Driver() {
  static LegacyDeliverable* deliverable = [] {
    auto pipes = std::make_unique<sim::legacy::FakePipes>(*hostClock);
    pipes->AddInterface(0, hostScanner);
    return Deliverable_Assemble({.registry = std::move(pipes), .ftdi = nullptr, .clock = hostClock});
  }();
  return *deliverable;
}

}  // namespace tg::legacy
