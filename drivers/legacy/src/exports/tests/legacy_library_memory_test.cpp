// The production library when memory runs out: an allocation that fails
// inside an export comes back as the status of a low-level failure (-1), and
// the next call works. Exports of each group that allocate on the caller's
// thread: the first call of the process (which puts the driver together),
// the selection, the channel, the images and the applications. (The
// scanner-parameter calls allocate nothing there: their exchanges run on
// the request thread.)
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "allocation_counter.hpp"
#include "library_host.hpp"
#include "link/link.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "tg/sim/legacy/scanner_endpoints.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

using tg::testing::FirstAllocationFails;

constexpr int kLowLevel = -1;

constexpr int kWidth = 64, kHeight = 80;

// The production library, loaded by the test, with a scanner behind its
// socket folder.
struct LegacyLibraryMemory : ::testing::Test {
  void SetUp() override { ASSERT_NE(library, nullptr) << dlerror(); }
  const testing::HostFolders host;
  sim::legacy::LegacyScanner scanner{testing::ClassZeroScanner(6, kWidth, kHeight)};
  sim::legacy::SocketFolderScanner endpoint{scanner, host.devices, Link_ClassName(0), "dev0"};
  void* library = dlopen(TG_LEGACY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
};

TEST_F(LegacyLibraryMemory, AnAllocationThatFailsIsALowLevelFailureAndTheNextCallWorks) {
  const auto init = VANTY_FUNCTION(library, VANTY_Init);
  const auto hostConfig = VANTY_FUNCTION(library, VANTY_HostConfigEx);
  const auto open = VANTY_FUNCTION(library, VANTY_OpenChannel);
  const auto capture = VANTY_FUNCTION(library, VANTY_CaptureImage);
  const auto transfer = VANTY_FUNCTION(library, VANTY_TransferImage);
  const auto pkcs11 = VANTY_FUNCTION(library, VANTY_PKCS11);

  uint8_t frame[kWidth * kHeight] = {};
  const uint8_t nonce[16] = {};
  // A command larger than any frame before it: the frame buffer grows.
  constexpr uint32_t kCommandBytes = 100000;
  std::vector<uint8_t> command(kCommandBytes, 0x5a), answer(kCommandBytes);
  struct Case {
    const char* call;
    std::function<int()> run;
  };
  const Case cases[] = {
      {"VANTY_Init, the first call", [&] { return init(); }},
      // The scanner init selected, with a link time-out generous enough for
      // a loaded machine: the sockets run on real time.
      {"VANTY_HostConfigEx", [&] { return hostConfig(-1, 10000, -1); }},
      {"VANTY_OpenChannel", [&] { return open(); }},
      {"VANTY_TransferImage",
       [&] {
         // Each transfer needs a capture before it.
         if (int s = capture()) return s;
         return transfer(nonce, frame, 1);
       }},
      {"VANTY_PKCS11",
       [&] {
         uint32_t answerLength = kCommandBytes;
         return pkcs11(1, kCommandBytes, command.data(), &answerLength, answer.data(), 0);
       }},
  };
  for (const Case& c : cases) {
    bool failed = false;
    const int status = FirstAllocationFails(c.run, &failed);
    EXPECT_TRUE(failed) << c.call << " allocates nothing: it tests nothing here";
    EXPECT_EQ(status, kLowLevel) << c.call;
    EXPECT_EQ(c.run(), 0) << c.call << ", the next call";
  }
  VANTY_FUNCTION(library, VANTY_End)();
}

// A reply larger than any frame before it, whose room cannot be had: the
// call fails with -1, and the rest of the reply is read off the link, so
// that the next call (another exchange) finds its own reply, not the rest
// of this one.
TEST_F(LegacyLibraryMemory, AReplyWithoutRoomIsReadOffTheLinkAndTheNextCallFindsItsOwn) {
  const auto transferArray = VANTY_FUNCTION(library, VANTY_TransferImageArray);
  const auto scannerInfo = VANTY_FUNCTION(library, VANTY_GetScannerInfo);
  ASSERT_EQ(VANTY_FUNCTION(library, VANTY_Init)(), 0);
  ASSERT_EQ(VANTY_FUNCTION(library, VANTY_HostConfigEx)(-1, 10000, -1), 0);
  ASSERT_EQ(VANTY_FUNCTION(library, VANTY_OpenChannel)(), 0);

  // The request is small, its reply the whole frame: the room for the
  // reply is the call's first allocation on this thread.
  std::vector<uint8_t> array(size_t(kWidth) * kHeight);
  bool failed = false;
  const int status = FirstAllocationFails([&] { return transferArray(array.data(), int(array.size())); }, &failed);
  ASSERT_TRUE(failed);
  EXPECT_EQ(status, kLowLevel);
  VantyScannerInfo info{};
  EXPECT_EQ(scannerInfo(&info), 0);
  EXPECT_EQ(info.sensorWidth, kWidth);
  EXPECT_EQ(transferArray(array.data(), int(array.size())), 0);
  EXPECT_EQ(scanner.BadFrames(), 0);
  VANTY_FUNCTION(library, VANTY_End)();
}

}  // namespace
}  // namespace tg::legacy
