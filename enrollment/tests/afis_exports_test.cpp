/*
 * Tests the AFIS image-slot exports while a fake slap-tools maker, scripted with kMeasured and
 * kScore, does the measuring. Each fixture test starts the SDK, makes a work buffer, installs the
 * fake maker and clears both the module tools and every slot; TearDown undoes this in reverse. The
 * cases check that positions 0 to 24 are distinct slots, what an empty slot reads as, when a
 * quality is measured, and which arguments are refused without touching the store. They also check
 * reset, and that memory or rating failures leave a slot as it was and the next call works. A
 * last, fixture-free test exercises the exports between Qorvi_End and a new Qorvi_Init.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "QORVI_AFIS.h"
#include "allocation_counter.hpp"
#include "fake_slap_tools.hpp"
#include "tg/enrollment/afis_module.hpp"

namespace tg::enrollment {
namespace {

using test::FakeSlapTools;
using test::FakeSlapToolsScript;
using test::Pattern;

// The quality the fake reports when a measurement is asked for. A stored quality equal to it shows
// that the export measured instead of keeping the caller's value.
constexpr int kMeasured = 77;
// The NFIQ score the fake returns. A slot reading it back shows that rating ran on the stored
// image.
constexpr int kScore = 42;

struct AfisExports : ::testing::Test {
  QorviBuffer buffer{};
  void SetUp() override {
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
    ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
    // Installed before the module tools are reset, so the next tools the module makes come from
    // this fake.
    SetSlapToolsMaker([] { return std::make_unique<FakeSlapTools>(test::Script(kMeasured, kScore)); });
    Afis_ResetModuleTools();
    Qorvi_AFIS_ResetImageBuffers();
  }
  void TearDown() override {
    Qorvi_AFIS_ResetImageBuffers();
    // Clearing the maker returns later code in the same process to the inert tools.
    SetSlapToolsMaker(nullptr);
    Afis_ResetModuleTools();
    Qorvi_Mem_DeleteBuffer(&buffer);
    Qorvi_End();
  }
  // Puts a width x height pattern into the buffer.
  std::vector<uint8_t> Image(int width, int height, int seed) {
    // The pattern is returned so a test can compare what a slot gives back.
    std::vector<uint8_t> pixels = Pattern(width, height, seed);
    EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(pixels.data(), width, height, &buffer), QORVI_OK);
    return pixels;
  }
  // Defaults of -1 show whether an export wrote a field at all.
  struct StoredImage {
    int state = -1, quality = -1, nfiq = -1;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
  };
  StoredImage Read(int position) {
    StoredImage r;
    QorviBuffer out{};
    EXPECT_EQ(Qorvi_Mem_NewBuffer(&out), QORVI_OK);
    EXPECT_EQ(Qorvi_AFIS_GetFingerprintImage(position, &r.state, &r.quality, &out), QORVI_OK);
    // Its status is ignored here; tests that care about it call the export themselves.
    Qorvi_AFIS_GetFingerprintQualityNIST(position, &r.nfiq);
    // Pixels and size are copied only for a filled slot, so an empty slot reads as width 0 with no
    // pixels.
    if (r.state != 0) {
      const uint8_t* p = Qorvi_Mem_GetImage(&out, nullptr);
      r.width = out.width;
      r.height = out.height;
      if (p) r.pixels.assign(p, p + size_t(out.width) * size_t(out.height));
    }
    Qorvi_Mem_DeleteBuffer(&out);
    return r;
  }
};

// Every position reaches its own slot: what is set at one position is read
// back there and nowhere else; plain and rolled impressions of one finger
// are two slots.
TEST_F(AfisExports, EveryPositionHasItsOwnSlot) {
  for (int p = 0; p < 25; ++p) {
    // Each position gets its own width, 40 + p, and seed, so an image landing in the wrong slot
    // shows up; p = 7 stores 47 x 30.
    const auto pixels = Image(40 + p, 30, p);
    ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(p, &buffer, 10 + p), QORVI_OK) << p;
  }
  for (int p = 0; p < 25; ++p) {
    const StoredImage r = Read(p);
    EXPECT_EQ(r.state, 1) << p;
    EXPECT_EQ(r.quality, 10 + p) << p;
    // Every slot is rated on set, so each reads back the fake's score.
    EXPECT_EQ(r.nfiq, kScore) << p;
    EXPECT_EQ(r.width, 40 + p) << p;
    EXPECT_EQ(r.height, 30) << p;
    EXPECT_EQ(r.pixels, Pattern(40 + p, 30, p)) << p;
  }
}

TEST_F(AfisExports, AnEmptySlotReadsAsEmpty) {
  QorviBuffer untouched{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&untouched), QORVI_OK);
  int state = -1, quality = -1, nfiq = -1;
  // Slot 7 was cleared in SetUp and never set.
  EXPECT_EQ(Qorvi_AFIS_GetFingerprintImage(7, &state, &quality, &untouched), QORVI_OK);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(untouched.width, 0) << "the buffer is left alone";
  EXPECT_EQ(untouched.length, 0);
  // An empty slot is QORVI_NO_IMAGE from the NFIQ export but not from the image export.
  EXPECT_EQ(Qorvi_AFIS_GetFingerprintQualityNIST(7, &nfiq), QORVI_NO_IMAGE);
  EXPECT_EQ(nfiq, 0) << "the stored score is still written";
  Qorvi_Mem_DeleteBuffer(&untouched);
}

// Quality 0 or below is measured on a set; on an update only below 0 is.
TEST_F(AfisExports, QualityIsMeasuredWhenNotGiven) {
  struct Case {
    bool update;
    int quality, stored;
  };
  // A set measures at 0 and below, so 0 and -5 both store 77 while 1 and 100 stay. An update keeps
  // 0 and measures only at -1.
  const Case cases[] = {{false, 0, kMeasured}, {false, -5, kMeasured}, {false, 1, 1}, {false, 100, 100},
                        {true, 0, 0},          {true, -1, kMeasured},  {true, 33, 33}};
  for (const Case& c : cases) {
    Image(100, 120, 3);
    // Each case starts from the same slot holding quality 50, so one case cannot leak into the
    // next.
    ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(1, &buffer, 50), QORVI_OK);
    if (c.update) {
      // The update resizes slot 1 to 120 wide and 100 high, as the checks below expect.
      ASSERT_EQ(Qorvi_AFIS_UpdateFingerprintImage(1, 120, 100, c.quality), QORVI_OK);
    } else {
      ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(1, &buffer, c.quality), QORVI_OK);
    }
    const StoredImage r = Read(1);
    EXPECT_EQ(r.quality, c.stored) << (c.update ? "update " : "set ") << c.quality;
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.nfiq, kScore);
    if (c.update) {
      EXPECT_EQ(r.width, 120);
      EXPECT_EQ(r.height, 100);
    }
  }
}

// Arguments the exports refuse: 18, and the store as it was.
TEST_F(AfisExports, BadArgumentsLeaveTheStoreAlone) {
  const auto pixels = Image(50, 60, 1);
  // Position 20 is a four-finger slot and 9 a finger slot, both filled from the same pixels.
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(20, &buffer, 90), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(9, &buffer, 91), QORVI_OK);
  const StoredImage fourBefore = Read(20), littleBefore = Read(9);

  QorviBuffer big{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&big), QORVI_OK);
  // 1601 x 1500 is larger than either slot accepts, and 901 x 900 is larger than a finger slot
  // accepts.
  const std::vector<uint8_t> wide(1601 * 1500, 0x33);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(wide.data(), 1601, 1500, &big), QORVI_OK);
  QorviBuffer notImage{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&notImage), QORVI_OK);
  // A buffer holding plain bytes rather than an image.
  const char bytes[] = "not an image";
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(bytes, sizeof bytes, &notImage), QORVI_OK);

  int state = 0, quality = 0, nfiq = 0;
  struct Case {
    const char* what;
    int status;
  };
  // Every call runs while the array is built, in order, before any status is checked, so all of
  // them hit the store before it is compared.
  const Case cases[] = {
      {"set at 25", Qorvi_AFIS_SetFingerprintImage(25, &buffer, 10)},
      {"set at -1", Qorvi_AFIS_SetFingerprintImage(-1, &buffer, 10)},
      {"set from null", Qorvi_AFIS_SetFingerprintImage(20, nullptr, 10)},
      {"set from a buffer without an image", Qorvi_AFIS_SetFingerprintImage(20, &notImage, 10)},
      {"set 1601 x 1500 into a four-finger slot", Qorvi_AFIS_SetFingerprintImage(20, &big, 10)},
      {"set 1601 x 1500 into a finger slot", Qorvi_AFIS_SetFingerprintImage(9, &big, 10)},
      {"update at 25", Qorvi_AFIS_UpdateFingerprintImage(25, 10, 10, 10)},
      {"update to 901 x 900", Qorvi_AFIS_UpdateFingerprintImage(9, 901, 900, 10)},
      {"update to 0 x 10", Qorvi_AFIS_UpdateFingerprintImage(9, 0, 10, 10)},
      {"update to 1601 x 1500", Qorvi_AFIS_UpdateFingerprintImage(20, 1601, 1500, 10)},
      // A quality is 0-100 (below 0 asks for a measurement).
      {"set with quality 101", Qorvi_AFIS_SetFingerprintImage(20, &buffer, 101)},
      {"set with quality INT_MAX", Qorvi_AFIS_SetFingerprintImage(9, &buffer, INT_MAX)},
      {"update with quality 101", Qorvi_AFIS_UpdateFingerprintImage(9, 50, 60, 101)},
      {"update with quality INT_MAX", Qorvi_AFIS_UpdateFingerprintImage(20, 50, 60, INT_MAX)},
      {"get at 25", Qorvi_AFIS_GetFingerprintImage(25, &state, &quality, nullptr)},
      {"get at -1", Qorvi_AFIS_GetFingerprintImage(-1, &state, &quality, nullptr)},
      {"get without state", Qorvi_AFIS_GetFingerprintImage(9, nullptr, &quality, nullptr)},
      {"get without quality", Qorvi_AFIS_GetFingerprintImage(9, &state, nullptr, nullptr)},
      {"nfiq at 25", Qorvi_AFIS_GetFingerprintQualityNIST(25, &nfiq)},
      {"nfiq without score", Qorvi_AFIS_GetFingerprintQualityNIST(9, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, QORVI_INVALID_PARAMETER) << c.what;
  const StoredImage fourAfter = Read(20), littleAfter = Read(9);
  EXPECT_EQ(fourAfter.state, fourBefore.state);
  EXPECT_EQ(fourAfter.quality, fourBefore.quality);
  // Both slots were set from one buffer, so both must still hold that pattern.
  EXPECT_EQ(fourAfter.pixels, pixels);
  EXPECT_EQ(littleAfter.quality, littleBefore.quality);
  EXPECT_EQ(littleAfter.pixels, pixels);
  // The left little finger's plain and rolled slots stay empty.
  EXPECT_EQ(Read(9 + 10).state, 0);
  Qorvi_Mem_DeleteBuffer(&big);
  Qorvi_Mem_DeleteBuffer(&notImage);
}

TEST_F(AfisExports, ResetEmptiesEverySlot) {
  Image(30, 30, 2);
  // One position from each end of the range and two from the middle.
  for (int p : {0, 12, 22, 24}) ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(p, &buffer, 60), QORVI_OK);
  EXPECT_EQ(Qorvi_AFIS_ResetImageBuffers(), QORVI_OK);
  for (int p : {0, 12, 22, 24}) {
    int nfiq = -1;
    EXPECT_EQ(Read(p).state, 0) << p;
    // A reset slot gives both QORVI_NO_IMAGE and a score of 0, like one never set.
    EXPECT_EQ(Qorvi_AFIS_GetFingerprintQualityNIST(p, &nfiq), QORVI_NO_IMAGE) << p;
    EXPECT_EQ(nfiq, 0) << p;
  }
}

// Memory that cannot be had inside an export (here the slap tools, made
// anew by the next measurement) is QORVI_NO_MEMORY with the slot as it was,
// and the next call works.
TEST_F(AfisExports, AnAllocationThatFailsIsNoMemoryAndTheNextCallWorks) {
  Image(40, 30, 1);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 50), QORVI_OK);
  // Forces the next measurement to make new tools, which is the allocation the helper makes fail.
  Afis_ResetModuleTools();
  Image(50, 60, 2);
  bool failed = false;
  // Quality 0 asks for a measurement, so the export must make tools. failed confirms that an
  // allocation was really refused.
  EXPECT_EQ(tg::testing::FirstAllocationFails([&] { return Qorvi_AFIS_SetFingerprintImage(3, &buffer, 0); }, &failed),
            QORVI_NO_MEMORY);
  EXPECT_TRUE(failed);
  // The old 40 x 30 image and its quality 50 must survive the failed set.
  StoredImage r = Read(3);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.quality, 50);
  EXPECT_EQ(r.pixels, Pattern(40, 30, 1));

  // The same call with memory available measures and stores kMeasured.
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 0), QORVI_OK);
  r = Read(3);
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.quality, kMeasured);
  EXPECT_EQ(r.pixels, Pattern(50, 60, 2));
}

// Tools their maker cannot make (it ran out of memory and made none) are
// QORVI_NO_MEMORY with the slot as it was; the next call makes them.
TEST_F(AfisExports, ToolsThatCannotBeMadeAreNoMemory) {
  Image(40, 30, 1);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 50), QORVI_OK);
  int makes = 0;
  SetSlapToolsMaker([&makes]() -> std::unique_ptr<SlapTools> {
    // Only the first make returns null; MakeSlapTools turns that into bad_alloc.
    if (makes++ == 0) return nullptr;
    return std::make_unique<FakeSlapTools>(test::Script(kMeasured, kScore));
  });
  Afis_ResetModuleTools();
  Image(50, 60, 2);
  // The null from the maker reaches the caller as QORVI_NO_MEMORY.
  EXPECT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 0), QORVI_NO_MEMORY);
  StoredImage r = Read(3);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.quality, 50);
  EXPECT_EQ(r.pixels, Pattern(40, 30, 1));

  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 0), QORVI_OK);
  r = Read(3);
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.quality, kMeasured);
  EXPECT_EQ(r.nfiq, kScore);
}

// A rating that fails (memory gone inside it, the NFIQ module's computation
// failed) is the export's answer, and the slot keeps what it held: image,
// size, quality and score. The next rating that works stores as usual.
TEST_F(AfisExports, ARatingThatFailsLeavesTheSlotAsItWas) {
  struct Case {
    const char* what;
    int position;  // a plain finger, a rolled one, a slap
    bool update;
    int status;
  };
  // Covers a plain finger, a rolled one and a slap, for both set and update, with each failure
  // kind.
  const Case cases[] = {
      {"set, no memory", 3, false, QORVI_NO_MEMORY},
      {"set, module failed", 13, false, QORVI_PROCESSING_FAILED},
      {"set with a quality, no memory", 20, false, QORVI_NO_MEMORY},
      {"update, no memory", 3, true, QORVI_NO_MEMORY},
      {"update, module failed", 20, true, QORVI_PROCESSING_FAILED},
  };
  // Replaces the maker and resets the tools, so the next rating uses a fake whose NFIQ step
  // returns the given status.
  const auto toolsFailing = [](int status) {
    FakeSlapToolsScript script = test::Script(kMeasured, kScore);
    script.nfiqStatus = status;
    SetSlapToolsMaker([script] { return std::make_unique<FakeSlapTools>(script); });
    Afis_ResetModuleTools();
  };
  for (const Case& c : cases) {
    toolsFailing(0);
    Image(60, 70, 1);
    ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(c.position, &buffer, 40), QORVI_OK) << c.what;
    const StoredImage before = Read(c.position);

    toolsFailing(c.status);
    Image(80, 90, 2);
    // The slap case passes a quality of its own, so no quality is measured, yet the failing rating
    // still decides the answer.
    const int quality = c.position == 20 ? 55 : 0;
    EXPECT_EQ(c.update ? Qorvi_AFIS_UpdateFingerprintImage(c.position, 70, 60, -1)
                       : Qorvi_AFIS_SetFingerprintImage(c.position, &buffer, quality),
              c.status)
        << c.what;
    const StoredImage after = Read(c.position);
    EXPECT_EQ(after.state, before.state) << c.what;
    // 40 is the quality of the first, successful set, not 55 or a measurement.
    EXPECT_EQ(after.quality, 40) << c.what;
    EXPECT_EQ(after.nfiq, kScore) << c.what;
    EXPECT_EQ(after.width, 60) << c.what;
    EXPECT_EQ(after.height, 70) << c.what;
    EXPECT_EQ(after.pixels, Pattern(60, 70, 1)) << c.what;

    toolsFailing(0);
    EXPECT_EQ(c.update ? Qorvi_AFIS_UpdateFingerprintImage(c.position, 70, 60, -1)
                       : Qorvi_AFIS_SetFingerprintImage(c.position, &buffer, quality),
              QORVI_OK)
        << c.what;
    const StoredImage again = Read(c.position);
    EXPECT_EQ(again.nfiq, kScore) << c.what;
    // A set stores the new 80-wide buffer, while an update resizes to 70 wide.
    EXPECT_EQ(again.width, c.update ? 70 : 80) << c.what;
  }
}

}  // namespace
}  // namespace tg::enrollment

namespace tg::enrollment {
namespace {

// Without the SDK the image exports still keep the store whole: a caller's
// image cannot be taken (18), and a copy out passes on the SDK's status.
TEST(AfisExportsWithoutSdk, KeepTheStoreWhole) {
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  QorviBuffer buffer{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
  const auto pixels = test::Pattern(64, 80, 4);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(pixels.data(), 64, 80, &buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 70), QORVI_OK);
  // Ends the SDK with slot 3 still filled, so the store outlives the session.
  ASSERT_EQ(Qorvi_End(), QORVI_OK);

  // Without the SDK the caller's buffer cannot be read, so the set is refused.
  EXPECT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 20), QORVI_INVALID_PARAMETER);
  int state = 0, quality = 0;
  QorviBuffer out{};
  // The copy out fails with the SDK's status, but state and quality are still written from the
  // slot.
  EXPECT_EQ(Qorvi_AFIS_GetFingerprintImage(3, &state, &quality, &out), QORVI_NOT_INITIALISED);
  EXPECT_EQ(state, kSlotSet);
  EXPECT_EQ(quality, 70);
  // With no buffer to fill, the SDK is not needed and the call succeeds.
  EXPECT_EQ(Qorvi_AFIS_GetFingerprintImage(3, &state, &quality, nullptr), QORVI_OK);

  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&out), QORVI_OK);
  // After a new Qorvi_Init the image set in the earlier session comes back unchanged.
  ASSERT_EQ(Qorvi_AFIS_GetFingerprintImage(3, &state, &quality, &out), QORVI_OK);
  const uint8_t* back = Qorvi_Mem_GetImage(&out, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 64 * 80), pixels);
  Qorvi_AFIS_ResetImageBuffers();
  Qorvi_Mem_DeleteBuffer(&out);
  Qorvi_Mem_DeleteBuffer(&buffer);
  Qorvi_End();
}

}  // namespace
}  // namespace tg::enrollment
