#include <gtest/gtest.h>

#include "template_fixtures.hpp"
#include "tg/templates/bdt_compact_card_codec.hpp"

namespace tg::templates {
namespace {

using namespace testing;

const TemplateCodec& Bdt() { return BdtCompactCardCodec(); }

TEST(BdtCompactTemplate, WritesTheGoldenBytesOfTwoMinutiae) {
  auto set = NewSet();
  RecordHeader_New(set->header, 300, 400);
  AddView(*set, 3, 0, 80, {Slot(1, 100, 200, 64, 50), Slot(2, 250, 10, 255, 100)});
  EXPECT_EQ(BdtCompactTemplate_HeaderLength(*set), 5u);
  EXPECT_EQ(Write(Bdt(), *set, false), Hex("7F2E 08 81 06  32 65 50  7E 05 BF"));
}

TEST(BdtCompactTemplate, HeaderIsShortUpTo41MinutiaeAndLongFrom42) {
  struct Case {
    int minutiae;
    const char* header;
  } cases[] = {{41, "7F2E 7D 81 7B"}, {42, "7F2E 8181 81 817E"}, {60, "7F2E 81B7 81 81B4"}};
  for (const Case& c : cases) {
    auto set = SetWithMinutiae(c.minutiae);
    const Bytes header = Hex(c.header);
    EXPECT_EQ(BdtCompactTemplate_HeaderLength(*set), header.size()) << c.minutiae;
    const Bytes bytes = Write(Bdt(), *set, false);
    EXPECT_EQ(bytes.size(), header.size() + 3u * c.minutiae);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(header.size())), header) << c.minutiae;
  }
}

TEST(BdtCompactTemplate, WritesAtMostSixtyMinutiaeOfViewZero) {
  auto set = SetWithMinutiae(80);
  EXPECT_EQ(Bdt().Size(*set, false), 7u + 180);
}

TEST(BdtCompactTemplate, ReadsBackAsOneViewOfA500By500Image) {
  auto set = SetWithMinutiae(42);
  auto back = NewSet();
  ASSERT_EQ(Bdt().Read(Write(Bdt(), *set, false), *back), status::kOk);
  ASSERT_EQ(back->viewCount, 1);
  EXPECT_EQ(back->header.width, 500);
  EXPECT_EQ(back->header.height, 500);
  EXPECT_EQ(back->header.xResolution, 197);
  const ViewSlot& v = back->views[0];
  EXPECT_EQ(v.fingerPosition, 0);
  EXPECT_EQ(v.fingerQuality, 100);
  ASSERT_EQ(v.minutiaeCount, 42);
  EXPECT_EQ(back->blocks[0].blockLength, 0);
  for (int i = 0; i < 42; ++i) {
    const MinutiaSlot& a = set->views[0].minutiae[i];
    EXPECT_EQ(Minutia_Type(v.minutiae[i]), Minutia_Type(a)) << i;
    EXPECT_NEAR(Minutia_X(v.minutiae[i]), Minutia_X(a), 2) << i;
    EXPECT_NEAR(Minutia_Y(v.minutiae[i]), Minutia_Y(a), 2) << i;
    EXPECT_EQ(v.minutiae[i].angle, a.angle & 0xFC) << i;
  }
  EXPECT_EQ(back->header.recordLength, 24u + 6 + 42 * 6);
}

TEST(BdtCompactTemplate, ReadsEveryLengthFormAndIgnoresPadding) {
  const Bytes forms[] = {
      Hex("7F2E 05 81 03 326550"),         Hex("7F2E 8105 81 03 326550"),          Hex("7F2E 820006 81 8103 326550"),
      Hex("7F2E 820007 81 820003 326550"), Hex("7F2E 05 81 03 326550 0000000000"),
  };
  for (const Bytes& bytes : forms) {
    auto set = NewSet();
    ASSERT_EQ(Bdt().Read(bytes, *set), status::kOk);
    ASSERT_EQ(set->views[0].minutiaeCount, 1);
    EXPECT_EQ(Minutia_X(set->views[0].minutiae[0]), 98);  // 50 x 197 / 100
    EXPECT_EQ(Minutia_Y(set->views[0].minutiae[0]), 198);
    EXPECT_EQ(Minutia_Type(set->views[0].minutiae[0]), kTypeEnding);
    EXPECT_EQ(set->views[0].minutiae[0].angle, 64);
  }
}

TEST(BdtCompactTemplate, ReadsAtMostAHundredMinutiae) {
  Bytes bytes = Hex("7F2E 82016F 81 82016B");  // 121 minutiae
  for (int i = 0; i < 121; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i), 0x40});
  auto set = NewSet();
  ASSERT_EQ(Bdt().Read(bytes, *set), status::kOk);
  EXPECT_EQ(set->views[0].minutiaeCount, 100);
}

TEST(BdtCompactTemplate, MalformedTemplatesGiveTheirStatus) {
  struct Case {
    const char* name;
    Bytes bytes;
    int expected;
  } cases[] = {
      {"no data", {}, status::kNoData},
      {"four bytes", Hex("7F2E 0281"), status::kNoData},
      {"first tag", Hex("7F2F 05 81 03 326550"), status::kBadHeader},
      {"inner tag", Hex("7F2E 05 82 03 326550"), status::kBadHeader},
      {"outer length past the data", Hex("7F2E 08 81 06 326550"), status::kBadHeader},
      {"outer and inner lengths disagree", Hex("7F2E 06 81 03 326550 00"), status::kBadHeader},
      {"inner length not a multiple of 3", Hex("7F2E 04 81 02 3265"), status::kBadHeader},
      {"length form 0x83", Hex("7F2E 83000005 81 03 326550"), status::kBadHeader},
      {"length form 0x80", Hex("7F2E 80 81 03 326550"), status::kBadHeader},
      {"truncated inner length", Hex("7F2E 03 81 8200"), status::kBadHeader},
      {"both top bits set", Hex("7F2E 05 81 03 3265C5"), status::kBadContent},
  };
  for (const Case& c : cases) {
    auto set = SetWithMinutiae(3);
    EXPECT_EQ(Bdt().Read(c.bytes, *set), c.expected) << c.name;
    EXPECT_EQ(set->viewCount, 0) << c.name;
  }
}

TEST(BdtCompactTemplate, WriteRefusesACoordinateBeyondOneByte) {
  auto set = NewSet();
  RecordHeader_New(set->header, 640, 640);
  AddView(*set, 0, 0, 50, {Slot(1, 600, 20, 0, 0)});
  int rc = -1;
  Write(Bdt(), *set, false, &rc);
  EXPECT_EQ(rc, status::kOutOfRange);
}

TEST(BdtCompactTemplate, EmptySetGivesAnEmptyTemplate) {
  auto set = NewSet();
  TemplateSet_Reset(*set);
  EXPECT_EQ(Write(Bdt(), *set, false), Hex("7F2E 02 81 00"));
}

}  // namespace
}  // namespace tg::templates
