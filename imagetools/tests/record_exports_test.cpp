// The ANSI/NIST-ITL 1-2011 record exports. Expected records are written by
// hand from the standard's field layout; every record an export writes goes
// through the test reader (syntax, LEN, CNT, Type-4 header) before anything
// else looks at it.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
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

// The arguments of a Type-14 export, with the values most cases keep.
struct Type14Args {
  int idc = 1;
  unsigned fgp = 1;
  int nqm = 0;
  int amp = 2;
  std::string src = "SRC";
  std::string dui = "DUI";
  std::string com = "C";
  int year = 2024, month = 3, day = 7;
  int hll = 2, vll = 2;
  int cga = 0;
  std::vector<uint8_t> image = {0x10, 0x1C, 0x20, 0xFF};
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

  void Reset(const char* tot = "", int year = 2024, int month = 3, int day = 7) {
    ASSERT_EQ(Qorvi_ANSIRecord1_Reset("", "", "", tot, year, month, day), 0);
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

TEST_F(RecordExports, EmptyType1ByHand) {
  Reset();
  Type1();
  // 1.002 (11), 1.003 (10), 1.004 (7), 1.005 (15), 1.007-1.009 (7 each), 1.011 and 1.012
  // (12 each) = 88 bytes; "1.001:", two digits and GS make 97.
  EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes("1.001:97<GS>1.002:0502<GS>1.003:1<US>0<GS>1.004:<GS>"
                                                    "1.005:20240307<GS>1.007:<GS>1.008:<GS>1.009:<GS>"
                                                    "1.011:00.00<GS>1.012:00.00<FS>"),
                                 last_),
            "");
}

TEST_F(RecordExports, Type1CarriesTheResetFieldsInOrder) {
  ASSERT_EQ(Qorvi_ANSIRecord1_Reset("DAI01", "ORI02", "TCN03", "CAR", 1999, 12, 31), 0);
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
  for (const Case& c : {Case{{}, "00.00"}, Case{{{2, 0}, {14, 1}}, "00.00"}, Case{{{4, 1}}, "19.69"},
                        Case{{{14, 1}, {4, 2}}, "19.69"}}) {
    Reset();
    for (auto [type, idc] : c.pairs) ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(type, idc), 0);
    const Record r = Type1();
    EXPECT_EQ(r.Text(11), c.resolution) << c.pairs.size() << " pairs";
    EXPECT_EQ(r.Text(12), c.resolution) << c.pairs.size() << " pairs";
  }
}

TEST_F(RecordExports, ContentListInOrderWithATwoDigitCount) {
  Reset();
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
  // A reset starts over: list and fields.
  Reset();
  EXPECT_EQ(Type1().FindField(3)->subfields.size(), 1u);
}

TEST_F(RecordExports, LengthRollsOverToThreeDigits) {
  // The empty record's rest is 88 bytes; three more make 91, so 91 + 1 + 6 + 2 = 100
  // would need a third digit: LEN is 101.
  Reset("abc");
  Type1();
  ASSERT_EQ(last_.size(), 101u);
  EXPECT_EQ(RecordReader_Show(std::span(last_).first(10)), "1.001:101<GS>");
  Reset("ab");
  Type1();
  EXPECT_EQ(last_.size(), 99u);
}

TEST_F(RecordExports, RefusedResetStartsNoRecord) {
  const std::string longest(1024 - 7 * 4 - 15, 'x');  // four text fields and the date fill 1,024 bytes
  ASSERT_EQ(Qorvi_ANSIRecord1_Reset("", "", "", longest.c_str(), 2024, 1, 1), 0);
  Type1();
  struct Case {
    const char* what;
    const char* dai;
    const char* ori;
    const char* tcn;
    std::string tot;
    int year, month, day;
  };
  for (const Case& c : {
           Case{"tagged text past 1,024 bytes", "", "", "", longest + "x", 2024, 1, 1},
           Case{"FS in a text", "a\x1C", "", "", "", 2024, 1, 1},
           Case{"GS in a text", "", "\x1D", "", "", 2024, 1, 1},
           Case{"RS in a text", "", "", "\x1E", "", 2024, 1, 1},
           Case{"US in a text", "", "", "", "x\x1Fy", 2024, 1, 1},
           Case{"null text", nullptr, "", "", "", 2024, 1, 1},
           Case{"five-digit year", "", "", "", "", 10000, 1, 1},
           Case{"negative month", "", "", "", "", 2024, -1, 1},
       }) {
    Reset();
    ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(4, 1), 0);
    EXPECT_EQ(Qorvi_ANSIRecord1_Reset(c.dai, c.ori, c.tcn, c.tot.c_str(), c.year, c.month, c.day), 1) << c.what;
    const Output o = ExportType1(kRoomy);
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.length, -7) << c.what;
    EXPECT_TRUE(o.guardIntact) << c.what;
  }
}

TEST_F(RecordExports, ContentListLimits) {
  Reset();
  for (int i = 0; i < 99; ++i) ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(14, i), 0) << i;
  EXPECT_EQ(Qorvi_ANSIRecord1_AddRecord(14, 99), 1);
  EXPECT_EQ(Type1().FindField(3)->subfields.size(), 100u);

  // Entries of 14 bytes (RS "14" US and ten digits) reach 800 bytes in the field
  // before 99 entries: "1.003:1" US, two digits and GS take 11 bytes, so 56 entries
  // make 795 bytes and a 57th would make 809.
  Reset();
  int accepted = 0;
  while (accepted < 99 && Qorvi_ANSIRecord1_AddRecord(14, INT_MAX) == 0) ++accepted;
  EXPECT_EQ(accepted, 56);
  EXPECT_EQ(Type1().FindField(3)->subfields.size(), 57u);

  // Entries that name no record.
  Reset();
  ASSERT_EQ(Qorvi_ANSIRecord1_AddRecord(99, 0), 0);
  for (auto [type, idc] : {std::pair{1, 0}, {0, 0}, {100, 0}, {-4, 1}, {4, -1}, {INT_MIN, INT_MIN}})
    EXPECT_EQ(Qorvi_ANSIRecord1_AddRecord(type, idc), 1) << type << " " << idc;
  EXPECT_EQ(Type1().FindField(3)->subfields.size(), 2u);
}

TEST_F(RecordExports, Type1BufferChecks) {
  Reset("CAR");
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
  Type14(Type14Args());
  // 14.002-14.017 (147 bytes), 14.018 (12), 14.020 (9), 14.022 (13), 14.031 (10), 14.901 (9),
  // 14.903 (11), "14.999:" (7), four image bytes and FS: 222 bytes; "14.001:", three digits
  // and GS make 233.
  EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes("14.001:233<GS>14.002:1<GS>14.003:0<GS>14.004:SRC<GS>"
                                                    "14.005:20240307<GS>14.006:2<GS>14.007:2<GS>14.008:1<GS>"
                                                    "14.009:500<GS>14.010:500<GS>14.011:NONE<GS>14.012:8<GS>"
                                                    "14.013:2<GS>14.016:500<GS>14.017:500<GS>14.018:2<US>XX<GS>"
                                                    "14.020:C<GS>14.022:2<US>254<GS>14.031:30<GS>14.901:3<GS>"
                                                    "14.903:DUI<GS>14.999:<10><1C> <FF><FS>"),
                                 last_),
            "");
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
  raw.image.assign(6, 0x80);
  raw.hll = 3;
  raw.vll = 2;
  EXPECT_EQ(Type14(raw).Text(6), "3");
  for (auto [hll, vll] : {std::pair{2, 2}, {6, 0}, {0, 6}, {7, 1}}) {
    raw.hll = hll;
    raw.vll = vll;
    const Output o = ExportType14(raw, kRoomy);
    EXPECT_EQ(o.status, 1) << hll << "x" << vll;
    EXPECT_TRUE(o.guardIntact);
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
  // The tagged text without the comment, from a record with an empty one:
  // everything but LEN, the image bytes and FS.
  Type14Args base;
  base.com = "";
  const Record r = Type14(base);
  const size_t lenField = std::string("14.001:").size() + std::to_string(r.length).size() + 1;
  const size_t text = r.length - lenField - base.image.size() - 1;
  Type14Args longest = base;
  longest.com.assign(1024 - text, 'c');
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
    a.com += "c";
  });
  add("FS in the source", [](Type14Args& a) { a.src = "a\x1C"; });
  add("GS in the comment", [](Type14Args& a) { a.com = "\x1D"; });
  add("RS in the device id", [](Type14Args& a) {
    a.dui =
        "\x1E"
        "b";
  });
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
  add("a negative IDC", [](Type14Args& a) { a.idc = -3; });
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
  const uint8_t image[4] = {};
  auto call = [&](char* o, int* len, const char* src, const char* dui, const char* com, const void* img, int n) {
    return Qorvi_ANSIRecord14_Export2011(o, 512, len, 1, 1, 0, 0, src, dui, com, 2024, 1, 1, 2, 2, 0, img, n);
  };
  EXPECT_EQ(call(out, &length, "", "", "", image, 4), 0);
  EXPECT_EQ(call(nullptr, &length, "", "", "", image, 4), 1);
  EXPECT_EQ(call(out, nullptr, "", "", "", image, 4), 1);
  EXPECT_EQ(call(out, &length, nullptr, "", "", image, 4), 1);
  EXPECT_EQ(call(out, &length, "", nullptr, "", image, 4), 1);
  EXPECT_EQ(call(out, &length, "", "", nullptr, image, 4), 1);
  EXPECT_EQ(call(out, &length, "", "", "", nullptr, 4), 1);
  EXPECT_EQ(call(out, &length, "", "", "", image, -1), 1);
  EXPECT_EQ(call(out, &length, "", "", "", image, INT_MIN), 1);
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
  EXPECT_EQ(Type4(255, 0, 0, raw).idc, 255);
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
