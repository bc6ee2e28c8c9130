// The ANSI/NIST-ITL 1-2011 record exports. Expected records are written by
// hand from the standard's field layout; every record an export writes goes
// through the test reader (syntax, LEN, CNT, Type-4 header) before anything
// else looks at it.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "jp2_test_support.hpp"
#include "record_reader.hpp"
#include "test_images.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::imagetools {
namespace {

using an2k::testing::Record;
using an2k::testing::RecordReader_Bytes;
using an2k::testing::RecordReader_Compare;
using an2k::testing::RecordReader_Show;
using an2k::testing::RecordReader_Tagged;
using an2k::testing::RecordReader_Transaction;
using an2k::testing::RecordReader_Type4;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

// Uncompressed pixels, separator bytes among them (image data may hold any).
std::vector<uint8_t> RawImage(int width, int height) {
  std::vector<uint8_t> image(size_t(width) * size_t(height));
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(0x1C + i * 37);
  return image;
}

// A device unique identifier of the standard's shortest form: 'M' and a MAC
// address.
constexpr const char* kDeviceId = "M00163E5A2B7C";

// The arguments of a Type-14 export, with the values most cases keep: an
// uncompressed image of the smallest size the record takes, 10 x 10.
struct Type14Args {
  int idc = 1;
  unsigned fgp = 1;
  int nqm = 0;
  int amp = 2;
  std::string src = "SRC";
  std::string dui = kDeviceId;
  std::string com = "C";
  int year = 2024, month = 3, day = 7;
  int hll = 10, vll = 10;
  int cga = 0;
  std::vector<uint8_t> image = RawImage(10, 10);
};

// An export's result, its bytes, and that nothing past them was written.
struct Output {
  int status = -1;
  int length = -7;  // what the export left in its length out value
  std::vector<uint8_t> bytes;
  bool guardIntact = true;
};

Output Finish(int status, int length, const std::vector<uint8_t>& buffer) {
  Output o;
  o.status = status;
  o.length = length;
  const size_t used = status == 0 ? size_t(length) : 0;
  o.bytes.assign(buffer.begin(), buffer.begin() + long(used));
  // Nothing past the record; on a refusal nothing at all.
  for (size_t i = used; i < buffer.size(); ++i) o.guardIntact = o.guardIntact && buffer[i] == kGuard;
  return o;
}

Output ExportType1(int capacity) {
  std::vector<uint8_t> buffer(size_t(std::max(capacity, 0)) + kGuardBytes, kGuard);
  int length = -7;
  const int status = Qorvi_ANSIRecord1_Export2011(reinterpret_cast<char*>(buffer.data()), capacity, &length);
  return Finish(status, length, buffer);
}

Output ExportType14(const Type14Args& a, int capacity) {
  std::vector<uint8_t> buffer(size_t(std::max(capacity, 0)) + kGuardBytes, kGuard);
  int length = -7;
  const int status = Qorvi_ANSIRecord14_Export2011(
      reinterpret_cast<char*>(buffer.data()), capacity, &length, a.idc, a.fgp, a.nqm, a.amp, a.src.c_str(),
      a.dui.c_str(), a.com.c_str(), a.year, a.month, a.day, a.hll, a.vll, a.cga, a.image.data(), int(a.image.size()));
  return Finish(status, length, buffer);
}

Output ExportType4(int idc, unsigned fgp, int gca, const std::vector<uint8_t>& image, int capacity) {
  std::vector<uint8_t> buffer(size_t(std::max(capacity, 0)) + kGuardBytes, kGuard);
  const int status =
      Qorvi_ANSIRecord4_Export2011(buffer.data(), capacity, nullptr, idc, fgp, gca, image.data(), int(image.size()));
  const int length = status == 0 ? int(18 + image.size()) : -7;
  return Finish(status, length, buffer);
}

class RecordExports : public ::testing::Test {
 protected:
  static constexpr int kRoomy = 1 << 20;

  // A Type-1 record that lists one Type-14 record unless told otherwise.
  void Reset(const char* tot = "CAR", bool listRecord = true) {
    ASSERT_EQ(Qorvi_ANSIRecord1_Reset("D", "O", "T", tot, 2024, 3, 7), 0);
    if (listRecord) {
      ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 1), 0);
    }
  }

  // A record the export must write, checked by the reader.
  Record Type1() {
    const Output o = ExportType1(kRoomy);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.guardIntact);
    last_ = o.bytes;
    const auto read = RecordReader_Tagged(o.bytes);
    EXPECT_TRUE(read.ok) << read.error << "\n" << RecordReader_Show(o.bytes);
    return read.ok ? read.records[0] : Record();
  }

  Record Type14(const Type14Args& a) {
    const Output o = ExportType14(a, kRoomy);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.guardIntact);
    last_ = o.bytes;
    const auto read = RecordReader_Tagged(o.bytes);
    EXPECT_TRUE(read.ok) << read.error << "\n" << RecordReader_Show(o.bytes);
    return read.ok ? read.records[0] : Record();
  }

  Record Type4(int idc, unsigned fgp, int gca, const std::vector<uint8_t>& image) {
    const Output o = ExportType4(idc, fgp, gca, image, kRoomy);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.guardIntact);
    last_ = o.bytes;
    const auto read = RecordReader_Type4(o.bytes);
    EXPECT_TRUE(read.ok) << read.error;
    return read.ok ? read.records[0] : Record();
  }

  std::vector<uint8_t> last_;
};

// ---- Type-1 -------------------------------------------------------------

TEST_F(RecordExports, Type1ByHand) {
  Reset("A");
  Type1();
  // 1.002 (11), 1.003 (15), 1.004 (8), 1.005 (15), 1.007-1.009 (8 each), 1.011 and 1.012
  // (12 each) = 97 bytes; "1.001:", three digits and GS make 107.
  EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes("1.001:107<GS>1.002:0502<GS>1.003:1<US>1<RS>14<US>1<GS>"
                                                    "1.004:A<GS>1.005:20240307<GS>1.007:D<GS>1.008:O<GS>1.009:T<GS>"
                                                    "1.011:00.00<GS>1.012:00.00<FS>"),
                                 last_),
            "");
}

TEST_F(RecordExports, Type1CarriesTheResetFieldsInOrder) {
  ASSERT_EQ(Qorvi_ANSIRecord1_Reset("DAI01", "ORI02", "TCN03", "CAR", 1999, 12, 31), 0);
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 1), 0);
  const Record r = Type1();
  EXPECT_EQ(r.Text(4), "CAR");
  EXPECT_EQ(r.Text(5), "19991231");
  EXPECT_EQ(r.Text(7), "DAI01");
  EXPECT_EQ(r.Text(8), "ORI02");
  EXPECT_EQ(r.Text(9), "TCN03");
}

TEST_F(RecordExports, ResolutionsFollowTheListedRecordTypes) {
  struct Case {
    std::vector<std::pair<int, int>> pairs;
    const char* resolution;
  };
  for (const Case& c : {Case{{{2, 0}}, "00.00"}, Case{{{2, 0}, {14, 1}}, "00.00"}, Case{{{4, 1}}, "19.69"},
                        Case{{{14, 1}, {4, 2}}, "19.69"}}) {
    Reset("CAR", false);
    for (auto [type, idc] : c.pairs) ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(type, idc), 0);
    const Record r = Type1();
    EXPECT_EQ(r.Text(11), c.resolution) << c.pairs.size() << " pairs";
    EXPECT_EQ(r.Text(12), c.resolution) << c.pairs.size() << " pairs";
  }
}

TEST_F(RecordExports, ContentListInOrderWithATwoDigitCount) {
  Reset("CAR", false);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(i % 2 ? 4 : 14, i), 0);
  const Record r = Type1();
  const auto& cnt = r.FindField(3)->subfields;
  ASSERT_EQ(cnt.size(), 11u);
  EXPECT_EQ(cnt[0], (std::vector<std::string>{"1", "10"}));
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(cnt[size_t(i) + 1], (std::vector<std::string>{i % 2 ? "4" : "14", std::to_string(i)})) << i;
}

TEST_F(RecordExports, ExportLeavesTheRecordAsItWas) {
  Reset("CAR");
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(4, 1), 0);
  Type1();
  const std::vector<uint8_t> first = last_;
  Type1();
  EXPECT_EQ(RecordReader_Compare(first, last_), "");
  // A reset starts over: list and fields. A transaction holds at least one
  // record besides the Type-1 record, so the empty list is refused.
  Reset("ABC", false);
  const Output empty = ExportType1(kRoomy);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.length, -7);
  EXPECT_TRUE(empty.guardIntact);
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(2, 0), 0);
  const Record r = Type1();
  EXPECT_EQ(r.FindField(3)->subfields.size(), 2u);
  EXPECT_EQ(r.Text(4), "ABC");
}

TEST_F(RecordExports, LengthRollsOverToFourDigits) {
  // With a one-letter dai the rest after LEN is r bytes; a dai 990 - r bytes
  // longer makes a rest of 990, and 990 + 1 + 6 + 3 = 1000 would need a
  // fourth digit: LEN is 1001. One byte less gives 999.
  Reset();
  const size_t rest = Type1().length - 10;
  ASSERT_LT(rest, 990u);
  for (auto [extra, length] : {std::pair{990 - rest, size_t(1001)}, {989 - rest, size_t(999)}}) {
    const std::string dai = "D" + std::string(extra, 'd');
    ASSERT_EQ(Qorvi_ANSIRecord1_Reset(dai.c_str(), "O", "T", "CAR", 2024, 3, 7), 0);
    ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 1), 0);
    Type1();
    ASSERT_EQ(last_.size(), length);
    const std::string head = "1.001:" + std::to_string(length) + "<GS>";
    EXPECT_EQ(RecordReader_Show(std::span(last_).first(head.size() - 3)), head);
  }
}

// What the fields of the reset take: 1.004 one to 16 letters, 1.007 to 1.009
// at least one printable ASCII character, 1.005 a day of the calendar; the
// tagged text at most 1,024 bytes. A refused reset starts no record.
TEST_F(RecordExports, ResetAtTheLimitsOfItsFields) {
  // Four text fields and the date with a three-letter tot: 1.004 (10), 1.005 (15),
  // 1.008 and 1.009 (8 each), and 1.007 with the dai (7 + its length).
  const std::string longestDai(1024 - 10 - 15 - 8 - 8 - 7, 'd');
  struct Case {
    const char* what;
    std::string dai, ori, tcn, tot;
    int year, month, day;
    int status;
  };
  const Case cases[] = {
      {"tagged text of 1,024 bytes", longestDai, "O", "T", "CAR", 2024, 1, 1, 0},
      {"tagged text past 1,024 bytes", longestDai + "d", "O", "T", "CAR", 2024, 1, 1, 1},
      {"tot of one letter", "D", "O", "T", "C", 2024, 1, 1, 0},
      {"tot of 16 letters", "D", "O", "T", "ABCDEFGHIJKLMNOP", 2024, 1, 1, 0},
      {"tot of 17 letters", "D", "O", "T", "ABCDEFGHIJKLMNOPQ", 2024, 1, 1, 1},
      {"empty tot", "D", "O", "T", "", 2024, 1, 1, 1},
      {"tot with a digit", "D", "O", "T", "CAR1", 2024, 1, 1, 1},
      {"tot with a space", "D", "O", "T", "C R", 2024, 1, 1, 1},
      {"agencies of every kind of printable character", " !/09:@AZ[`az{~", "~", " ", "CAR", 2024, 1, 1, 0},
      {"empty dai", "", "O", "T", "CAR", 2024, 1, 1, 1},
      {"empty ori", "D", "", "T", "CAR", 2024, 1, 1, 1},
      {"empty tcn", "D", "O", "", "CAR", 2024, 1, 1, 1},
      {"tab in the dai", "D\tA", "O", "T", "CAR", 2024, 1, 1, 1},
      {"DEL in the ori", "D", "O\x7F", "T", "CAR", 2024, 1, 1, 1},
      {"a byte past ASCII in the tcn", "D", "O", "T\xC3\xA9", "CAR", 2024, 1, 1, 1},
      {"FS in the dai", "a\x1C", "O", "T", "CAR", 2024, 1, 1, 1},
      {"GS in the ori", "D", "\x1D", "T", "CAR", 2024, 1, 1, 1},
      {"RS in the tcn", "D", "O", "\x1E", "CAR", 2024, 1, 1, 1},
      {"US in the tot", "D", "O", "T", "C\x1FR", 2024, 1, 1, 1},
      {"first day of year 1", "D", "O", "T", "CAR", 1, 1, 1, 0},
      {"last day of year 9999", "D", "O", "T", "CAR", 9999, 12, 31, 0},
      {"29 February of a leap year", "D", "O", "T", "CAR", 2024, 2, 29, 0},
      {"29 February of another year", "D", "O", "T", "CAR", 2023, 2, 29, 1},
      {"31 April", "D", "O", "T", "CAR", 2024, 4, 31, 1},
      {"day 0", "D", "O", "T", "CAR", 2024, 1, 0, 1},
      {"month 13", "D", "O", "T", "CAR", 2024, 13, 1, 1},
      {"year 0", "D", "O", "T", "CAR", 0, 1, 1, 1},
      {"five-digit year", "D", "O", "T", "CAR", 10000, 1, 1, 1},
      {"negative month", "D", "O", "T", "CAR", 2024, -1, 1, 1},
  };
  for (const Case& c : cases) {
    Reset();
    EXPECT_EQ(
        Qorvi_ANSIRecord1_Reset(c.dai.c_str(), c.ori.c_str(), c.tcn.c_str(), c.tot.c_str(), c.year, c.month, c.day),
        c.status)
        << c.what;
    EXPECT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 1), 0) << c.what;
    const Output o = ExportType1(kRoomy);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_TRUE(o.guardIntact) << c.what;
    if (c.status == 0) {
      const auto read = RecordReader_Tagged(o.bytes);
      ASSERT_TRUE(read.ok) << c.what << ": " << read.error;
      EXPECT_EQ(read.records[0].Text(4), c.tot) << c.what;
      EXPECT_EQ(read.records[0].Text(7), c.dai) << c.what;
    } else {
      EXPECT_EQ(o.length, -7) << c.what;
    }
  }
  const char* nulls[][4] = {
      {nullptr, "O", "T", "CAR"}, {"D", nullptr, "T", "CAR"}, {"D", "O", nullptr, "CAR"}, {"D", "O", "T", nullptr}};
  for (const auto& n : nulls) EXPECT_EQ(Qorvi_ANSIRecord1_Reset(n[0], n[1], n[2], n[3], 2024, 1, 1), 1);
}

// 1.003 lists at most 99 records, of the types a 2011 transaction holds,
// each with an IDC of 0 to 99.
TEST_F(RecordExports, ContentListLimits) {
  Reset("CAR", false);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, i), 0) << i;
  EXPECT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 99), 1);
  EXPECT_EQ(Type1().FindField(3)->subfields.size(), 100u);

  struct Case {
    int type, idc;
    int status;
  };
  const Case cases[] = {
      {2, 0, 0},
      {4, 99, 0},
      {7, 1, 0},
      {10, 1, 0},
      {13, 1, 0},
      {14, 0, 0},
      {22, 1, 0},
      {98, 1, 0},
      {99, 1, 0},
      {14, 100, 1},
      {14, 1000, 1},
      {4, -1, 1},
      {1, 0, 1},
      {0, 0, 1},
      {3, 1, 1},
      {5, 1, 1},
      {6, 1, 1},
      {23, 1, 1},
      {97, 1, 1},
      {100, 0, 1},
      {-4, 1, 1},
      {14, INT_MAX, 1},
      {INT_MIN, INT_MIN, 1},
  };
  Reset("CAR", false);
  size_t listed = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(Qorvi_ANSIRecord1_AddRecord(c.type, c.idc), c.status) << c.type << " " << c.idc;
    if (c.status == 0) ++listed;
  }
  const Record r = Type1();
  const auto& cnt = r.FindField(3)->subfields;
  ASSERT_EQ(cnt.size(), listed + 1);
  EXPECT_EQ(cnt[2], (std::vector<std::string>{"4", "99"}));
}

TEST_F(RecordExports, Type1BufferChecks) {
  Reset();
  const int length = int(Type1().length);
  for (int capacity : {length - 1, 1, 0, -1, INT_MIN}) {
    const Output o = ExportType1(capacity);
    EXPECT_EQ(o.status, 1) << capacity;
    EXPECT_EQ(o.length, -7) << capacity;
    EXPECT_TRUE(o.guardIntact) << capacity;
  }
  const Output exact = ExportType1(length);
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.length, length);
  EXPECT_TRUE(exact.guardIntact);
  char out[256];
  int outLength = 0;
  EXPECT_EQ(Qorvi_ANSIRecord1_Export2011(nullptr, 256, &outLength), 1);
  EXPECT_EQ(Qorvi_ANSIRecord1_Export2011(out, 256, nullptr), 1);
}

// ---- Type-14 ------------------------------------------------------------

TEST_F(RecordExports, Type14ByHand) {
  const Type14Args a;
  Type14(a);
  // 14.002-14.017 (148 bytes), 14.018 (12), 14.020 (9), 14.022 (13), 14.031 (10), 14.901 (9),
  // 14.903 (21), "14.999:" (7), 100 image bytes and FS: 330 bytes; "14.001:", three digits
  // and GS make 341.
  std::vector<uint8_t> expected = RecordReader_Bytes(
      "14.001:341<GS>14.002:1<GS>14.003:0<GS>14.004:SRC<GS>14.005:20240307<GS>14.006:10<GS>14.007:10<GS>"
      "14.008:1<GS>14.009:500<GS>14.010:500<GS>14.011:NONE<GS>14.012:8<GS>14.013:2<GS>14.016:500<GS>"
      "14.017:500<GS>14.018:2<US>XX<GS>14.020:C<GS>14.022:2<US>254<GS>14.031:30<GS>14.901:3<GS>"
      "14.903:M00163E5A2B7C<GS>14.999:");
  expected.insert(expected.end(), a.image.begin(), a.image.end());
  expected.push_back(0x1C);
  EXPECT_EQ(RecordReader_Compare(expected, last_), "");
}

std::vector<uint8_t> WsqStream(int width, int height) {
  return test::WsqStreamOf(test::FingerprintImage(width, height), "comment");
}

std::vector<uint8_t> Jp2File(int width, int height) { return test::Jp2FileOf(test::FingerprintImage(width, height)); }

// NIST's WSQ stream of a uniform 500 x 500 image (its Huffman tables have no
// codes), or nothing when the test data are missing.
std::vector<uint8_t> NistBlankStream() {
  std::ifstream in(std::string(TG_TESTDATA_DIR) + "/wsq-blank/white-500.wsq", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RecordExports, Type14CompressionNamesOfTheStandard) {
  const std::vector<uint8_t> wsq = WsqStream(70, 66), jp2 = Jp2File(64, 48);
  const std::pair<int, const char*> named[] = {{0, "NONE"}, {1, "WSQ20"}, {4, "JP2"}, {5, "JP2L"}};
  for (auto [cga, name] : named) {
    Type14Args a;
    a.cga = cga;
    if (cga == 1) a.image = wsq;
    if (cga >= 4) a.image = jp2;
    EXPECT_EQ(Type14(a).Text(11), name) << cga;
  }
  // JPEGB, JPEGL and PNG images carry sizes the record cannot check.
  for (int cga : {2, 3, 6, -1, 7, 255}) {
    Type14Args a;
    a.cga = cga;
    a.image = wsq;
    const Output o = ExportType14(a, kRoomy);
    EXPECT_EQ(o.status, 1) << cga;
    EXPECT_TRUE(o.guardIntact) << cga;
  }
}

// 14.006 and 14.007 state the image's own size, whatever the caller says.
TEST_F(RecordExports, Type14SizeComesFromTheImage) {
  const std::vector<uint8_t> wsq = WsqStream(123, 77), jp2 = Jp2File(97, 61);
  struct Case {
    int cga;
    const std::vector<uint8_t>* image;
    int hll, vll;
    const char* width;
    const char* height;
  };
  for (const Case& c : {Case{1, &wsq, 500, 500, "123", "77"}, Case{1, &wsq, 0, 0, "123", "77"},
                        Case{4, &jp2, 61, 97, "97", "61"}, Case{5, &jp2, 1, 1, "97", "61"}}) {
    Type14Args a;
    a.cga = c.cga;
    a.image = *c.image;
    a.hll = c.hll;
    a.vll = c.vll;
    const Record r = Type14(a);
    EXPECT_EQ(r.Text(6), c.width) << c.cga << " " << c.hll;
    EXPECT_EQ(r.Text(7), c.height) << c.cga << " " << c.vll;
  }
  // Uncompressed data: the caller's size, which must account for every byte.
  Type14Args raw;
  raw.image = RawImage(12, 10);
  raw.hll = 12;
  raw.vll = 10;
  EXPECT_EQ(Type14(raw).Text(6), "12");
  for (auto [hll, vll] : {std::pair{10, 10}, {120, 0}, {0, 120}, {11, 11}, {-12, -10}}) {
    raw.hll = hll;
    raw.vll = vll;
    const Output o = ExportType14(raw, kRoomy);
    EXPECT_EQ(o.status, 1) << hll << "x" << vll;
    EXPECT_TRUE(o.guardIntact);
  }
}

// A WSQ stream whose frame header states another size: the records read
// only the header.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> s, int width, int height) {
  size_t at = 2;  // after SOI, each segment: marker, length (counting itself), body
  while (at + 4 <= s.size() && !(s[at] == 0xFF && s[at + 1] == 0xA2)) at += 2 + size_t((s[at + 2] << 8) | s[at + 3]);
  // SOF: marker, length, black, white, height, width.
  EXPECT_LE(at + 10, s.size());
  s[at + 6] = uint8_t(height >> 8);
  s[at + 7] = uint8_t(height);
  s[at + 8] = uint8_t(width >> 8);
  s[at + 9] = uint8_t(width);
  return s;
}

// 14.006 and 14.007 take 10 to 99,999 pixels, whether the size comes from
// the caller or from the image's header.
TEST_F(RecordExports, Type14ImageSizeLimits) {
  const std::vector<uint8_t> wsq = WsqStream(72, 68);
  struct Case {
    int cga;
    int width, height;
    int status;
  };
  for (const Case& c :
       {Case{0, 10, 10, 0}, Case{0, 9, 12, 1}, Case{0, 12, 9, 1}, Case{0, 99999, 10, 0}, Case{0, 100000, 10, 1},
        Case{0, 10, 100000, 1}, Case{1, 10, 40, 0}, Case{1, 9, 40, 1}, Case{1, 40, 9, 1}}) {
    Type14Args a;
    a.cga = c.cga;
    a.hll = c.width;
    a.vll = c.height;
    a.image = c.cga == 0 ? std::vector<uint8_t>(size_t(c.width) * size_t(c.height), 0x80)
                         : WithFrameSize(wsq, c.width, c.height);
    const Output o = ExportType14(a, kRoomy);
    EXPECT_EQ(o.status, c.status) << c.cga << ": " << c.width << "x" << c.height;
    EXPECT_TRUE(o.guardIntact);
    if (c.status == 0) {
      const auto read = RecordReader_Tagged(o.bytes);
      ASSERT_TRUE(read.ok) << read.error;
      EXPECT_EQ(read.records[0].Text(6), std::to_string(c.width));
      EXPECT_EQ(read.records[0].Text(7), std::to_string(c.height));
    }
  }
}

// The texts and the IDC of a Type-14 record at the standard's limits: the
// IDC 0-99; the source agency mandatory; the comment optional, up to 126
// characters; the device unique identifier optional, 13 to 16 printable
// ASCII characters beginning with 'M' (MAC address) or 'P' (processor id).
// An optional text left empty leaves its field out.
TEST_F(RecordExports, Type14FieldLimits) {
  struct Case {
    const char* what;
    std::function<void(Type14Args&)> change;
    int status;
    int field;             // a field to look at in a record written (0: none)
    const char* expected;  // its value, or "<missing>"
  };
  const std::string comment126(126, 'c'), comment127(127, 'c');
  const Case cases[] = {
      {"IDC 0", [](Type14Args& a) { a.idc = 0; }, 0, 2, "0"},
      {"IDC 99", [](Type14Args& a) { a.idc = 99; }, 0, 2, "99"},
      {"IDC 100", [](Type14Args& a) { a.idc = 100; }, 1, 0, nullptr},
      {"IDC 1000", [](Type14Args& a) { a.idc = 1000; }, 1, 0, nullptr},
      {"a negative IDC", [](Type14Args& a) { a.idc = -3; }, 1, 0, nullptr},
      {"source agency of one character", [](Type14Args& a) { a.src = "S"; }, 0, 4, "S"},
      {"empty source agency", [](Type14Args& a) { a.src = ""; }, 1, 0, nullptr},
      {"comment of 126 characters", [&](Type14Args& a) { a.com = comment126; }, 0, 20, comment126.c_str()},
      {"comment of 127 characters", [&](Type14Args& a) { a.com = comment127; }, 1, 0, nullptr},
      {"empty comment", [](Type14Args& a) { a.com = ""; }, 0, 20, "<missing>"},
      {"empty device id", [](Type14Args& a) { a.dui = ""; }, 0, 903, "<missing>"},
      {"device id of 13 characters", [](Type14Args& a) { a.dui = "M00163E5A2B7C"; }, 0, 903, "M00163E5A2B7C"},
      {"device id of 16 characters", [](Type14Args& a) { a.dui = "P0123456789ABCDE"; }, 0, 903, "P0123456789ABCDE"},
      {"device id of 12 characters", [](Type14Args& a) { a.dui = "M00163E5A2B7"; }, 1, 0, nullptr},
      {"device id of 17 characters", [](Type14Args& a) { a.dui = "P0123456789ABCDEF"; }, 1, 0, nullptr},
      {"device id beginning with neither M nor P", [](Type14Args& a) { a.dui = "X00163E5A2B7C"; }, 1, 0, nullptr},
      {"device id with a tab", [](Type14Args& a) { a.dui = "M00163E5\tA2B7C"; }, 1, 0, nullptr},
      {"device id with a byte past ASCII", [](Type14Args& a) { a.dui = "M00163E5A2B7\xC3\xA9"; }, 1, 0, nullptr},
      {"capture date 29 February 2024",
       [](Type14Args& a) {
         a.month = 2;
         a.day = 29;
       },
       0, 5, "20240229"},
      {"capture date 30 February",
       [](Type14Args& a) {
         a.month = 2;
         a.day = 30;
       },
       1, 0, nullptr},
  };
  for (const Case& c : cases) {
    Type14Args a;
    c.change(a);
    const Output o = ExportType14(a, kRoomy);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_TRUE(o.guardIntact) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(o.length, -7) << c.what;
      continue;
    }
    const auto read = RecordReader_Tagged(o.bytes);
    ASSERT_TRUE(read.ok) << c.what << ": " << read.error;
    EXPECT_EQ(read.records[0].Text(c.field), c.expected) << c.what;
  }
}

// A stream whose Huffman tables have no codes (NIST's encoder writes a
// uniform image so) goes into both image records.
TEST_F(RecordExports, WsqStreamOfAUniformImage) {
  const std::vector<uint8_t> blank = NistBlankStream();
  if (blank.empty()) GTEST_SKIP() << "test data missing: wsq-blank";
  const Record r4 = Type4(1, 0, 1, blank);
  EXPECT_EQ(r4.hll, 500);
  EXPECT_EQ(r4.vll, 500);
  Type14Args a;
  a.cga = 1;
  a.image = blank;
  const Record r14 = Type14(a);
  EXPECT_EQ(r14.Text(6), "500");
  EXPECT_EQ(r14.Text(7), "500");
}

TEST_F(RecordExports, Type14FingerAmputationAndQuality) {
  struct Case {
    unsigned fgp;
    int amp;
    int nqm;
    const char* finger;
    const char* amputation;  // nullptr: no field 14.018
    const char* quality;
  };
  for (const Case& c : {
           Case{0, 0, 0, "1", nullptr,
                "1\x1F"
                "254"},
           Case{9, 1, 5, "10", "10\x1FSR",
                "10\x1F"
                "5"},
           Case{10, 2, -5, "0", "0\x1FXX",
                "0\x1F"
                "254"},
           Case{12, 3, 255, "0", "0\x1FUP",
                "0\x1F"
                "255"},
           Case{3, 1, 254, "4", "4\x1FSR",
                "4\x1F"
                "254"},
           Case{0xFFFFFFFFu, -1, 1, "0", "0\x1FUP",
                "0\x1F"
                "1"},
       }) {
    Type14Args a;
    a.fgp = c.fgp;
    a.amp = c.amp;
    a.nqm = c.nqm;
    const Record r = Type14(a);
    EXPECT_EQ(r.Text(13), c.finger) << c.fgp;
    if (c.amputation) {
      EXPECT_EQ(r.Text(18), c.amputation) << c.amp;
    } else {
      EXPECT_EQ(r.FindField(18), nullptr) << c.amp;
    }
    EXPECT_EQ(r.Text(22), c.quality) << c.nqm;
  }
}

TEST_F(RecordExports, Type14Refusals) {
  // The tagged text without the source agency, from a record with a
  // one-character one: everything but LEN, the image bytes and FS.
  Type14Args base;
  base.src = "S";
  const Record r = Type14(base);
  const size_t lenField = std::string("14.001:").size() + std::to_string(r.length).size() + 1;
  const size_t text = r.length - lenField - base.image.size() - 1 - base.src.size();
  Type14Args longest = base;
  longest.src.assign(1024 - text, 's');
  Type14(longest);

  struct Case {
    const char* what;
    Type14Args args;
  };
  std::vector<Case> cases;
  auto add = [&cases](const char* what, auto change) {
    Type14Args a;
    change(a);
    cases.push_back({what, a});
  };
  add("tagged text past 1,024 bytes", [&](Type14Args& a) {
    a = longest;
    a.src += "s";
  });
  add("FS in the source", [](Type14Args& a) { a.src = "a\x1C"; });
  add("GS in the comment", [](Type14Args& a) { a.com = "\x1D"; });
  add("RS in the device id", [](Type14Args& a) { a.dui = "M00163E5A2B7\x1E"; });
  add("US in the comment", [](Type14Args& a) {
    a.com =
        "a\x1F"
        "b";
  });
  add("no image bytes", [](Type14Args& a) { a.image.clear(); });
  add("a date of nine digits", [](Type14Args& a) { a.year = 12345; });
  // 14.022 takes the scores 1-5, 254 and 255 only.
  for (int nqm : {6, 37, 45, 80, 100, 253, 256, INT_MAX})
    add("a quality score the field cannot take", [nqm](Type14Args& a) { a.nqm = nqm; });
  add("a negative width", [](Type14Args& a) { a.hll = -5; });
  add("a negative height", [](Type14Args& a) { a.vll = -1; });
  add("a negative width of a WSQ image", [](Type14Args& a) {
    a.cga = 1;
    a.image = WsqStream(70, 66);
    a.hll = -5;
  });
  for (const Case& c : cases) {
    const Output o = ExportType14(c.args, kRoomy);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.length, -7) << c.what;
    EXPECT_TRUE(o.guardIntact) << c.what;
  }

  char out[512];
  int length = -7;
  const uint8_t image[100] = {};
  auto call = [&](char* o, int* len, const char* src, const char* dui, const char* com, const void* img, int n) {
    return Qorvi_ANSIRecord14_Export2011(o, 512, len, 1, 1, 0, 0, src, dui, com, 2024, 1, 1, 10, 10, 0, img, n);
  };
  EXPECT_EQ(call(out, &length, "S", "", "", image, 100), 0);
  EXPECT_EQ(call(nullptr, &length, "S", "", "", image, 100), 1);
  EXPECT_EQ(call(out, nullptr, "S", "", "", image, 100), 1);
  EXPECT_EQ(call(out, &length, nullptr, "", "", image, 100), 1);
  EXPECT_EQ(call(out, &length, "S", nullptr, "", image, 100), 1);
  EXPECT_EQ(call(out, &length, "S", "", nullptr, image, 100), 1);
  EXPECT_EQ(call(out, &length, "S", "", "", nullptr, 100), 1);
  EXPECT_EQ(call(out, &length, "S", "", "", image, -1), 1);
  EXPECT_EQ(call(out, &length, "S", "", "", image, INT_MIN), 1);
}

TEST_F(RecordExports, Type14BufferChecks) {
  Type14Args a;
  a.image.assign(5000, 0x42);
  a.hll = 100;
  a.vll = 50;
  const int length = int(Type14(a).length);
  for (int capacity : {length - 1, length - 5000, 0, -1}) {
    const Output o = ExportType14(a, capacity);
    EXPECT_EQ(o.status, 1) << capacity;
    EXPECT_EQ(o.length, -7) << capacity;
    EXPECT_TRUE(o.guardIntact) << capacity;
  }
  const Output exact = ExportType14(a, length);
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.length, length);
  EXPECT_TRUE(exact.guardIntact);
}

// ---- Type-4 -------------------------------------------------------------

TEST_F(RecordExports, Type4HeaderByHand) {
  const std::vector<uint8_t> raw(250000, 0x80);
  Type4(7, 2, 0, raw);
  const std::vector<uint8_t> expected = {
      0x00, 0x03, 0xD0, 0xA2,              // LEN 250,018
      0x07,                                // IDC
      0x00,                                // IMP: live-scan plain
      0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // FGP: right middle finger, five unused
      0x00,                                // ISR
      0x01, 0xF4,                          // HLL 500
      0x01, 0xF4,                          // VLL 500
      0x00,                                // GCA: none
  };
  ASSERT_EQ(last_.size(), 250018u);
  EXPECT_EQ(std::vector<uint8_t>(last_.begin(), last_.begin() + 18), expected);
  EXPECT_EQ(std::vector<uint8_t>(last_.begin() + 18, last_.end()), raw);
}

TEST_F(RecordExports, Type4SizeComesFromTheImage) {
  // The decoders, not the header reader, say what the sizes must be.
  const std::vector<uint8_t> wsq = WsqStream(123, 77);
  wsq::DecodedImage decoded;
  ASSERT_EQ(wsq::Wsq_Decode(wsq, decoded), wsq::Status::Ok);
  Record r = Type4(1, 0, 1, wsq);
  EXPECT_EQ(r.hll, decoded.width);
  EXPECT_EQ(r.vll, decoded.height);
  EXPECT_EQ(r.gca, 1);
  EXPECT_EQ(r.data, wsq);

  const std::vector<uint8_t> jp2 = Jp2File(97, 61);
  const test::Jp2Decoded jp2Decoded = test::DecodeJp2(jp2);
  ASSERT_TRUE(jp2Decoded.ok);
  for (int gca : {4, 5}) {
    r = Type4(2, 9, gca, jp2);
    EXPECT_EQ(r.hll, jp2Decoded.image.width) << gca;
    EXPECT_EQ(r.vll, jp2Decoded.image.height) << gca;
    EXPECT_EQ(r.gca, gca);
    EXPECT_EQ(r.fgp[0], 10);
  }
}

TEST_F(RecordExports, Type4Refusals) {
  const std::vector<uint8_t> wsq = WsqStream(72, 68);
  std::vector<uint8_t> cutWsq(wsq.begin(), wsq.begin() + 40);  // ends before the frame header
  std::vector<uint8_t> jp2 = Jp2File(64, 48);
  std::vector<uint8_t> badJp2 = jp2;
  badJp2[5] = 'Q';  // signature
  struct Case {
    const char* what;
    int idc;
    int gca;
    const std::vector<uint8_t>* image;
  };
  const std::vector<uint8_t> raw(250000), rawOdd(250001);
  for (const Case& c : {
           Case{"raw data not 500 x 500", 1, 0, &rawOdd},
           Case{"WSQ header cut", 1, 1, &cutWsq},
           Case{"JPEG 2000 signature broken", 1, 4, &badJp2},
           Case{"WSQ named JPEG 2000", 1, 4, &wsq},
           Case{"JPEG 2000 named WSQ", 1, 1, &jp2},
           Case{"JPEG baseline: size unknown", 1, 2, &wsq},
           Case{"JPEG lossless: size unknown", 1, 3, &wsq},
           Case{"PNG: size unknown", 1, 6, &wsq},
           Case{"unknown code", 1, 7, &wsq},
           Case{"negative code", 1, -1, &wsq},
           Case{"IDC 100", 100, 1, &wsq},
           Case{"IDC past a byte", 256, 1, &wsq},
           Case{"negative IDC", -1, 1, &wsq},
       }) {
    const Output o = ExportType4(c.idc, 0, c.gca, *c.image, kRoomy);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_TRUE(o.guardIntact) << c.what;
  }
  uint8_t out[64];
  EXPECT_EQ(Qorvi_ANSIRecord4_Export2011(out, 64, nullptr, 0, 0, 1, nullptr, 10), 1);
  EXPECT_EQ(Qorvi_ANSIRecord4_Export2011(nullptr, 64, nullptr, 0, 0, 1, wsq.data(), 10), 1);
  EXPECT_EQ(Qorvi_ANSIRecord4_Export2011(out, 64, nullptr, 0, 0, 1, wsq.data(), -1), 1);
  EXPECT_EQ(Qorvi_ANSIRecord4_Export2011(out, 64, nullptr, 0, 0, 1, wsq.data(), 0), 1);
  EXPECT_EQ(Type4(99, 0, 0, raw).idc, 99);
  EXPECT_EQ(Type4(0, 0, 0, raw).idc, 0);
}

TEST_F(RecordExports, Type4BufferChecks) {
  const std::vector<uint8_t> wsq = WsqStream(72, 68);
  const int needed = 18 + int(wsq.size());
  for (int capacity : {needed - 1, 17, 0, -1}) {
    const Output o = ExportType4(1, 0, 1, wsq, capacity);
    EXPECT_EQ(o.status, 1) << capacity;
    EXPECT_TRUE(o.guardIntact) << capacity;
  }
  const Output exact = ExportType4(1, 0, 1, wsq, needed);
  EXPECT_EQ(exact.status, 0);
  EXPECT_TRUE(exact.guardIntact);
  EXPECT_TRUE(RecordReader_Type4(exact.bytes).ok);
}

// ---- A whole transaction --------------------------------------------------

TEST_F(RecordExports, TransactionOfTheThreeRecords) {
  const std::vector<uint8_t> wsq = WsqStream(80, 100);
  ASSERT_EQ(Qorvi_ANSIRecord1_Reset("DAI", "ORI", "TCN", "CAR", 2024, 3, 7), 0);
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 1), 0);
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(4, 2), 0);
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(4, 3), 0);
  std::vector<uint8_t> file;
  auto add = [&file, this] { file.insert(file.end(), last_.begin(), last_.end()); };
  Type1();
  add();
  Type14Args a;
  a.cga = 1;
  a.hll = 80;
  a.vll = 100;
  a.image = wsq;
  Type14(a);
  add();
  Type4(2, 1, 1, wsq);
  add();
  Type4(3, 6, 4, Jp2File(50, 40));
  add();
  const auto read = RecordReader_Transaction(file);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.records.size(), 4u);
  EXPECT_EQ(read.records[3].hll, 50);
  EXPECT_EQ(read.records[3].vll, 40);
  // A Type-4 record that the list does not name is caught.
  Qorvi_ANSIRecord1_Reset("DAI", "ORI", "TCN", "CAR", 2024, 3, 7);
  Qorvi_ANSIRecord1_AddRecord(14, 1);
  Qorvi_ANSIRecord1_AddRecord(4, 2);
  std::vector<uint8_t> stale = file;
  Type1();
  stale.erase(stale.begin(), stale.begin() + long(read.records[0].length));
  stale.insert(stale.begin(), last_.begin(), last_.end());
  EXPECT_FALSE(RecordReader_Transaction(stale).ok);
}

}  // namespace
}  // namespace tg::imagetools
