// The test reader is the check every record test relies on, so it must
// catch the faults a builder can make: each case breaks one rule by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_reader.hpp"

namespace tg::an2k::testing {
namespace {

std::vector<uint8_t> Type4(uint32_t len, uint8_t idc, uint8_t fgp, uint16_t hll, uint16_t vll, uint8_t gca,
                           size_t dataBytes) {
  std::vector<uint8_t> r = {
      uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len), idc, 0, fgp, 255, 255, 255, 255, 255, 0,
      uint8_t(hll >> 8),  uint8_t(hll),       uint8_t(vll >> 8), uint8_t(vll), gca};
  r.resize(r.size() + dataBytes, 0x55);
  return r;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(An2kReader, AcceptsWellFormedRecords) {
  const auto tagged = RecordReader_Tagged(RecordReader_Bytes("2.001:30<GS>2.002:07<GS>2.030:A<US>B<RS>C<FS>"));
  ASSERT_TRUE(tagged.ok) << tagged.error;
  const Record& r = tagged.records[0];
  EXPECT_EQ(r.type, 2);
  EXPECT_EQ(r.idc, 7);
  EXPECT_EQ(r.Text(30),
            "A\x1F"
            "B\x1E"
            "C");
  EXPECT_EQ(r.FindField(30)->subfields, (std::vector<std::vector<std::string>>{{"A", "B"}, {"C"}}));
  EXPECT_EQ(r.Text(31), "<missing>");

  const auto binary = RecordReader_Tagged(RecordReader_Bytes("14.001:29<GS>14.002:1<GS>14.999:<1C><1D><FS>"));
  ASSERT_TRUE(binary.ok) << binary.error;
  EXPECT_TRUE(binary.records[0].FindField(999)->binary);
  EXPECT_EQ(binary.records[0].Text(999), "\x1C\x1D");

  const auto t4 = RecordReader_Type4(Type4(22, 1, 2, 2, 2, 0, 4));
  ASSERT_TRUE(t4.ok) << t4.error;
  EXPECT_EQ(t4.records[0].hll, 2);
}

TEST(An2kReader, RejectsBrokenTaggedRecords) {
  struct Case {
    const char* what;
    const char* shown;
  };
  for (const Case& c : {
           Case{"LEN one short", "2.001:17<GS>2.002:07<FS>"},
           Case{"LEN one long", "2.001:19<GS>2.002:07<FS>"},
           Case{"LEN with a leading zero", "2.001:018<GS>2.002:0<FS>"},
           Case{"ends with GS", "2.001:18<GS>2.002:07<GS>"},
           Case{"FS inside", "2.001:27<GS>2.002:07<FS>2.003:1<FS>"},
           Case{"field of another type", "2.001:27<GS>2.002:07<GS>3.003:1<FS>"},
           Case{"two-digit field number", "2.001:26<GS>2.002:07<GS>2.03:1<FS>"},
           Case{"fields out of order", "2.001:27<GS>2.003:07<GS>2.002:1<FS>"},
           Case{"a field repeated", "2.001:27<GS>2.002:07<GS>2.002:1<FS>"},
           Case{"first field not LEN", "2.002:18<GS>2.001:07<FS>"},
           Case{"bytes after the record", "2.001:18<GS>2.002:07<FS>x"},
           Case{"binary data outside types 10 and up", "2.001:18<GS>2.999:<1C><1D><FS>"},
           Case{"CNT count not matching its entries", "1.001:23<GS>1.003:1<US>2<RS>4<US>1<FS>"},
           Case{"CNT entry without IDC", "1.001:21<GS>1.003:1<US>1<RS>4<FS>"},
           Case{"Type-1 without CNT", "1.001:20<GS>1.002:0502<FS>"},
       }) {
    const auto read = RecordReader_Tagged(RecordReader_Bytes(c.shown));
    EXPECT_FALSE(read.ok) << c.what;
  }
}

TEST(An2kReader, RejectsBrokenType4Records) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : {
           Case{"LEN below the header", Type4(17, 1, 2, 2, 2, 1, 0)},
           Case{"LEN past the bytes", Type4(23, 1, 2, 2, 2, 1, 4)},
           Case{"LEN short of the bytes", Type4(21, 1, 2, 2, 2, 1, 4)},
           Case{"no finger position", Type4(22, 1, 255, 2, 2, 1, 4)},
           Case{"HLL 0", Type4(22, 1, 2, 0, 2, 1, 4)},
           Case{"unknown compression", Type4(22, 1, 2, 2, 2, 7, 4)},
           Case{"raw data not HLL x VLL", Type4(23, 1, 2, 2, 2, 0, 5)},
           Case{"header cut", std::vector<uint8_t>(17, 0)},
       }) {
    EXPECT_FALSE(RecordReader_Type4(c.bytes).ok) << c.what;
  }
}

TEST(An2kReader, TransactionMustHoldWhatCntLists) {
  const auto type1 = RecordReader_Bytes("1.001:27<GS>1.003:1<US>2<RS>2<US>0<RS>4<US>5<FS>");
  const auto type2 = RecordReader_Bytes("2.001:18<GS>2.002:00<FS>");
  const auto good = RecordReader_Transaction(Join({type1, type2, Type4(22, 5, 2, 2, 2, 0, 4)}));
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.records.size(), 3u);

  EXPECT_FALSE(RecordReader_Transaction(Join({type1, type2, Type4(22, 6, 2, 2, 2, 0, 4)})).ok) << "wrong IDC";
  EXPECT_FALSE(RecordReader_Transaction(Join({type1, type2})).ok) << "record missing";
  EXPECT_FALSE(RecordReader_Transaction(Join({type1, type2, Type4(22, 5, 2, 2, 2, 0, 4), type2})).ok)
      << "record not listed";
  EXPECT_FALSE(RecordReader_Transaction(Join({type1, Type4(22, 0, 2, 2, 2, 0, 4), type2})).ok) << "order swapped";
  EXPECT_FALSE(RecordReader_Transaction(type2).ok) << "no Type-1";
}

TEST(An2kReader, ComparisonNamesTheFirstDifferingItem) {
  const auto a = RecordReader_Bytes("2.001:18<GS>2.002:07<FS>");
  EXPECT_EQ(RecordReader_Compare(a, a), "");
  const std::string diff = RecordReader_Compare(a, RecordReader_Bytes("2.001:18<GS>2.002:08<FS>"));
  EXPECT_NE(diff.find("expected \"2.002:07\", got \"2.002:08\""), std::string::npos) << diff;
  EXPECT_NE(RecordReader_Compare(a, RecordReader_Bytes("2.001:18<GS>2.002:07<GS>")), "");
}

}  // namespace
}  // namespace tg::an2k::testing
