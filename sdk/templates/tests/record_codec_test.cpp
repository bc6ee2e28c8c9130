#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "template_fixtures.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"

namespace tg::templates {
namespace {

using namespace testing;

const TemplateCodec& RecordCodec() { return Iso19794p2v2005Codec(RecordFormat::Record); }
const TemplateCodec& NormalCard() { return Iso19794p2v2005Codec(RecordFormat::NormalCard); }
const TemplateCodec& CompactCard() { return Iso19794p2v2005Codec(RecordFormat::CompactCard); }

// Two views on a 300 x 400 image: a ridge ending and a bifurcation with a
// packed mask block (3 x 2 blocks), then one other-type minutia on the last
// row of a second view (view 1, impression 2).
std::unique_ptr<TemplateSet> GoldenSet() {
  auto set = NewSet();
  RecordHeader_New(set->header, 300, 400);
  AddView(*set, 2, 0x00, 80, {Slot(1, 100, 200, 64, 50), Slot(2, 250, 10, 255, 100)});
  SetBlock(*set, 0, kPackedMaskType, Hex("0C 0C 0A 03 02 05 02 28 1E"));
  AddView(*set, 7, 0x12, 60, {Slot(0, 0, 399, 128, 0)});
  return set;
}

struct GoldenCase {
  const char* name;
  RecordFormat format;
  bool ext;
  const char* hex;
};

const GoldenCase kGolden[] = {
    {"record with extended data", RecordFormat::Record, true,
     "464D5200 20323000 00000043 0000 012C 0190 00C5 00C5 02 00"
     "02 00 50 02  4064 00C8 40 32  80FA 000A FF 64  000D 2711 0009 0C0C0A0302 05 02 28 1E"
     "07 12 3C 01  0000 018F 80 00  0000"},
    {"record without extended data", RecordFormat::Record, false,
     "464D5200 20323000 00000036 0000 012C 0190 00C5 00C5 02 00"
     "02 00 50 02  4064 00C8 40 32  80FA 000A FF 64  0000"
     "07 12 3C 01  0000 018F 80 00  0000"},
    // 0.01 mm: x 100 px -> 507, 250 -> 1269, y 200 -> 1015, 10 -> 50, 399 -> 2025; size 1522 x 2030.
    {"normal card", RecordFormat::NormalCard, false,
     "464D5200 20323000 00000033 0000 05F2 07EE 03E8 03E8 02 00"
     "02 00 50 02  41FB 03F7 40  84F5 0032 FF  0000"
     "07 12 3C 01  0000 07E9 80  0000"},
    // 0.1 mm: x 100 -> 50, 250 -> 126, y 200 -> 101, 10 -> 5, 399 -> 202; type x 64 + angle / 4.
    {"compact card", RecordFormat::CompactCard, false,
     "464D5200 20323000 0000002D 0000 0098 00CB 0064 0064 02 00"
     "02 00 50 02  32 65 50  7E 05 BF  0000"
     "07 12 3C 01  00 CA 20  0000"},
    {"compact card with extended data", RecordFormat::CompactCard, true,
     "464D5200 20323000 0000003A 0000 0098 00CB 0064 0064 02 00"
     "02 00 50 02  32 65 50  7E 05 BF  000D 2711 0009 0C0C0A0302 05 02 28 1E"
     "07 12 3C 01  00 CA 20  0000"},
};

TEST(FingerMinutiaeRecord, WritesTheGoldenBytesOfEachFormat) {
  auto set = GoldenSet();
  for (const GoldenCase& c : kGolden) {
    SCOPED_TRACE(c.name);
    const TemplateCodec& codec = Iso19794p2v2005Codec(c.format);
    int rc = -1;
    EXPECT_EQ(Write(codec, *set, c.ext, &rc), Hex(c.hex));
    EXPECT_EQ(rc, status::kOk);
  }
}

TEST(FingerMinutiaeRecord, HeldRecordLengthIsTheRecordFormatWithExtendedData) {
  auto set = GoldenSet();
  EXPECT_EQ(set->header.recordLength, RecordCodec().Size(*set, true));
}

TEST(FingerMinutiaeRecord, RecordFormatReadsBackToTheSameSet) {
  auto set = GoldenSet();
  const Bytes bytes = Write(RecordCodec(), *set, true);
  auto back = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *back), status::kOk);
  ASSERT_EQ(back->viewCount, 2);
  EXPECT_EQ(back->header.width, 300);
  EXPECT_EQ(back->header.height, 400);
  EXPECT_EQ(back->header.recordLength, bytes.size());
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(std::memcmp(&back->views[v], &set->views[v], 4 + 6 * set->views[v].minutiaeCount), 0) << v;
    EXPECT_EQ(back->blocks[v].blockLength, set->blocks[v].blockLength);
  }
  EXPECT_EQ(back->blocks[0].type, kPackedMaskType);
  EXPECT_EQ(std::memcmp(back->blocks[0].data, set->blocks[0].data, 9), 0);
  EXPECT_EQ(Write(RecordCodec(), *back, true), bytes);
}

// Card formats keep type and angle (the compact card in 64 steps) and move a
// coordinate by less than one unit of the format.
TEST(FingerMinutiaeRecord, CardFormatsReadBackWithinOneUnit) {
  struct Case {
    RecordFormat format;
    int tolerance;  // pixels
    int angleMask;
  } cases[] = {{RecordFormat::NormalCard, 1, 0xFF}, {RecordFormat::CompactCard, 2, 0xFC}};
  auto set = SetWithMinutiae(30);
  for (const Case& c : cases) {
    const TemplateCodec& codec = Iso19794p2v2005Codec(c.format);
    auto back = NewSet();
    ASSERT_EQ(codec.Read(Write(codec, *set, false), *back), status::kOk);
    ASSERT_EQ(back->views[0].minutiaeCount, 30);
    EXPECT_NEAR(back->header.width, 300, c.tolerance);
    for (int i = 0; i < 30; ++i) {
      const MinutiaSlot& a = set->views[0].minutiae[i];
      const MinutiaSlot& b = back->views[0].minutiae[i];
      EXPECT_EQ(Minutia_Type(b), Minutia_Type(a)) << i;
      EXPECT_NEAR(Minutia_X(b), Minutia_X(a), c.tolerance) << i;
      EXPECT_NEAR(Minutia_Y(b), Minutia_Y(a), c.tolerance) << i;
      EXPECT_EQ(b.angle, a.angle & c.angleMask) << i;
      EXPECT_EQ(b.quality, 0) << i;
    }
  }
}

TEST(FingerMinutiaeRecord, SizesOfAThirtyMinutiaView) {
  auto set = SetWithMinutiae(30);
  EXPECT_EQ(RecordCodec().Size(*set, false), 210u);
  EXPECT_EQ(NormalCard().Size(*set, false), 180u);
  EXPECT_EQ(CompactCard().Size(*set, false), 120u);
}

TEST(FingerMinutiaeRecord, CardFormatsWriteAtMostSixtyMinutiaePerView) {
  auto set = SetWithMinutiae(80);
  EXPECT_EQ(RecordCodec().Size(*set, false), 24u + 6 + 480);
  const Bytes card = Write(NormalCard(), *set, false);
  EXPECT_EQ(card.size(), 24u + 6 + 300);
  EXPECT_EQ(card[27], 60);
}

// A record of `views` views (header count `stated`), each of `count` record
// minutiae and no extended data.
Bytes RecordBytes(int stated, int views, int count) {
  Bytes out = Hex("464D5200 20323000 00000000 0000 012C 0190 00C5 00C5");
  out.push_back(uint8_t(stated));
  out.push_back(0);
  for (int v = 0; v < views; ++v) {
    for (uint8_t b : {uint8_t(v + 1), uint8_t(0), uint8_t(50), uint8_t(count)}) out.push_back(b);
    for (int i = 0; i < count; ++i) {
      const Bytes m = {0x40, uint8_t(i), 0x00, uint8_t(v), 0x10, 0x20};
      out.insert(out.end(), m.begin(), m.end());
    }
    out.push_back(0);
    out.push_back(0);
  }
  PutU32be(out.data() + 8, uint32_t(out.size()));
  return out;
}

TEST(FingerMinutiaeRecord, ReadsAtMostThirtyViews) {
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(RecordBytes(31, 31, 0), *set), status::kOk);
  EXPECT_EQ(set->viewCount, 30);
  EXPECT_EQ(set->header.viewCount, 30);
  EXPECT_EQ(set->views[29].fingerPosition, 30);
}

TEST(FingerMinutiaeRecord, ViewOfMoreThanAHundredMinutiaeKeepsAHundredAndTheNextViewStartsAfterAll) {
  Bytes bytes = RecordBytes(2, 2, 120);
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  ASSERT_EQ(set->viewCount, 2);
  EXPECT_EQ(set->views[0].minutiaeCount, 100);
  EXPECT_EQ(Minutia_X(set->views[0].minutiae[99]), 99);
  EXPECT_EQ(set->views[1].fingerPosition, 2);
  EXPECT_EQ(set->views[1].minutiaeCount, 100);
  EXPECT_EQ(Minutia_Y(set->views[1].minutiae[0]), 1);
}

TEST(FingerMinutiaeRecord, RecordWithoutViewsReadsAsAnEmptySet) {
  auto set = NewSet();
  EXPECT_EQ(RecordCodec().Read(RecordBytes(0, 0, 0), *set), status::kOk);
  EXPECT_EQ(set->viewCount, 0);
  EXPECT_EQ(set->header.width, 300);
}

TEST(FingerMinutiaeRecord, VersionBytesAreNotChecked) {
  Bytes bytes = RecordBytes(1, 1, 3);
  std::memcpy(bytes.data() + 4, "030\0", 4);
  auto set = NewSet();
  EXPECT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
}

TEST(FingerMinutiaeRecord, PaddingAfterTheRecordIsIgnored) {
  Bytes bytes = Write(RecordCodec(), *SetWithMinutiae(30), false);
  bytes.resize(216, 0);
  auto set = NewSet();
  EXPECT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  EXPECT_EQ(set->views[0].minutiaeCount, 30);
}

// Records at another resolution come to 197 per centimetre, minutiae too.
TEST(FingerMinutiaeRecord, ConvertsAnotherResolutionTo197) {
  Bytes bytes = RecordBytes(1, 1, 1);
  PutU16be(bytes.data() + 18, 394);
  PutU16be(bytes.data() + 20, 394);
  bytes[24 + 4 + 1] = 200;  // x
  bytes[24 + 4 + 3] = 101;  // y
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  EXPECT_EQ(set->header.width, 150);
  EXPECT_EQ(set->header.height, 200);
  EXPECT_EQ(set->header.xResolution, 197);
  EXPECT_EQ(Minutia_X(set->views[0].minutiae[0]), 100);
  EXPECT_EQ(Minutia_Y(set->views[0].minutiae[0]), 50);
}

// Outside bytes, each broken in one place.
struct MalformedCase {
  const char* name;
  RecordFormat format;
  Bytes bytes;
  int expected;
};

Bytes Patched(Bytes bytes, size_t offset, const Bytes& with) {
  if (bytes.size() < offset + with.size()) bytes.resize(offset + with.size());
  std::memcpy(bytes.data() + offset, with.data(), with.size());
  return bytes;
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  PutU32be(bytes.data() + 8, uint32_t(size));
  return bytes;
}

Bytes WithBlock(uint16_t areaLength, uint16_t type, uint16_t dataLength, size_t dataBytes) {
  Bytes bytes = RecordBytes(1, 1, 1);
  bytes.resize(bytes.size() - 2);
  for (uint16_t w : {areaLength, type, dataLength}) {
    bytes.push_back(uint8_t(w >> 8));
    bytes.push_back(uint8_t(w));
  }
  bytes.resize(bytes.size() + dataBytes, 0x11);
  PutU32be(bytes.data() + 8, uint32_t(bytes.size()));
  return bytes;
}

std::vector<MalformedCase> MalformedCases() {
  const Bytes good = RecordBytes(1, 1, 2);  // minutiae at 28 and 34, area length at 40
  const Bytes cardGood = Write(NormalCard(), *SetWithMinutiae(2), false);
  const Bytes compactGood = Write(CompactCard(), *SetWithMinutiae(2), false);
  return {
      {"no data", RecordFormat::Record, {}, status::kNoData},
      {"23 bytes", RecordFormat::Record, Bytes(good.begin(), good.begin() + 23), status::kNoData},
      {"format identifier", RecordFormat::Record, Patched(good, 0, Hex("464D5800")), status::kBadHeader},
      {"identifier without its zero", RecordFormat::Record, Patched(good, 3, {0x20}), status::kBadHeader},
      {"record length 23", RecordFormat::Record, Patched(good, 8, Hex("00000017")), status::kBadHeader},
      {"record longer than the data", RecordFormat::Record, Patched(good, 8, Hex("0000002B")), status::kBadHeader},
      {"width 0", RecordFormat::Record, Patched(good, 14, Hex("0000")), status::kBadHeader},
      {"height 0", RecordFormat::Record, Patched(good, 16, Hex("0000")), status::kBadHeader},
      {"x resolution 99", RecordFormat::Record, Patched(good, 18, Hex("0063")), status::kBadHeader},
      {"y resolution 0", RecordFormat::Record, Patched(good, 20, Hex("0000")), status::kBadHeader},
      {"width too large at 197", RecordFormat::Record, Patched(good, 14, Hex("FFFF0190 0064")), status::kBadHeader},
      {"width 0 at 197", RecordFormat::Record, Patched(good, 14, Hex("000A0190 4640")), status::kBadHeader},
      {"truncated view header", RecordFormat::Record, Cut(good, 26), status::kBadContent},
      {"truncated minutia", RecordFormat::Record, Cut(good, 37), status::kBadContent},
      {"no extended-data length", RecordFormat::Record, Cut(good, 40), status::kBadContent},
      {"minutia type 3", RecordFormat::Record, Patched(good, 34, {0xC0}), status::kBadContent},
      {"minutia quality 101", RecordFormat::Record, Patched(good, 33, {101}), status::kBadContent},
      {"reserved bits of y", RecordFormat::Record, Patched(good, 36, {0x40}), status::kBadContent},
      {"missing minutiae", RecordFormat::Record, Patched(good, 27, {3}), status::kBadContent},
      {"area shorter than a block header", RecordFormat::Record, WithBlock(2, 7, 0, 0), status::kBadContent},
      {"mask block past the data", RecordFormat::Record, WithBlock(20, kPackedMaskType, 16, 10), status::kBadContent},
      {"mask block longer than its area", RecordFormat::Record, WithBlock(14, kRunLengthMaskType, 12, 10),
       status::kBadContent},
      {"normal card type 3", RecordFormat::NormalCard, Patched(cardGood, 28, {0xC0}), status::kBadContent},
      {"normal card x beyond 14 bits at 197", RecordFormat::NormalCard,
       Patched(Patched(cardGood, 18, Hex("0064")), 28, Hex("7FFF")), status::kBadContent},
      {"compact card type 3", RecordFormat::CompactCard, Patched(compactGood, 30, {0xC5}), status::kBadContent},
  };
}

TEST(FingerMinutiaeRecord, MalformedRecordsGiveTheirStatusAndLeaveNoViews) {
  for (const MalformedCase& c : MalformedCases()) {
    SCOPED_TRACE(c.name);
    auto set = SetWithMinutiae(3);
    EXPECT_EQ(Iso19794p2v2005Codec(c.format).Read(c.bytes, *set), c.expected);
    EXPECT_EQ(set->viewCount, 0);
  }
}

TEST(FingerMinutiaeRecord, KeepsTheFirstBlockOfAnAreaAndSkipsTheRest) {
  Bytes bytes = RecordBytes(2, 2, 1);
  // View 0's area (at 34): a 3-byte block of type 9, then a second block.
  const Bytes area = Hex("000C 0009 0003 AABBCC 0008 0001 55");
  bytes.erase(bytes.begin() + 34, bytes.begin() + 36);
  bytes.insert(bytes.begin() + 34, area.begin(), area.end());
  PutU32be(bytes.data() + 8, uint32_t(bytes.size()));
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  ASSERT_EQ(set->viewCount, 2);
  EXPECT_EQ(set->blocks[0].type, 9);
  EXPECT_EQ(set->blocks[0].dataLength, 3);
  EXPECT_EQ(set->blocks[0].blockLength, 7);
  EXPECT_EQ(set->blocks[0].data[2], 0xCC);
  EXPECT_EQ(set->views[1].fingerPosition, 2);
}

// Writers that count a block's own header in its length: the block keeps the
// bytes of its area and the next view is found.
TEST(FingerMinutiaeRecord, ForeignBlockLongerThanItsAreaKeepsTheArea) {
  Bytes bytes = RecordBytes(2, 2, 1);
  const Bytes area = Hex("0009 0002 0009 0102030405");
  bytes.erase(bytes.begin() + 34, bytes.begin() + 36);
  bytes.insert(bytes.begin() + 34, area.begin(), area.end());
  PutU32be(bytes.data() + 8, uint32_t(bytes.size()));
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  EXPECT_EQ(set->blocks[0].dataLength, 5);
  EXPECT_EQ(set->views[1].fingerPosition, 2);
}

TEST(FingerMinutiaeRecord, ForeignBlockPastTheDataKeepsWhatIsThere) {
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(WithBlock(20, 2, 16, 10), *set), status::kOk);
  EXPECT_EQ(set->blocks[0].type, 2);
  EXPECT_EQ(set->blocks[0].dataLength, 10);
}

TEST(FingerMinutiaeRecord, BlockOf1024DataBytesIsKeptAsNone) {
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(WithBlock(1028, kPackedMaskType, 1024, 1024), *set), status::kOk);
  EXPECT_EQ(set->blocks[0].blockLength, 0);
  ASSERT_EQ(RecordCodec().Read(WithBlock(1027, kPackedMaskType, 1023, 1023), *set), status::kOk);
  EXPECT_EQ(set->blocks[0].blockLength, 1027);
}

TEST(FingerMinutiaeRecord, WriteRefusesCoordinatesTheFormatCannotHold) {
  struct Case {
    RecordFormat format;
    uint16_t x;
    int expected;
  } cases[] = {
      {RecordFormat::CompactCard, 504, status::kOk},          // 255 in 0.1 mm
      {RecordFormat::CompactCard, 505, status::kOutOfRange},  // 256 would wrap to 0
      {RecordFormat::NormalCard, 3227, status::kOk},
      {RecordFormat::NormalCard, 3228, status::kOutOfRange},  // would run into the type bits
  };
  for (const Case& c : cases) {
    auto set = NewSet();
    RecordHeader_New(set->header, 4000, 400);
    AddView(*set, 0, 0, 50, {Slot(2, c.x, 20, 0, 0)});
    int rc = -1;
    Write(Iso19794p2v2005Codec(c.format), *set, false, &rc);
    EXPECT_EQ(rc, c.expected) << int(c.format) << " x " << c.x;
  }
}

TEST(FingerMinutiaeRecord, WriteNeedsRoomForTheWholeRecord) {
  auto set = GoldenSet();
  Bytes out(RecordCodec().Size(*set, true) - 1);
  EXPECT_EQ(RecordCodec().Write(*set, true, out), status::kNoRoom);
}

TEST(FingerMinutiaeRecord, TemplateFormatArgumentSelectsTheFormat) {
  EXPECT_EQ(RecordFormat_FromTemplateFormat(1), RecordFormat::NormalCard);
  EXPECT_EQ(RecordFormat_FromTemplateFormat(2), RecordFormat::CompactCard);
  for (int other : {0, 3, 7, -1}) EXPECT_EQ(RecordFormat_FromTemplateFormat(other), RecordFormat::Record);
}

// A record published as test data by another implementation.
TEST(FingerMinutiaeRecord, ReadsThePublishedIsoRecord) {
  Bytes bytes;
  if (!ReadFile(std::string(TG_TESTDATA_DIR) + "/templates/fmr.iso2005", bytes)) {
    GTEST_SKIP() << "test data templates/fmr.iso2005 not found";
  }
  auto set = NewSet();
  ASSERT_EQ(RecordCodec().Read(bytes, *set), status::kOk);
  ASSERT_EQ(set->viewCount, 2);
  EXPECT_EQ(set->views[0].minutiaeCount, 27);
  EXPECT_EQ(set->views[1].minutiaeCount, 22);
  EXPECT_EQ(set->views[0].fingerPosition, 7);
  EXPECT_EQ(set->views[1].fingerPosition, 2);
  EXPECT_EQ(set->header.width, 512);
  EXPECT_EQ(set->header.height, 512);
  EXPECT_EQ(set->header.captureEquipment[1], 0xB5);
  // Its core and delta block says one byte more than the record holds.
  EXPECT_EQ(set->blocks[1].type, 2);
  EXPECT_EQ(set->blocks[1].dataLength, 37);
  auto again = NewSet();
  ASSERT_EQ(RecordCodec().Read(Write(RecordCodec(), *set, true), *again), status::kOk);
  EXPECT_EQ(again->views[1].minutiaeCount, 22);
}

}  // namespace
}  // namespace tg::templates
