// The 2007 transaction: one transaction written by hand, and every
// transaction the export writes walked by the reader written apart from the
// builder (syntax, LEN, CNT against the records present, Type-4 headers),
// with its WSQ images decoded back to their stored sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "record_reader.hpp"
#include "tg/enrollment/itl2007_export.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::enrollment {
namespace {

namespace fs = std::filesystem;
using an2k::testing::ReadResult;
using an2k::testing::Record;
using an2k::testing::RecordReader_Bytes;
using an2k::testing::RecordReader_Compare;
using an2k::testing::RecordReader_Transaction;

const TransactionDates kDates{"20261213", "20261212"};

// Stored images by position; positions in `unreadable` report a state but
// fail to read.
class FakeImages final : public SubjectImages {
 public:
  std::map<int, GreyImage> stored;
  std::set<int> unreadable;

  int State(int position) override { return stored.count(position) || unreadable.count(position) ? 2 : 0; }
  bool Read(int position, GreyImage& image) override {
    if (!stored.count(position)) return false;
    image = stored.at(position);
    return true;
  }
};

// A textured image (the WSQ encoder wants something to code).
GreyImage Pattern(int width, int height, int seed = 0) {
  GreyImage g(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) g.At(x, y) = uint8_t(128 + 100 * std::sin((x + 2 * y + seed) * 0.4));
  return g;
}

// The Type-2 record puts its generic fields after 2.076, out of numeric order.
ReadResult Read(const std::vector<uint8_t>& bytes) {
  ReadResult r = RecordReader_Transaction(bytes, {.ascendingFields = false});
  EXPECT_TRUE(r.ok) << r.error;
  return r;
}

std::vector<uint8_t> Build(const SubjectRecord& s, FakeImages& images, float rate) {
  std::vector<uint8_t> t;
  EXPECT_TRUE(Itl2007_Build(s, images, "DAI1", "ORI1", rate, kDates, t));
  return t;
}

// Each Type-4 image as the reader saw it: raw pixels equal to the stored
// image, or a WSQ stream that decodes to HLL x VLL.
void ExpectImages(const ReadResult& read, const FakeImages& images, const std::vector<int>& positions, int gca) {
  ASSERT_EQ(read.records.size(), positions.size() + 2);
  for (size_t k = 0; k < positions.size(); ++k) {
    const Record& r = read.records[k + 2];
    const GreyImage& stored = images.stored.at(positions[k]);
    EXPECT_EQ(r.hll, stored.width) << "entry " << k;
    EXPECT_EQ(r.vll, stored.height) << "entry " << k;
    EXPECT_EQ(r.gca, gca) << "entry " << k;
    if (gca == 0) {
      EXPECT_EQ(r.data, stored.pixels) << "entry " << k;
      continue;
    }
    wsq::DecodedImage decoded;
    ASSERT_EQ(wsq::Wsq_Decode(r.data, decoded), wsq::Status::Ok) << "entry " << k;
    EXPECT_EQ(decoded.width, r.hll) << "entry " << k;
    EXPECT_EQ(decoded.height, r.vll) << "entry " << k;
  }
}

TEST(Itl2007Export, TransactionWrittenByHand) {
  SubjectRecord s;
  s.SetName("ROSSI", "MARIO");
  s.SetHeight(175);
  s.SetGenericField(50, "X");
  FakeImages images;
  images.stored[10] = GreyImage(3, 2);
  for (int i = 0; i < 6; ++i) images.stored[10].pixels[size_t(i)] = uint8_t(i + 1);
  const std::string expected =
      // Type-1: 159 bytes after LEN, so LEN is 6 + 3 + 1 + 159.
      "1.001:169<GS>1.002:0400<GS>1.003:1<US>2<RS>2<US>00<RS>4<US>00<GS>1.004:ATP<GS>1.005:20261213<GS>"
      "1.007:DAI1<GS>1.008:ORI1<GS>1.009:0000000000Z<GS>1.011:19.68<GS>1.012:19.68<GS>"
      "1.013:INT-I<US>5.00<GS>1.014:20261212000000Z<FS>"
      // Type-2: 57 bytes after LEN.
      "2.001:66<GS>2.002:00<GS>2.003:0400<GS>2.030:MARIO/ROSSI<GS>2.041:M175<GS>2.050:X<FS>"
      // Type-4: LEN 24, IDC 0, IMP 1 (rolled), FGP 1 (right thumb), ISR 0,
      // HLL 3, VLL 2, GCA 0, six pixels.
      "<00><00><00><18><00><01><01><ff><ff><ff><ff><ff><00><00><03><00><02><00><01><02><03><04><05><06>";
  const std::vector<uint8_t> actual = Build(s, images, -1.0f);
  EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes(expected), actual), "");
  Read(actual);
}

struct EntryCase {
  const char* name;
  std::vector<int> stored;
  std::vector<int> written;  // positions in IDC order
  std::vector<int> imp;
  std::vector<int> fgp;
};

TEST(Itl2007Export, ImagesGetTheirRecordsCodesAndIdcs) {
  const EntryCase cases[] = {
      {"no image", {}, {}, {}, {}},
      {"plain fingers", {0, 4, 5, 9}, {0, 4, 5, 9}, {0, 0, 0, 0}, {1, 5, 6, 10}},
      {"rolled and right four hide the plain fingers", {0, 10, 11, 20}, {10, 11, 20}, {1, 1, 0}, {1, 2, 13}},
      {"left four alone hides them too", {3, 21}, {21}, {0}, {14}},
      {"thumbs and palms", {19, 22, 23, 24}, {19, 22, 23, 24}, {1, 0, 10, 10}, {10, 15, 25, 27}},
  };
  for (const EntryCase& c : cases) {
    FakeImages images;
    for (int p : c.stored) images.stored[p] = Pattern(4 + p, 3);
    const ReadResult read = Read(Build(SubjectRecord{}, images, -1.0f));
    ASSERT_EQ(read.records.size(), c.written.size() + 2) << c.name;
    const auto& cnt = read.records[0].FindField(3)->subfields;
    EXPECT_EQ(cnt[0][1], std::to_string(c.written.size() + 1)) << c.name;
    EXPECT_EQ(cnt[1], (std::vector<std::string>{"2", "00"})) << c.name;
    for (size_t k = 0; k < c.written.size(); ++k) {
      const Record& r = read.records[k + 2];
      const std::string idc = (k < 10 ? "0" : "") + std::to_string(k);
      EXPECT_EQ(cnt[k + 2], (std::vector<std::string>{"4", idc})) << c.name;
      EXPECT_EQ(r.idc, int(k)) << c.name;
      EXPECT_EQ(r.imp, c.imp[k]) << c.name << " entry " << k;
      EXPECT_EQ(r.fgp[0], c.fgp[k]) << c.name << " entry " << k;
      EXPECT_EQ(r.hll, 4 + c.written[k]) << c.name << " entry " << k;
    }
    ExpectImages(read, images, c.written, 0);
  }
}

TEST(Itl2007Export, WsqRateChoosesTheCompression) {
  const struct {
    float rate;
    int gca;
  } cases[] = {{0.05f, 0}, {6.0f, 0},  {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {0.1f, 1},  {0.75f, 1}, {5.0f, 1}};
  FakeImages images;
  images.stored[12] = Pattern(120, 100);
  images.stored[23] = Pattern(96, 150, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    ExpectImages(Read(Build(SubjectRecord{}, images, c.rate)), images, {12, 23}, c.gca);
  }
}

struct Type2Case {
  const char* name;
  std::function<void(SubjectRecord&)> set;
  std::string shown;  // the Type-2 record
};

TEST(Itl2007Export, DescriptiveRecordFromTheSubject) {
  const std::string text63(63, 'A'), text64(64, 'A');
  const Type2Case cases[] = {
      {"after a reset only the record's own fields",
       [](SubjectRecord& s) {
         s.SetName("A", "B");
         s.SetGenericField(9, "G");
         s.Reset();
       },
       "2.001:29<GS>2.002:00<GS>2.003:0400<FS>"},
      {"every group, then the generic fields in number order",
       [](SubjectRecord& s) {
         s.SetGenericField(99, "Z");
         s.SetGenericField(4, "F");
         s.SetGenericField(40, "G");
         s.SetName("ROSSI", "MARIO");
         s.SetAddress("VIA ROMA 1");
         s.SetBirth(7, 3, 1975, "ROMA", "RM", "ITA", "IT");
         s.SetHeight(175);
         s.SetHair("BRO");
         s.SetOccupation("CLERK");
         s.SetFamily("ANNA", "BIANCHI", "LUCA", "ROSSI");
       },
       "2.001:212<GS>2.002:00<GS>2.003:0400<GS>2.030:MARIO/ROSSI<GS>2.032:VIA ROMA 1<GS>"
       "2.035:19750307<GS>2.037:__/ROMA/RM<GS>2.038:__/ITA<GS>2.039:IT<GS>2.041:M175<GS>"
       "2.043:BRO<GS>2.049:CLERK<GS>2.075:BIANCHI/ANNA<GS>2.076:ROSSI/LUCA<GS>2.004:F<GS>2.040:G<GS>2.099:Z<FS>"},
      {"generic fields after 2.076 whatever their numbers",
       [](SubjectRecord& s) {
         s.SetGenericField(31, "B");
         s.SetGenericField(5, "A");
         s.SetHeight(180);
       },
       "2.001:56<GS>2.002:00<GS>2.003:0400<GS>2.041:M180<GS>2.005:A<GS>2.031:B<FS>"},
      {"a generic field on a number no group has set", [](SubjectRecord& s) { s.SetGenericField(30, "N"); },
       "2.001:37<GS>2.002:00<GS>2.003:0400<GS>2.030:N<FS>"},
      {"empty texts leave their fields out, and free their numbers",
       [](SubjectRecord& s) {
         s.SetAddress("");
         s.SetBirth(7, 3, 1975, "", "", "", "");
         s.SetHair("");
         s.SetOccupation("");
         s.SetGenericField(43, "H");
       },
       "2.001:73<GS>2.002:00<GS>2.003:0400<GS>2.035:19750307<GS>2.037:__//<GS>2.038:__/<GS>2.043:H<FS>"},
      {"LEN of two digits", [&](SubjectRecord& s) { s.SetGenericField(50, text63.c_str()); },
       "2.001:99<GS>2.002:00<GS>2.003:0400<GS>2.050:" + text63 + "<FS>"},
      {"LEN of three digits", [&](SubjectRecord& s) { s.SetGenericField(50, text64.c_str()); },
       "2.001:101<GS>2.002:00<GS>2.003:0400<GS>2.050:" + text64 + "<FS>"},
  };
  for (const Type2Case& c : cases) {
    SubjectRecord s;
    c.set(s);
    FakeImages none;
    const std::vector<uint8_t> t = Build(s, none, -1.0f);
    const ReadResult read = Read(t);
    ASSERT_EQ(read.records.size(), 2u) << c.name;
    const size_t type2At = read.records[0].length;
    const std::vector<uint8_t> type2(t.begin() + long(type2At), t.end());
    EXPECT_EQ(RecordReader_Compare(RecordReader_Bytes(c.shown), type2), "") << c.name;
  }
}

// A folder of its own per test, removed afterwards.
class ExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("itl2007_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "subject.an2").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<uint8_t> FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t FilesInFolder() const { return size_t(std::distance(fs::directory_iterator(folder_), {})); }

  static TransactionDates Dates() { return kDates; }

  fs::path folder_;
  std::string path_;
};

TEST_F(ExportFile, WritesTheTransaction) {
  SubjectRecord s;
  FakeImages images;
  images.stored[15] = Pattern(80, 90);
  ASSERT_EQ(Itl2007_Export(s, images, path_.c_str(), "D", "O", 0.75f, Dates), kSubjectOk);
  ExpectImages(Read(FileBytes()), images, {15}, 1);
}

// An export killed before its file replaced the old one leaves the old file;
// the next export removes the copy the killed one left, and its file is
// private.
TEST_F(ExportFile, TheNextExportRemovesWhatAKilledOneLeft) {
  { std::ofstream(path_, std::ios::binary).write("old", 3); }
  SubjectRecord s;
  FakeImages images;
  images.stored[15] = Pattern(80, 90);
  ASSERT_TRUE(platform::testing::KillInsideTheCommit(
      [&] { Itl2007_Export(s, images, path_.c_str(), "D", "O", 0.75f, Dates); }));
  EXPECT_EQ(FileBytes(), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(FilesInFolder(), 2u) << "the killed export's copy";
  ASSERT_EQ(Itl2007_Export(s, images, path_.c_str(), "D", "O", 0.75f, Dates), kSubjectOk);
  EXPECT_EQ(FilesInFolder(), 1u);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ExpectImages(Read(FileBytes()), images, {15}, 1);
}

struct FailureCase {
  const char* name;
  std::function<void(SubjectRecord&, FakeImages&)> set;
  const char* path;  // nullptr: the test's file
  const char* dai;
  const char* ori;
  float rate;
};

TEST_F(ExportFile, FailuresLeaveTheEarlierFileAsItWas) {
  const auto none = [](SubjectRecord&, FakeImages&) {};
  const FailureCase cases[] = {
      {"null path", none, "", "D", "O", -1.0f},
      {"null dai", none, nullptr, nullptr, "O", -1.0f},
      {"null ori", none, nullptr, "D", nullptr, -1.0f},
      {"dai with a separator", none, nullptr, "D\x1E", "O", -1.0f},
      {"empty dai", none, nullptr, "", "O", -1.0f},
      {"empty ori", none, nullptr, "D", "", -1.0f},
      {"dai with a tab", none, nullptr, "D\tA", "O", -1.0f},
      {"ori with a byte past ASCII", none, nullptr, "D", "O\xC3\xA9", -1.0f},
      {"generic field on a set name",
       [](SubjectRecord& s, FakeImages&) {
         s.SetName("A", "B");
         s.SetGenericField(30, "N");
       },
       nullptr, "D", "O", -1.0f},
      {"image that cannot be read", [](SubjectRecord&, FakeImages& i) { i.unreadable.insert(3); }, nullptr, "D", "O",
       -1.0f},
      {"image shorter than its size",
       [](SubjectRecord&, FakeImages& i) {
         i.stored[4] = GreyImage(10, 10);
         i.stored[4].pixels.resize(99);
       },
       nullptr, "D", "O", -1.0f},
      {"image wider than HLL holds", [](SubjectRecord&, FakeImages& i) { i.stored[23] = GreyImage(65536, 1); }, nullptr,
       "D", "O", -1.0f},
      {"image the WSQ coder refuses", [](SubjectRecord&, FakeImages& i) { i.stored[5] = Pattern(40, 40); }, nullptr,
       "D", "O", 0.75f},
  };
  const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
  for (const FailureCase& c : cases) {
    { std::ofstream(path_, std::ios::binary).write("old", 3); }
    SubjectRecord s;
    FakeImages images;
    images.stored[1] = Pattern(80, 80);
    c.set(s, images);
    const char* path = c.path ? (*c.path ? c.path : nullptr) : path_.c_str();
    EXPECT_EQ(Itl2007_Export(s, images, path, c.dai, c.ori, c.rate, Dates), kSubjectRefused) << c.name;
    EXPECT_EQ(FileBytes(), earlier) << c.name;
    EXPECT_EQ(FilesInFolder(), 1u) << c.name << ": a temporary file was left";
  }
}

// Ten rolled fingers and a right four-finger slap drawn by the generator,
// exported to a file.
TEST_F(ExportFile, TenPrintFromGeneratedFingers) {
  FakeImages images;
  for (int finger = 0; finger < 10; ++finger) {
    sim::FingerParams fp;
    fp.seed = uint64_t(100 + finger);
    sim::ImpressionParams imp = sim::Impression_Draw(uint64_t(finger + 1));
    imp.width = 400 + 8 * finger;
    imp.height = 500;
    images.stored[itl2007::kFirstRolled + finger] = sim::Print_Render(sim::Finger_Create(fp), imp).image;
  }
  images.stored[0] = Pattern(100, 100);  // a plain finger: left out beside the slap
  images.stored[itl2007::kRightFour] = Pattern(1600, 1500, 3);
  ASSERT_EQ(Itl2007_Export(SubjectRecord{}, images, path_.c_str(), "DAI1", "ORI1", 0.75f, Dates), kSubjectOk);
  std::vector<int> written;
  for (int p = 10; p <= 20; ++p) written.push_back(p);
  ExpectImages(Read(FileBytes()), images, written, 1);
}

}  // namespace
}  // namespace tg::enrollment
