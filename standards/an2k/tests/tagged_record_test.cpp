// The tagged-record builder: bytes against records written by hand from the
// standard's layout, refusals that leave the record as it was, and writes
// that never pass the caller's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_reader.hpp"
#include "tg/an2k/tagged_record.hpp"

namespace tg::an2k {
namespace {

using testing::RecordReader_Bytes;
using testing::RecordReader_Compare;
using testing::RecordReader_Tagged;

void ExpectRecord(const TaggedRecord& r, const char* shown) {
  const std::vector<uint8_t> bytes = r.Bytes();
  EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes(shown), bytes), "");
  const auto read = RecordReader_Tagged(bytes);
  EXPECT_TRUE(read.ok) << read.error;
}

TEST(An2kTagged, DescriptiveRecordByHand) {
  TaggedRecord r(2);
  ASSERT_TRUE(r.AddText(2, "00"));
  ASSERT_TRUE(r.AddText(3, "0400"));
  ASSERT_TRUE(r.AddItems(30, {"DOE", "JOHN"}));
  ASSERT_TRUE(r.AddDate(35, 1970, 1, 2));
  ASSERT_TRUE(r.AddSubfields(40, std::vector<Items>{{"A", "1"}, {"B"}, {"", "C"}}));
  ASSERT_TRUE(r.AddNumber(41, -175));
  ASSERT_TRUE(r.AddText(43, ""));
  // Fields with their separators: 2.002 (9), 2.003 (11), 2.030 (15), 2.035 (15),
  // 2.040 (15), 2.041 (11), 2.043 (7) = 83; "2.001:", two digits and GS make 92.
  ExpectRecord(r,
               "2.001:92<GS>2.002:00<GS>2.003:0400<GS>2.030:DOE<US>JOHN<GS>2.035:19700102<GS>"
               "2.040:A<US>1<RS>B<RS><US>C<GS>2.041:-175<GS>2.043:<FS>");
}

TEST(An2kTagged, EmptyOptionalFieldIsLeftOut) {
  TaggedRecord r(14, 40);
  ASSERT_TRUE(r.AddNumber(2, 1));
  ASSERT_TRUE(r.AddOptionalText(20, ""));
  ASSERT_TRUE(r.AddOptionalText(903, "M0123"));
  EXPECT_FALSE(r.AddOptionalText(20, "a\x1D"));
  EXPECT_FALSE(r.AddOptionalText(1000, ""));
  // 14.002 (9) and 14.903 (13) = 22; "14.001:", two digits and GS make 32.
  ExpectRecord(r, "14.001:32<GS>14.002:1<GS>14.903:M0123<FS>");
}

TEST(An2kTagged, BinaryFieldComesLastAndEndsWithFs) {
  const std::vector<uint8_t> image = {0x1C, 0x00, 0x1D, 0xFF};  // data may hold any byte
  TaggedRecord r(14);
  ASSERT_TRUE(r.AddNumber(2, 1));
  ASSERT_TRUE(r.SetBinaryField(999, image));
  ASSERT_TRUE(r.AddText(20, "late"));  // still written before the data
  // 14.002 (9), 14.020 (12), "14.999:" (7), the data (4) and FS = 33; "14.001:", two
  // digits and GS make 43.
  ExpectRecord(r, "14.001:43<GS>14.002:1<GS>14.020:late<GS>14.999:<1C><00><1D><FF><FS>");
}

TEST(An2kTagged, RecordOfNothingButLength) { ExpectRecord(TaggedRecord(2), "2.001:8<FS>"); }

TEST(An2kTagged, RefusalsLeaveTheRecordUnchanged) {
  TaggedRecord r(14, 40);
  ASSERT_TRUE(r.AddText(2, "1"));
  const std::string before = r.Text();
  EXPECT_FALSE(r.AddText(4, "a\x1C"));
  EXPECT_FALSE(r.AddText(4,
                         "a\x1D"
                         "b"));
  EXPECT_FALSE(r.AddItems(18, {"1", "X\x1E"}));
  EXPECT_FALSE(r.AddSubfields(18, std::vector<Items>{{"ok"}, {"\x1F"}}));
  EXPECT_FALSE(r.AddText(1, "LEN is the builder's own"));
  EXPECT_FALSE(r.AddText(0, "x"));
  EXPECT_FALSE(r.AddText(1000, "x"));
  EXPECT_FALSE(r.AddDate(5, 2024, 13, -1));
  EXPECT_FALSE(r.AddDate(5, 2023, 2, 29));
  EXPECT_FALSE(r.Append(TaggedRecord(2)));
  EXPECT_EQ(r.Text(), before);
}

TEST(An2kTagged, TextLimitCountsTagsAndSeparators) {
  // "14.002:" GS is 8 bytes around the value.
  TaggedRecord r(14, 20);
  EXPECT_FALSE(r.AddText(2, std::string(13, 'x')));
  EXPECT_TRUE(r.AddText(2, std::string(12, 'x')));
  EXPECT_EQ(r.TextSize(), 20u);
  EXPECT_FALSE(r.AddText(3, ""));
  EXPECT_FALSE(r.SetBinaryField(999, {}));  // its tag is text too
}

TEST(An2kTagged, AppendKeepsTheOtherRecordsFieldsInOrder) {
  TaggedRecord head(2), tail(2);
  ASSERT_TRUE(head.AddText(2, "00"));
  ASSERT_TRUE(tail.AddText(4, "CAR"));
  ASSERT_TRUE(head.Append(tail));
  ASSERT_TRUE(head.AddText(11, "00.00"));
  ExpectRecord(head, "2.001:40<GS>2.002:00<GS>2.004:CAR<GS>2.011:00.00<FS>");
}

TEST(An2kTagged, ShortBufferIsRefusedAndUntouched) {
  TaggedRecord r(2);
  ASSERT_TRUE(r.AddText(2, "00"));
  const size_t len = r.Length();
  std::vector<uint8_t> out(len + 8, 0xAA);
  size_t written = 7;
  EXPECT_FALSE(r.Write(std::span(out).first(len - 1), written));
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(out, std::vector<uint8_t>(len + 8, 0xAA));
  ASSERT_TRUE(r.Write(std::span(out).first(len), written));
  EXPECT_EQ(written, len);
  EXPECT_EQ(out[len], 0xAA);
}

TEST(An2kTagged, LengthRollsOverToTheNextPowerOfTen) {
  // A rest of 91 bytes: "2.002:" + 84 characters + FS.
  TaggedRecord r(2);
  ASSERT_TRUE(r.AddText(2, std::string(84, 'v')));
  const std::vector<uint8_t> bytes = r.Bytes();
  ASSERT_EQ(bytes.size(), 101u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "2.001:101\x1D");
  const auto read = RecordReader_Tagged(bytes);
  EXPECT_TRUE(read.ok) << read.error;
}

}  // namespace
}  // namespace tg::an2k
