// The content field of a Type-1 record in both spellings of the IDC, as a
// reader of each edition expects it.
#include <gtest/gtest.h>

#include <vector>

#include "record_reader.hpp"
#include "tg/an2k/content_field.hpp"

namespace tg::an2k {
namespace {

using testing::RecordReader_Bytes;
using testing::RecordReader_Compare;

struct ContentCase {
  const char* name;
  std::vector<ContentEntry> records;
  IdcSpelling spelling;
  const char* shown;  // the whole record holding only field 1.003
};

TEST(An2kContentField, ListsTheRecordsInOrder) {
  const ContentCase cases[] = {
      {"empty list", {}, IdcSpelling::TwoDigits, "1.001:19<GS>1.003:1<US>0<FS>"},
      {"2011 spelling",
       {{2, 0}, {4, 1}, {14, 12}},
       IdcSpelling::Plain,
       "1.001:33<GS>1.003:1<US>3<RS>2<US>0<RS>4<US>1<RS>14<US>12<FS>"},
      {"2007 spelling",
       {{2, 0}, {4, 1}, {4, 12}},
       IdcSpelling::TwoDigits,
       "1.001:34<GS>1.003:1<US>3<RS>2<US>00<RS>4<US>01<RS>4<US>12<FS>"},
  };
  for (const ContentCase& c : cases) {
    TaggedRecord r(1);
    ASSERT_TRUE(r.AddSubfields(3, An2k_ContentField(c.records, c.spelling))) << c.name;
    EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes(c.shown), r.Bytes()), "") << c.name;
  }
}

}  // namespace
}  // namespace tg::an2k
