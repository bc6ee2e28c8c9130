/*
 * Tests the session lifecycle. Every session-bound export refuses before Qorvi_Init and after
 * Qorvi_End, while the language, version and buffer-release calls still work. It checks the state
 * a new session starts with and Init reading a settings file named by an environment variable. It
 * also checks heap accounting across repeated and failing Inits through a counting heap, the
 * rotation setting, and the pending auto-detection exit that Qorvi_End and CheckExitAutodetection
 * carry out through a fake acquisition library.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_acquisition.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/session.hpp"

namespace tg::sdk::test {
namespace {

// Every export that needs a session, with the answer it gives without one.
void ExpectAllRefused() {
  ScopedBuffer buf;
  uint8_t bytes[16] = {};
  float quality = 0;
  int dpi = 0, w = 0, h = 0, score = 0, version = 0;
  QorviBitmapInfo info;
  // The braced list evaluates its elements in order, so each export is called exactly once, in the
  // order listed.
  const std::vector<std::pair<const char*, int>> statuses = {
      {"Qorvi_End", Qorvi_End()},
      {"Qorvi_Dev_SetAcquisitionRotation", Qorvi_Dev_SetAcquisitionRotation(2)},
      {"Qorvi_Mem_NewBuffer", Qorvi_Mem_NewBuffer(&buf)},
      {"Qorvi_Mem_CopyArrayToBuffer", Qorvi_Mem_CopyArrayToBuffer(bytes, 4, &buf)},
      {"Qorvi_Mem_CopyBufferToArray", Qorvi_Mem_CopyBufferToArray(&buf, bytes, 16)},
      {"Qorvi_Mem_CopyImageArrayToBuffer", Qorvi_Mem_CopyImageArrayToBuffer(bytes, 4, 4, &buf)},
      {"Qorvi_Mem_LoadBufferFromFile", Qorvi_Mem_LoadBufferFromFile("/dev/null", &buf)},
      {"Qorvi_Mem_SaveBufferToFile", Qorvi_Mem_SaveBufferToFile("/tmp/x.bmp", &buf)},
      {"Qorvi_Fing_LoadFromMemory", Qorvi_Fing_LoadFromMemory(&buf, &quality)},
      {"Qorvi_Fing_LoadFromWSQ", Qorvi_Fing_LoadFromWSQ(&buf, &quality)},
      {"Qorvi_Fing_SaveToMemory", Qorvi_Fing_SaveToMemory(&buf, QORVI_KIND_500, &dpi)},
      {"Qorvi_Fing_SaveToWSQ", Qorvi_Fing_SaveToWSQ(&buf, 1.0f, QORVI_KIND_500, &dpi)},
      {"Qorvih_Fing_SaveToMemoryNative", Qorvih_Fing_SaveToMemoryNative(bytes, &w, &h)},
      {"Qorvi_Fing_GetNFIQ", Qorvi_Fing_GetNFIQ(&score, &version)},
      {"Qorvi_Fing_GetPAD", Qorvi_Fing_GetPAD(&score)},
  };
  for (const auto& [name, status] : statuses) EXPECT_EQ(status, QORVI_NOT_INITIALISED) << name;
  // These three calls return a pointer or a pixel rather than a status, so they refuse with null
  // or 255.
  EXPECT_EQ(Qorvi_Mem_GetImage(&buf, &info), nullptr);
  EXPECT_EQ(Qorvi_Mem_GetImagePixel(&buf, 0, 0), 255);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&buf, 0), nullptr);
  // The language, version and buffer-release calls work without a session.
  int language = 7;
  EXPECT_EQ(Qorvi_GetLanguage(&language), QORVI_OK);
  // The call must overwrite the 7 it was given.
  EXPECT_TRUE(language == 0 || language == 1);
  EXPECT_EQ(Qorvi_SetLanguage(-1), QORVI_OK);
  EXPECT_NE(Qorvi_Version(nullptr, nullptr, nullptr), QORVI_NOT_INITIALISED);
  // The buffer was never filled, because Qorvi_Mem_NewBuffer was refused.
  EXPECT_EQ(Qorvi_Mem_DeleteBuffer(&buf), QORVI_OK);
}

TEST(SdkWithoutSession, EveryCallAnswers20BeforeInitAndAfterEnd) {
  // This is not a fixture test, so no earlier test may have left a session open.
  ASSERT_EQ(Sdk_State().initialised, 0);
  ExpectAllRefused();
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  ExpectAllRefused();
}

TEST(SdkWithoutSession, BuffersOutliveTheSession) {
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  QorviBuffer buf{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  EXPECT_EQ(Qorvi_Mem_DeleteBuffer(&buf), QORVI_OK);
  const QorviBuffer zero{};
  // Deleting after Qorvi_End must still reset the whole struct to zero, compared byte by byte.
  EXPECT_EQ(std::memcmp(&buf, &zero, sizeof buf), 0);
}

using Session = SdkSession;

TEST_F(Session, StartsWithTheBlankImageAndDefaults) {
  const SdkState& s = Sdk_State();
  const analysis::FingerWorkContext& c = s.current;
  EXPECT_EQ(c.width, kBlankWidth);
  EXPECT_EQ(c.height, kBlankHeight);
  EXPECT_EQ(c.imageValid, 1u);
  EXPECT_EQ(c.fromAcquisition, 0u);
  // The first row is after the last row, and both row extents are 0.
  EXPECT_EQ(c.firstRow, 1);
  EXPECT_EQ(c.lastRow, 0);
  EXPECT_EQ(c.rowExtents[0], 0);
  EXPECT_EQ(c.rowExtents[1], 0);
  std::vector<uint8_t> image(size_t(kBlankWidth) * kBlankHeight, 0);
  int w = 0, h = 0;
  ASSERT_EQ(Qorvih_Fing_SaveToMemoryNative(image.data(), &w, &h), QORVI_OK);
  EXPECT_EQ(w, 296);
  EXPECT_EQ(h, 1708);
  // Every pixel of the blank image is 128.
  EXPECT_EQ(std::count(image.begin(), image.end(), 128), long(image.size()));
  EXPECT_EQ(s.reference.image, Sdk_ReferenceImageArea());
  EXPECT_EQ(s.scratch.image, nullptr);
  EXPECT_NE(s.scratch.orientationMap, nullptr);
  EXPECT_EQ(s.params.blockSize, 10);
  EXPECT_EQ(s.rotation, 1);
  EXPECT_EQ(s.creationMode, 1);
  EXPECT_EQ(std::string(s.cipher.constant.begin(), s.cipher.constant.end()), "Release-7.93-GBR");
  // All 16 bytes of the session key start at zero.
  EXPECT_EQ(std::count(s.cipher.sessionKey.begin(), s.cipher.sessionKey.end(), 0), 16);
}

TEST_F(Session, InitResetsTheSessionKeyAndReadsTheCipherConstant) {
  // The key is filled with 7 first, so the check below shows that Init zeroes it rather than that
  // it was already zero.
  Sdk_State().cipher.sessionKey.fill(7);
  TempFolder folder;
  const std::string settings = folder.Path("settings.conf");
  const std::string text = "TemplateCipherConstant = 000102030405060708090a0b0c0d0e0f\n";
  WriteFile(settings, std::vector<uint8_t>(text.begin(), text.end()));
  setenv("TESSARIGON_SETTINGS", settings.c_str(), 1);
  const int status = Qorvi_Init();
  // The variable is unset before the ASSERT, so a failing Init cannot leak it into later tests.
  unsetenv("TESSARIGON_SETTINGS");
  ASSERT_EQ(status, QORVI_OK);
  // The last of the sixteen hex bytes in the file, 0f, lands in constant[15].
  EXPECT_EQ(Sdk_State().cipher.constant[15], 0x0F);
  EXPECT_EQ(std::count(Sdk_State().cipher.sessionKey.begin(), Sdk_State().cipher.sessionKey.end(), 0), 16);
}

// Heap wrappers that count, and fail from a chosen allocation on.
struct CountingHeap {
  // The members are static because analysis::Heap holds plain function pointers, which cannot
  // carry state.
  static inline int allocations = 0, frees = 0, failAt = -1;
  static void* Allocate(uint32_t size) {
    // Once allocations reaches failAt, every later request fails. Failed requests are not counted:
    // with failAt 0 the very first allocation fails and allocations stays 0.
    if (failAt >= 0 && allocations >= failAt) return nullptr;
    ++allocations;
    return std::calloc(1, size);
  }
  static void Release(void* p) {
    ++frees;
    std::free(p);
  }
  static void Reset(int fail) { allocations = frees = 0, failAt = fail; }
  static inline const analysis::Heap heap{Allocate, Release};
};

TEST_F(Session, RepeatedInitFreesTheEarlierContexts) {
  // The fixture's session was opened on the default heap, so it is ended first; otherwise the
  // counting heap would see frees of blocks it never allocated.
  Qorvi_End();
  CountingHeap::Reset(-1);
  Sdk_SetHeap(&CountingHeap::heap);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  // The outstanding count stays at one session's 27 buffers after three Inits, so each Init frees
  // the contexts of the one before.
  EXPECT_EQ(CountingHeap::allocations - CountingHeap::frees, 27) << "three contexts of nine buffers, once";
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  EXPECT_EQ(CountingHeap::allocations, CountingHeap::frees);
}

TEST_F(Session, FailedAllocationLeavesNothingBehind) {
  Qorvi_End();
  Sdk_SetHeap(&CountingHeap::heap);
  // Making each of the first 27 allocations fail in turn, every failing Init must free what it
  // already got and leave no session.
  for (int failAt = 0; failAt < 27; ++failAt) {
    CountingHeap::Reset(failAt);
    EXPECT_EQ(Qorvi_Init(), QORVI_NO_MEMORY) << failAt;
    EXPECT_EQ(CountingHeap::allocations, CountingHeap::frees) << failAt;
    EXPECT_EQ(Sdk_State().initialised, 0);
    EXPECT_EQ(Qorvi_End(), QORVI_NOT_INITIALISED);
  }
  // A failure on a running session ends it.
  CountingHeap::Reset(-1);
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  // Twenty allocations into a second Init on a running session the heap fails; every block from
  // both sessions must be freed, and the session ends.
  CountingHeap::failAt = CountingHeap::allocations + 20;
  EXPECT_EQ(Qorvi_Init(), QORVI_NO_MEMORY);
  EXPECT_EQ(CountingHeap::allocations, CountingHeap::frees);
  EXPECT_EQ(Qorvi_Dev_SetAcquisitionRotation(0), QORVI_NOT_INITIALISED);
}

TEST_F(Session, RotationSetting) {
  const struct {
    // An invalid value resets the rotation to 1 instead of keeping the earlier 2, and 0 is
    // accepted but stored as 1.
    int value, status, stored;
  } cases[] = {{2, QORVI_OK, 2}, {0, QORVI_OK, 1},           {2, QORVI_OK, 2},           {1, QORVI_INVALID_MODE, 1},
               {2, QORVI_OK, 2}, {5, QORVI_INVALID_MODE, 1}, {-1, QORVI_INVALID_MODE, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Qorvi_Dev_SetAcquisitionRotation(c.value), c.status) << c.value;
    EXPECT_EQ(Sdk_State().rotation, c.stored) << c.value;
  }
}

// An acquisition library that records the calls it gets.
TEST_F(Session, EndPerformsThePendingExitThenEndsTheDriverSession) {
  FakeAcquisition& fake = FakeAcquisition::Install();
  Sdk_State().autoDetectionExitPending = 1;
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  // The pending exit runs init, config, leds and release before unload.
  EXPECT_EQ(fake.Log(), "init config(-1,2,2,2) leds(0000000000) release unload");
  EXPECT_EQ(Sdk_State().autoDetectionExitPending, 0);
  EXPECT_EQ(Sdk_State().current.orientationMap, nullptr) << "contexts freed";

  fake.calls.clear();
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  // With nothing pending, Qorvi_End only unloads the library.
  EXPECT_EQ(fake.Log(), "unload") << "nothing pending";
}

TEST_F(Session, PendingExitStatuses) {
  FakeAcquisition& fake = FakeAcquisition::Install();
  EXPECT_EQ(CheckExitAutodetection(), QORVI_OK);
  EXPECT_TRUE(fake.calls.empty());

  Sdk_State().autoDetectionExitPending = 1;
  Sdk_State().scannerBusy = 1;
  // A busy scanner postpones the exit and makes no driver calls.
  EXPECT_EQ(CheckExitAutodetection(), QORVI_SCANNER_BUSY);
  EXPECT_EQ(Sdk_State().autoDetectionExitPending, 1) << "still pending";
  Sdk_State().scannerBusy = 0;

  fake.statuses["config"] = 13;
  EXPECT_EQ(CheckExitAutodetection(), 13) << "the failing status, unchanged";
  // After the config failure the leds call is skipped, but release still runs.
  EXPECT_EQ(fake.Log(), "init config(-1,2,2,2) release");

  fake.calls.clear();
  fake.statuses = {{"release", 112}};
  Sdk_State().autoDetectionExitPending = 1;
  // When the other steps succeed, a failing release's status is returned.
  EXPECT_EQ(CheckExitAutodetection(), 112) << "else the release status";

  fake.calls.clear();
  fake.statuses = {{"init", 10}};
  Sdk_State().autoDetectionExitPending = 1;
  EXPECT_EQ(CheckExitAutodetection(), 10);
  // A failing init skips config and leds but still releases.
  EXPECT_EQ(fake.Log(), "init release");
}

}  // namespace
}  // namespace tg::sdk::test
