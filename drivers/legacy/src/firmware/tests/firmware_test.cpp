/*
 * Exercises the firmware patching and upgrade code with gtest cases, each walking a table of
 * inputs and expected results. The patch tests check the padded and patched sizes. They check that
 * Firmware_Patch copies the words after the marker into the header and enciphers the rest so that
 * Firmware_Unpack gives it back, and that refused images stay untouched. The marker test points
 * TESSARIGON_SETTINGS at a temporary file and rewrites it for each case. The upgrade tests check
 * the plan for each kind, the receive time-outs, and what Upgrade_Run sends through a FakeAppLink.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "fake_app_link.hpp"
#include "firmware/firmware.hpp"

namespace tg::legacy {
namespace {

using fake::FakeAppLink;
using fake::ReplyPayload;

// Stands in for the firmware cipher: adds the block index and a key byte to
// every byte, so a block that is left out, enciphered twice or put in the
// wrong place shows.
class AddCipher : public PayloadCipher {
 public:
  void Encipher(uint8_t* data, size_t n) override {
    // i / 16 is the index of the 16-byte block, so byte 17 gains 1 + 0x5B; Decipher subtracts the
    // same amount, so the pair round-trips modulo 256.
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(data[i] + i / 16 + 0x5B);
  }
  void Decipher(uint8_t* data, size_t n) override {
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(data[i] - i / 16 - 0x5B);
  }
};

// Eight bytes planted in the test images and passed to Firmware_Patch as the marker to look for.
const FirmwareMarker kMarker = {0xC0, 0xDE, 0x17, 0x5A, 0x01, 0x5E, 0x1A, 0x0F};

// Fills the whole buffer with 0xEE so that any write past the patched capacity shows, then fills
// the first length bytes with i * 7 + 1 and writes the marker at offset at, overwriting 8 of them.
std::vector<uint8_t> ImageWithMarker(size_t length, size_t at, size_t capacity) {
  std::vector<uint8_t> image(capacity, 0xEE);
  for (size_t i = 0; i < length; ++i) image[i] = uint8_t(i * 7 + 1);
  std::copy(kMarker.begin(), kMarker.end(), image.begin() + std::ptrdiff_t(at));
  return image;
}

// The table bears out that padded is the smallest multiple of 16 at least length + 4, e.g. 1005 +
// 4 = 1009 rounds up to 1024; the patched capacity adds 6 bytes for the standard line and 4 for
// the Plomt line.
TEST(FirmwarePatch, PadsToWholeBlocksWithRoomForTheSum) {
  struct Case {
    uint64_t length, padded, standard, plomt;
  };
  const Case cases[] = {
      {1000, 1008, 1014, 1012},  // 8 bytes of padding
      {1005, 1024, 1030, 1028},  // 1,008 would leave 3
      {1004, 1008, 1014, 1012},  // exactly 4
      {1021, 1040, 1046, 1044}, {1024, 1040, 1046, 1044}, {0, 16, 22, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Firmware_PaddedLength(c.length), c.padded) << c.length;
    EXPECT_EQ(Firmware_PatchedCapacity(c.length, FirmwareLine::kStandard), c.standard) << c.length;
    EXPECT_EQ(Firmware_PatchedCapacity(c.length, FirmwareLine::kPlomt), c.plomt) << c.length;
  }
}

TEST(FirmwarePatch, MovesTheMarkedWordsToTheHeaderAndEnciphersTheSummedImage) {
  struct Case {
    FirmwareLine line;
    int order;
    size_t length, at;
  };
  // The last case puts the 8-byte marker at 991, so the 6 standard header bytes after it end
  // exactly at length 1005; the refusal test below moves them past the end.
  for (const Case& c : {Case{FirmwareLine::kStandard, 2, 1000, 100}, Case{FirmwareLine::kPlomt, 1, 1005, 0},
                        Case{FirmwareLine::kStandard, 1, 1005, 991}}) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " marker at " << c.at);
    const size_t header = size_t(Firmware_HeaderBytes(c.line));
    const size_t capacity = size_t(Firmware_PatchedCapacity(c.length, c.line));
    std::vector<uint8_t> image = ImageWithMarker(c.length, c.at, capacity + 8);
    const std::vector<uint8_t> original(image.begin(), image.begin() + std::ptrdiff_t(c.length));
    uint32_t length = uint32_t(c.length);
    AddCipher cipher;
    ASSERT_EQ(Firmware_Patch(image.data(), capacity, &length, c.line, kMarker, cipher, c.order), 0);
    ASSERT_EQ(length, capacity);
    EXPECT_EQ(image[capacity], 0xEE) << "nothing written past the capacity";
    // The first header bytes of the patched image are the ones that followed the marker in the
    // original.
    for (size_t i = 0; i < header; ++i) EXPECT_EQ(image[i], original[c.at + 8 + i]) << "header byte " << i;

    std::vector<uint8_t> head, body;
    // Unpack deciphers and checks the sum; the body keeps every original byte, marker and moved
    // words included, then zero padding, e.g. 1005 bytes followed by 15 zeros in a 1020-byte body.
    ASSERT_EQ(Firmware_Unpack(image.data(), length, c.line, cipher, c.order, &head, &body), 0);
    EXPECT_EQ(head, std::vector<uint8_t>(original.begin() + std::ptrdiff_t(c.at + 8),
                                         original.begin() + std::ptrdiff_t(c.at + 8 + header)));
    ASSERT_EQ(body.size(), Firmware_PaddedLength(c.length) - 4);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), body.begin()));
    EXPECT_TRUE(std::all_of(body.begin() + std::ptrdiff_t(c.length), body.end(), [](uint8_t b) { return b == 0; }));

    // The scanner's check notices one changed byte.
    image[header + 20] ^= 1;
    // Flipping one bit 20 bytes past the header makes Unpack answer 2, and a length one byte short
    // of the patched size makes it answer 1.
    EXPECT_EQ(Firmware_Unpack(image.data(), length, c.line, cipher, c.order, &head, &body), 2);
    EXPECT_EQ(Firmware_Unpack(image.data(), length - 1, c.line, cipher, c.order, &head, &body), 1);
  }
}

TEST(FirmwarePatch, RefusesWhatCannotBePatchedAndLeavesTheImageAlone) {
  struct Case {
    const char* what;
    size_t length, at;
    size_t capacityShort;
    bool marker;
  };
  // Each case must fail with 108 and leave both length and every byte as they were. The cases are:
  // no marker; a marker at 990 whose 6 header bytes would run to 1004, past length 1000; a buffer
  // one byte under the capacity; and an image shorter than the marker.
  const Case cases[] = {
      {"no marker", 1000, 0, 0, false},
      {"header words past the end", 1000, 990, 0, true},
      {"buffer one byte short", 1000, 100, 1, true},
      {"image shorter than the marker", 5, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t capacity = size_t(Firmware_PatchedCapacity(c.length, FirmwareLine::kStandard)) - c.capacityShort;
    std::vector<uint8_t> image(capacity, 0x33);
    for (size_t i = 0; i < c.length; ++i) image[i] = uint8_t(i);
    if (c.marker) std::copy(kMarker.begin(), kMarker.end(), image.begin() + std::ptrdiff_t(c.at));
    const std::vector<uint8_t> before = image;
    uint32_t length = uint32_t(c.length);
    AddCipher cipher;
    EXPECT_EQ(Firmware_Patch(image.data(), capacity, &length, FirmwareLine::kStandard, kMarker, cipher, 2), 108);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(image, before);
  }
}

TEST(FirmwareMarker, ComesFromTheSettings) {
  const std::string path = ::testing::TempDir() + "/firmware_settings.conf";
  const char* previous = std::getenv("TESSARIGON_SETTINGS");
  const std::string saved = previous ? previous : "";
  setenv("TESSARIGON_SETTINGS", path.c_str(), 1);
  struct Case {
    const char* file;
    FirmwareMarker marker;
  };
  // An empty file, a marker that is too short and one with non-hex digits all fall back to the
  // default; hex digits may be in either case.
  const Case cases[] = {
      {"", Firmware_DefaultMarker()},
      {"LegacyFirmwareMarker = 0102030405060a0B\n", {1, 2, 3, 4, 5, 6, 10, 11}},
      {"LegacyFirmwareMarker = 0102\n", Firmware_DefaultMarker()},
      {"LegacyFirmwareMarker = 01020304050607xx\n", Firmware_DefaultMarker()},
  };
  for (const Case& c : cases) {
    // The file is rewritten before each call, and each expectation relies on Firmware_Marker
    // reading it anew.
    std::ofstream(path) << c.file;
    EXPECT_EQ(Firmware_Marker(), c.marker) << c.file;
  }
  if (previous) {
    setenv("TESSARIGON_SETTINGS", saved.c_str(), 1);
  } else {
    unsetenv("TESSARIGON_SETTINGS");
  }
}

TEST(Upgrade, KindsAndTimeOuts) {
  struct PlanCase {
    int kind, status, upgradeKind;
    bool prepare, mustSucceed;
  };
  // Kinds 2, 4, 5 and 6 give a plan. Kinds 5 and 6 add a preparation step that only kind 5
  // requires to succeed. Kinds 1, 3 and 7 fail with 108.
  for (const PlanCase& c :
       {PlanCase{2, 0, 2, false, false}, PlanCase{4, 0, 1, false, false}, PlanCase{5, 0, 2, true, true},
        PlanCase{6, 0, 1, true, false}, PlanCase{3, 108, 0, false, false}, PlanCase{1, 108, 0, false, false},
        PlanCase{7, 108, 0, false, false}}) {
    UpgradePlan plan;
    ASSERT_EQ(Upgrade_Plan(c.kind, &plan), c.status) << "kind " << c.kind;
    if (c.status != 0) continue;
    EXPECT_EQ(plan.upgradeKind, c.upgradeKind) << "kind " << c.kind;
    EXPECT_EQ(plan.prepare, c.prepare) << "kind " << c.kind;
    EXPECT_EQ(plan.preparationMustSucceed, c.mustSucceed) << "kind " << c.kind;
  }
  struct TimeCase {
    int driver, port, variant, ms;
  };
  // The last argument comes back only in the variant-2 rows with port 0; every other row expects a
  // fixed time-out.
  for (const TimeCase& c :
       {TimeCase{1, 15, 3, 60000}, TimeCase{5, 15, 3, 40000}, TimeCase{0, 0, 4, 40000}, TimeCase{5, 0, 6, 15000},
        TimeCase{5, 0, 2, 1234}, TimeCase{2, 0, 2, 1234}, TimeCase{2, 300, 2, 60000}}) {
    EXPECT_EQ(Upgrade_TimeoutMs(c.driver, c.port, c.variant, 1234), c.ms)
        << "driver " << c.driver << " port " << c.port << " variant " << c.variant;
  }
}

TEST(Upgrade, SendsThePreparedImageUnderTheLongTimeOutAndRestoresIt) {
  AddCipher cipher;
  struct Case {
    int variant, kind;
    bool marker;
    int status;
    size_t sentLength;  // 0: nothing sent
    uint8_t upgradeKind;
  };
  const Case cases[] = {
      {1, 2, true, 103, 0, 0},    // variant 1 has no upgrade
      {3, 3, true, 108, 0, 0},    // no such kind
      {3, 2, true, 0, 1000, 2},   // as it is
      {3, 5, true, 0, 1012, 2},   // prepared: padded 1,008 and a 4-byte header
      {3, 5, false, 108, 0, 0},   // preparation must succeed
      {3, 6, false, 0, 1000, 1},  // preparation failure ignored
      {6, 4, true, 0, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " kind " << c.kind);
    FakeAppLink link;
    // A single queued reply answers the upgrade; the silent link further down has none.
    link.replies.push_back({0, ReplyPayload(3607, 0, {})});
    std::vector<uint8_t> image(1012, 0);
    for (size_t i = 0; i < 1000; ++i) image[i] = uint8_t(i);
    if (c.marker) std::copy(kMarker.begin(), kMarker.end(), image.begin() + 100);
    EXPECT_EQ(Upgrade_Run(link, {c.variant, 1, 15}, 1000, image.data(), image.size(), c.kind, kMarker, cipher),
              c.status);
    EXPECT_EQ(link.timeout, 1000);
    if (c.sentLength == 0) {
      EXPECT_TRUE(link.sent.empty());
      continue;
    }
    ASSERT_EQ(link.sent.size(), 1u);
    // Each sent frame is the image behind an 8-byte prefix whose byte 2 is the upgrade kind, byte
    // 3 is 2 and bytes 4 to 7 hold the image length.
    EXPECT_EQ(link.sent[0].size(), c.sentLength + 8);
    EXPECT_EQ(link.sent[0][2], c.upgradeKind);
    EXPECT_EQ(link.sent[0][3], 2);
    EXPECT_EQ(Wire_Get32(link.sent[0].data() + 4, 2), c.sentLength);
    // Driver 1 on port 15 gets the 60000 ms receive time-out in every sending case, as in the
    // time-out table above.
    EXPECT_EQ(link.receiveTimeouts, std::vector<int>{60000});
  }
  // A failed reply still restores the time-out.
  FakeAppLink silent;
  std::vector<uint8_t> image(1000, 0);
  // Kind 2 sends as is, with no preparation; with no reply the call fails with 114 after receiving
  // under the 40000 ms time-out of driver 5.
  EXPECT_EQ(Upgrade_Run(silent, {3, 5, 0}, 1000, image.data(), image.size(), 2, kMarker, cipher), 114);
  EXPECT_EQ(silent.receiveTimeouts, std::vector<int>{40000});
  EXPECT_EQ(silent.timeout, 1000);
}

}  // namespace
}  // namespace tg::legacy
