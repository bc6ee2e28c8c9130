/*
 * These tests run RecordStore against a fresh data folder for each test, under the system temp
 * directory. SetUp points the platform data-folder override at root_/data and gives the fixture
 * store the test key. Save encodes a config and stores it under a name. Read loads and decodes it.
 * Writing files directly, without the fixture store, shows when that store answers from its cache
 * and when it reads the disk. TearDown clears the override and restores owner permissions so the
 * whole tree can be removed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "records/record_store.hpp"
#include "tg/platform/data_folder.hpp"

namespace tg::legacy {
namespace {

namespace fs = std::filesystem;

const CipherKey kKey = {'r', 'e', 'c', 'o', 'r', 'd', '-', 'k', 'e', 'y', '-', 't', 'e', 's', 't', '1'};

class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs and separate tests from sharing a
    // folder.
    root_ = fs::temp_directory_path() / ("legacy_records_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier crashed run with the same pid and test name left behind.
    fs::remove_all(root_);
    folder_ = root_ / "data";
    platform::DataFolder_Override(folder_.string());
    store_.SetKey(kKey);
  }
  void TearDown() override {
    platform::DataFolder_Override("");
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  // Port and driver number are fixed, so two configs built here differ only in exposure, and
  // records compare equal exactly when the exposures match.
  static DeviceConfig Config(int exposure) {
    DeviceConfig c;
    c.exposureTarget = exposure;
    c.portCode = 15;
    c.driverNumber = 1;
    return c;
  }

  int Save(const std::string& name, int exposure) {
    store_.SetName(name);
    store_.Encode(Config(exposure));
    return store_.Store();
  }

  // Loads and decodes name; the exposure target read, or -status.
  int Read(const std::string& name) {
    store_.SetName(name);
    // Statuses are negated so they cannot be mistaken for an exposure; a missing file reads as
    // -kRecordMissing.
    if (int s = store_.Load()) return -s;
    DeviceConfig c;
    if (int s = store_.Decode(c)) return -s;
    return c.exposureTarget;
  }

  std::vector<char> FileBytes(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void WriteFile(const std::string& name, const std::vector<char>& bytes) {
    // A failed ASSERT here returns only from this helper, but it still marks the test failed.
    ASSERT_EQ(platform::DataFolder_Get(), folder_.string());
    std::ofstream(folder_ / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }

  // The file as another store (another process) would write it.
  void WriteRecordBehindTheCache(const std::string& name, int exposure, const CipherKey& key = kKey) {
    RecordStore other;
    other.SetKey(key);
    other.Encode(Config(exposure));
    // Encode fills the working image, and writing it without Store leaves store_'s cache holding
    // whatever it held for that name.
    const RecordImage& image = other.Working();
    WriteFile(name, std::vector<char>(image.begin(), image.end()));
  }

  fs::path root_, folder_;
  RecordStore store_;
};

// The file must be owner-only (0600), exactly kRecordSize bytes and not the plain built record;
// the folder is created 0700. A second store with an empty cache must decode it.
TEST_F(RecordFiles, StoredRecordsArePrivateEncipheredAndReadBack) {
  ASSERT_EQ(Save("015_VANTY_BLOB", 201), 0);
  struct stat st {};
  ASSERT_EQ(stat((folder_ / "015_VANTY_BLOB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, kRecordSize);
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::vector<char> file = FileBytes("015_VANTY_BLOB");
  const RecordImage plain = Record_Build(Config(201));
  EXPECT_NE(std::vector<char>(plain.begin(), plain.end()), file) << "the file is enciphered";

  RecordStore fresh;  // no cache: from the file
  fresh.SetKey(kKey);
  fresh.SetName("015_VANTY_BLOB");
  ASSERT_EQ(fresh.Load(), 0);
  DeviceConfig read;
  ASSERT_EQ(fresh.Decode(read), 0);
  EXPECT_EQ(read.exposureTarget, 201);
  EXPECT_EQ(read.portCode, 15);
}

// An unchanged inode shows the identical second store wrote nothing; a changed record arrives as a
// new file that replaces the old one, so the inode differs.
TEST_F(RecordFiles, AnIdenticalRecordIsNotRewritten) {
  ASSERT_EQ(Save("000_VANTY_BLOB", 190), 0);
  struct stat before {
  }, after{};
  ASSERT_EQ(stat((folder_ / "000_VANTY_BLOB").c_str(), &before), 0);
  ASSERT_EQ(Save("000_VANTY_BLOB", 190), 0);
  ASSERT_EQ(stat((folder_ / "000_VANTY_BLOB").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "a rewrite replaces the file";

  ASSERT_EQ(Save("000_VANTY_BLOB", 191), 0);
  ASSERT_EQ(stat((folder_ / "000_VANTY_BLOB").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(Read("000_VANTY_BLOB"), 191);
}

// The target replaced by a folder the rename cannot replace: the write fails
// whoever runs the test.
// A store killed before its file replaced the old one leaves the old record
// and a copy beside it; the next store of the same name removes the copy.
TEST_F(RecordFiles, TheNextStoreRemovesWhatAKilledOneLeft) {
  ASSERT_EQ(Save("005_VANTY_BLOB", 201), 0);
  ASSERT_EQ(Save("006_VANTY_BLOB", 201), 0);
  const std::vector<char> before = FileBytes("005_VANTY_BLOB");
  // The killed store leaves 005 unchanged plus one extra entry, three in all; storing 006 keeps
  // that entry and storing 005 again removes it.
  ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] { Save("005_VANTY_BLOB", 202); }));
  EXPECT_EQ(FileBytes("005_VANTY_BLOB"), before);
  const auto files = [&] { return std::distance(fs::directory_iterator(folder_), fs::directory_iterator()); };
  EXPECT_EQ(files(), 3) << "the killed store's copy";

  ASSERT_EQ(Save("006_VANTY_BLOB", 203), 0);
  EXPECT_EQ(files(), 3) << "another record's store leaves it";
  ASSERT_EQ(Save("005_VANTY_BLOB", 203), 0);
  EXPECT_EQ(files(), 2);
  EXPECT_EQ(Read("005_VANTY_BLOB"), 203);
}

// A non-empty folder at the record's path makes the store fail. Read still returns 180 because the
// cache answers without opening the path.
TEST_F(RecordFiles, AFailedWriteReports10003AndLeavesTheCacheAsTheDiskIs) {
  ASSERT_EQ(Save("200_VANTY_BLOB", 180), 0);  // cached
  fs::remove(folder_ / "200_VANTY_BLOB");
  fs::create_directories(folder_ / "200_VANTY_BLOB" / "in-the-way");
  EXPECT_EQ(Save("200_VANTY_BLOB", 181), kRecordWriteFailed);
  EXPECT_EQ(Read("200_VANTY_BLOB"), 180) << "the cache still holds what was written last";

  fs::remove_all(folder_ / "200_VANTY_BLOB");
  // Had the failed 181 been cached, this store would count as identical and skip the write; the
  // fresh store's Load proves a file exists.
  EXPECT_EQ(Save("200_VANTY_BLOB", 181), 0) << "the failed record is written, not skipped";
  RecordStore fresh;
  fresh.SetKey(kKey);
  fresh.SetName("200_VANTY_BLOB");
  ASSERT_EQ(fresh.Load(), 0);

  // A name never written: nothing cached by the failure either.
  fs::create_directories(folder_ / "201_VANTY_BLOB" / "in-the-way");
  // With no earlier record and nothing cached by the failure, the later Read finds no file.
  EXPECT_EQ(Save("201_VANTY_BLOB", 150), kRecordWriteFailed);
  fs::remove_all(folder_ / "201_VANTY_BLOB");
  EXPECT_EQ(Read("201_VANTY_BLOB"), -kRecordMissing);
}

// The data folder would sit under a regular file, so it cannot be created; the failed store caches
// nothing either.
TEST_F(RecordFiles, NoFolderMeansNoWrite) {
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  platform::DataFolder_Override((root_ / "file" / "data").string());
  EXPECT_EQ(Save("000_VANTY_BLOB", 1), kRecordWriteFailed);
  EXPECT_EQ(Read("000_VANTY_BLOB"), -kRecordMissing);
}

// After 21 saves the first name still reads from the cache (100, not 50). The 21st reads from disk
// on every call: 60, then 61.
TEST_F(RecordFiles, OnlyTwentyNamesAreCached) {
  std::vector<std::string> names;
  for (int i = 0; i < 21; ++i) {
    names.push_back(Config_Name(900 + i - 900, 5, 0, 900 + i));
    ASSERT_EQ(Save(names.back(), 100 + i), 0);
  }
  WriteRecordBehindTheCache(names[0], 50);
  WriteRecordBehindTheCache(names[20], 60);
  EXPECT_EQ(Read(names[0]), 100) << "cached";
  EXPECT_EQ(Read(names[20]), 60) << "the 21st name is read from disk";
  WriteRecordBehindTheCache(names[20], 61);
  EXPECT_EQ(Read(names[20]), 61) << "every time";
}

// Each bad file is written under its own name, bad_0 to bad_4. A wrong size (empty, 100 bytes, one
// byte too long) reads as missing; a flipped bit or a record under another key fails the sum. None
// of them is rewritten.
TEST_F(RecordFiles, BadFilesGiveTheirStatusAndAreLeftAlone) {
  ASSERT_EQ(Save("000_VANTY_BLOB", 190), 0);
  const std::vector<char> good = FileBytes("000_VANTY_BLOB");
  struct Case {
    const char* name;
    std::vector<char> bytes;
    int expected;
  };
  std::vector<char> flipped = good;
  flipped[5] ^= 0x40;
  std::vector<char> longer = good;
  longer.push_back(0);
  RecordStore other;
  other.SetKey({'a', 'n', 'o', 't', 'h', 'e', 'r'});
  other.Encode(Config(190));
  const std::vector<char> otherKey(other.Working().begin(), other.Working().end());
  const Case cases[] = {
      {"empty", {}, -kRecordMissing},
      {"truncated", std::vector<char>(good.begin(), good.begin() + 100), -kRecordMissing},
      {"one byte too long", longer, -kRecordMissing},
      {"a flipped bit", flipped, -kRecordBadSum},
      {"another key", otherKey, -kRecordBadSum},
  };
  for (const Case& c : cases) {
    const std::string name = std::string("bad_") + std::to_string(&c - cases) + "_VANTY_BLOB";
    WriteFile(name, c.bytes);
    EXPECT_EQ(Read(name), c.expected) << c.name;
    EXPECT_EQ(FileBytes(name), c.bytes) << c.name << ": the file is left as it was";
  }
}

// The decode fails on the sum, and the target config keeps every field it held before.
TEST_F(RecordFiles, ADecodeFailureLeavesTheConfigurationAlone) {
  WriteRecordBehindTheCache("000_VANTY_BLOB", 190, {'o', 't', 'h', 'e', 'r'});
  store_.SetName("000_VANTY_BLOB");
  ASSERT_EQ(store_.Load(), 0);
  DeviceConfig c;
  c.exposureTarget = 77;
  c.secretSet = 1;
  EXPECT_EQ(store_.Decode(c), kRecordBadSum);
  EXPECT_EQ(c.exposureTarget, 77);
  EXPECT_EQ(c.secretSet, 1);
}

// Named records are compared with the one stored as plain "VANTY_BLOB": 001 matches and 002 does
// not. The store's name is left at the compared name, even when that record is missing.
TEST_F(RecordFiles, ComparesAScannerRecordWithTheDefaultRecord) {
  ASSERT_EQ(Save("VANTY_BLOB", 190), 0);
  ASSERT_EQ(Save("001_VANTY_BLOB", 190), 0);
  ASSERT_EQ(Save("002_VANTY_BLOB", 191), 0);
  bool equal = false;
  EXPECT_EQ(store_.MatchesDefault("001_VANTY_BLOB", &equal), 0);
  EXPECT_TRUE(equal);
  EXPECT_EQ(store_.Name(), "001_VANTY_BLOB");
  EXPECT_EQ(store_.MatchesDefault("002_VANTY_BLOB", &equal), 0);
  EXPECT_FALSE(equal);
  EXPECT_EQ(store_.MatchesDefault("003_VANTY_BLOB", &equal), kRecordMissing);
  EXPECT_EQ(store_.Name(), "003_VANTY_BLOB");
}

}  // namespace
}  // namespace tg::legacy
