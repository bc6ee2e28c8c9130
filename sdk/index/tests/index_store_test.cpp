// The record store's layout, limits and damage handling, its file
// replacement under a kill, and the entries' key order and visiting order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "tg/index/identification_index.hpp"
#include "tg/index/index_store.hpp"

namespace tg::index {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tg_index_" + std::to_string(getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    platform::ReplacementFile::AllowUnnamedCopies(true);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// Every record of a store, or the first failure.
int ReadEvery(const Store& s) {
  StoredRecord r;
  for (uint32_t i = 0; i < s.UsedSlots(); ++i) {
    if (const int rc = s.Read(i, r); rc != kStoreOk) return rc;
  }
  return kStoreOk;
}

TEST_F(Folder, LayoutIsLittleEndianSlotsThenRecords) {
  auto store = Store::CreateInMemory(2);
  const Bytes data = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(store->Put(0x01020304, 7, data.data(), data.size()), kStoreOk);
  ASSERT_EQ(store->SaveCompacted(Path("one.bin"), 2), kStoreOk);
  const Bytes expected = {2,    0,    0,    0,  // slot count
                          0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 36, 0,
                          0,    0,    0,    0,    0,    0,                        // user, filler, offset 36
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,         // a free slot
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,         //
                          0x04, 0x03, 0x02, 0x01, 7,    0,    0,    0,    9,  0,  // user, group, length
                          0xB1, 0x29,                                             // CRC of "123456789"
                          '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9'};
  const Bytes file = ReadAll(Path("one.bin"));
  ASSERT_EQ(file.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(file[i], expected[i]) << "byte " << i;
}

TEST_F(Folder, SlotsAreKeptPerUserAndLimitsHold) {
  auto store = Store::CreateInMemory(2);
  const Bytes a(100, 1), b(200, 2);
  ASSERT_EQ(store->Put(5, 0, a.data(), a.size()), kStoreOk);
  ASSERT_EQ(store->Put(5, 1, b.data(), b.size()), kStoreOk);
  EXPECT_EQ(store->UsedSlots(), 1u) << "a user stored again keeps its slot";
  StoredRecord r;
  ASSERT_EQ(store->Read(0, r), kStoreOk);
  EXPECT_EQ(r.data, b);
  EXPECT_EQ(r.group, 1);
  ASSERT_EQ(store->Put(6, 0, a.data(), a.size()), kStoreOk);
  EXPECT_EQ(store->Put(7, 0, a.data(), a.size()), kStoreBadRecord) << "every slot taken by others";
  const Bytes tooLong(kMaxStoredRecordBytes + 1, 3);
  EXPECT_EQ(store->Put(5, 0, tooLong.data(), tooLong.size()), kStoreBadRecord);

  ASSERT_EQ(store->SaveCompacted(Path("c.bin"), 0), kStoreOk);
  EXPECT_EQ(std::filesystem::file_size(Path("c.bin")), 4 + 2 * 16 + 12 + 200 + 12 + 100u) << "stale records dropped";
  EXPECT_EQ(store->SaveCompacted(Path("no/such/folder.bin"), 0), kStoreUnwritable);
}

// A record of no bytes is stored and read back as such, in memory and from
// a file's bytes.
TEST_F(Folder, EmptyRecordReadsBackEmpty) {
  auto store = Store::CreateInMemory(2);
  ASSERT_EQ(store->Put(3, 4, nullptr, 0), kStoreOk);
  StoredRecord r;
  r.data = {1, 2};
  ASSERT_EQ(store->Read(0, r), kStoreOk);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(r.group, 4);
  ASSERT_EQ(store->SaveCompacted(Path("empty.bin"), 2), kStoreOk);
  std::unique_ptr<Store> loaded;
  ASSERT_EQ(Store::FromBytes(ReadAll(Path("empty.bin")), loaded), kStoreOk);
  r.data = {1, 2};
  ASSERT_EQ(loaded->ReadUser(3, r), kStoreOk);
  EXPECT_TRUE(r.data.empty());
  EXPECT_EQ(loaded->ReadUser(4, r), kStoreBadRecord) << "no slot of user 4";
}

// A user removed from a store in a file frees its slot in the file itself:
// the last used slot moves into its place, the last slot is free (all 0xFF),
// the user's record is wiped (zeros in its place, or cut off when it ended
// the file), the other records are where they were, and the freed slot
// takes another user.
TEST_F(Folder, RemovedUserFreesItsSlotInTheFile) {
  struct Case {
    int32_t removed;
    std::vector<int32_t> slotsAfter;
  };
  const Case cases[] = {{10, {30, 20, -1}}, {20, {10, 30, -1}}, {30, {10, 20, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    const std::string path = Path("removed.bin");
    auto memory = Store::CreateInMemory(3);
    for (int32_t user : {10, 20, 30}) {
      const Bytes data(size_t(user), static_cast<uint8_t>(user));
      ASSERT_EQ(memory->Put(user, user + 1, data.data(), data.size()), kStoreOk);
    }
    std::unique_ptr<Store> store;
    ASSERT_EQ(memory->SaveCompacted(path, 3, &store), kStoreOk);
    const Bytes before = ReadAll(path);

    ASSERT_EQ(store->Remove(c.removed), kStoreOk);
    EXPECT_EQ(store->Remove(c.removed), kStoreOk) << "no slot: nothing to do";
    EXPECT_FALSE(store->HasSlot(c.removed));
    const Bytes after = ReadAll(path);
    EXPECT_EQ(Bytes(after.begin() + 4 + 2 * 16, after.begin() + 4 + 3 * 16), Bytes(16, 0xFF)) << "last slot free";
    // The records of users 10, 20 and 30 follow the directory in that order.
    const size_t records = 4 + 3 * 16;
    size_t removedAt = records;
    for (int32_t user = 10; user < c.removed; user += 10) removedAt += kRecordHeaderBytes + size_t(user);
    Bytes expected(before.begin() + long(records), before.end());
    const auto removed = expected.begin() + long(removedAt - records);
    std::fill(removed, removed + long(kRecordHeaderBytes) + c.removed, 0);
    if (c.removed == 30) expected.erase(removed, expected.end());
    EXPECT_EQ(Bytes(after.begin() + long(records), after.end()), expected);

    std::unique_ptr<Store> reread;
    ASSERT_EQ(Store::FromBytes(after, reread), kStoreOk);
    EXPECT_EQ(reread->UsedSlots(), 2u);
    std::vector<int32_t> slots;
    for (uint32_t i = 0; i < reread->SlotCount(); ++i) slots.push_back(reread->SlotUser(i));
    EXPECT_EQ(slots, c.slotsAfter);
    StoredRecord r;
    for (uint32_t i = 0; i < reread->UsedSlots(); ++i) {
      ASSERT_EQ(reread->Read(i, r), kStoreOk);
      EXPECT_EQ(r.group, slots[i] + 1);
      EXPECT_EQ(r.data, Bytes(size_t(slots[i]), static_cast<uint8_t>(slots[i])));
    }
    EXPECT_EQ(reread->ReadUser(c.removed, r), kStoreBadRecord);

    const Bytes data(40, 40);
    ASSERT_EQ(store->Put(40, 0, data.data(), data.size()), kStoreOk) << "the freed slot";
    EXPECT_EQ(store->SlotUser(2), 40);
    EXPECT_EQ(store->Put(50, 0, data.data(), data.size()), kStoreBadRecord) << "full again";
  }
}

// The bytes of a store file outside its directory and its users' records
// that are not zero, and what a compacted copy would hold.
struct FileBytes {
  size_t stale = 0;
  size_t compacted = 0;
};
FileBytes Examine(const Bytes& file) {
  FileBytes f;
  std::unique_ptr<Store> store;
  if (Store::FromBytes(file, store) != kStoreOk) return {~size_t(0), 0};
  Bytes inRecord(file.size(), 0);
  const size_t directoryEnd = 4 + size_t(store->SlotCount()) * 16;
  std::fill(inRecord.begin(), inRecord.begin() + long(directoryEnd), 1);
  f.compacted = directoryEnd;
  for (uint32_t i = 0; i < store->UsedSlots(); ++i) {
    const uint8_t* slot = file.data() + 4 + size_t(i) * 16;
    size_t at = 0;
    for (int b = 7; b >= 0; --b) at = at << 8 | slot[8 + b];
    const size_t length = 12 + size_t(file[at + 8] | file[at + 9] << 8);
    std::fill(inRecord.begin() + long(at), inRecord.begin() + long(at + length), 1);
    f.compacted += length;
  }
  for (size_t i = 0; i < file.size(); ++i) f.stale += !inRecord[i] && file[i] != 0;
  return f;
}

// Users stored, stored again and removed in a long mixed run, in a file and
// in memory: every user reads back its last record, and the file holds
// nothing but zeros beside the users' records and never more than twice a
// compacted copy and a record.
TEST_F(Folder, FreeBytesAreReusedAndHoldNothing) {
  constexpr int32_t kUsers = 30;
  for (bool inFile : {true, false}) {
    SCOPED_TRACE(inFile ? "file" : "memory");
    const std::string path = Path("churn.bin");
    std::unique_ptr<Store> store;
    if (inFile) {
      ASSERT_EQ(Store::CreateTemporary(path, kUsers, store), kStoreOk);
    } else {
      store = Store::CreateInMemory(kUsers);
    }
    std::map<int32_t, Bytes> last;
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int step = 1; step <= 3000; ++step) {
      const auto user = int32_t(next(kUsers));
      if (next(3) == 0) {
        ASSERT_EQ(store->Remove(user), kStoreOk);
        last.erase(user);
      } else {
        // Mostly short records, now and then a long one.
        const Bytes data(next(8) == 0 ? 2000 + next(6000) : 50 + next(400), uint8_t(1 + step % 250));
        ASSERT_EQ(store->Put(user, 0, data.data(), data.size()), kStoreOk);
        last[user] = data;
      }
      if (step % 100 != 0) continue;
      SCOPED_TRACE("step " + std::to_string(step));
      StoredRecord r;
      ASSERT_EQ(store->UsedSlots(), last.size());
      for (const auto& [u, data] : last) {
        ASSERT_EQ(store->ReadUser(u, r), kStoreOk) << "user " << u;
        ASSERT_EQ(r.data, data) << "user " << u;
      }
      if (inFile) {
        const Bytes file = ReadAll(path);
        const FileBytes f = Examine(file);
        EXPECT_EQ(f.stale, 0u);
        EXPECT_LE(file.size(), 2 * f.compacted + 12 + kMaxReadRecordBytes);
      }
    }
  }
}

// Every cut of a good file, and files with a forged count, offset, length,
// user or CRC: refused with 4 or -1, never more.
TEST_F(Folder, DamagedBytesAreRefused) {
  auto store = Store::CreateInMemory(3);
  for (int u = 0; u < 3; ++u) {
    const Bytes data(size_t(50 + u), uint8_t(u));
    ASSERT_EQ(store->Put(u, u, data.data(), data.size()), kStoreOk);
  }
  ASSERT_EQ(store->SaveCompacted(Path("good.bin"), 3), kStoreOk);
  const Bytes good = ReadAll(Path("good.bin"));
  for (size_t n = 0; n < good.size(); ++n) {
    std::unique_ptr<Store> s;
    int rc = Store::FromBytes(Bytes(good.begin(), good.begin() + long(n)), s);
    if (rc == kStoreOk) rc = ReadEvery(*s);
    EXPECT_TRUE(rc == kStoreNotAStore || rc == kStoreBadRecord) << "cut at " << n << ": " << rc;
  }
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
    int status;
  };
  const size_t record = 4 + 3 * 16;
  const Case cases[] = {
      {"slot count 2^32 - 1", 3, 0xFF, kStoreNotAStore},
      {"slot count above 2^24", 3, 0x01, kStoreNotAStore},
      {"offset past the end", 4 + 8 + 2, 0x10, kStoreBadRecord},
      {"offset inside the directory", 4 + 8, 0x04, kStoreBadRecord},
      {"user differs from the slot's", record, 0x09, kStoreBadRecord},
      {"user named again at another record", 4 + 16, 0x00, kStoreBadRecord},
      {"length above 21000", record + 9, 0x60, kStoreBadRecord},
      {"length past the end", record + 9, 0x10, kStoreBadRecord},
      {"CRC", record + 10, 0x00, kStoreBadRecord},
      {"data", record + 12, 0x77, kStoreBadRecord},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    bytes[c.at] = c.value;
    std::unique_ptr<Store> s;
    int rc = Store::FromBytes(bytes, s);
    if (rc == kStoreOk) rc = ReadEvery(*s);
    EXPECT_EQ(rc, c.status) << c.what;
  }
}

// A child killed in the middle of a save leaves the old file whole, and
// nothing beside it where the copy has no name; where the filesystem makes
// only named files (as the seam makes it), the copy is left, and removed
// by the next store that opens the folder's file.
TEST_F(Folder, SaveKilledHalfwayLeavesTheOldFileWhole) {
  struct Case {
    const char* road;
    bool unnamed;
    int leftovers;
  };
  const Case cases[] = {{"unnamed copy", true, 0}, {"named copy", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    platform::ReplacementFile::AllowUnnamedCopies(c.unnamed);
    const std::string target = Path("index.bin");
    auto store = Store::CreateInMemory(8);
    const Bytes old(300, 0xA5);
    ASSERT_EQ(store->Put(1, 0, old.data(), old.size()), kStoreOk);
    ASSERT_EQ(store->SaveCompacted(target, 8), kStoreOk);
    const Bytes before = ReadAll(target);

    ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] {
      for (int u = 2; u <= 8; ++u) {
        const Bytes data(size_t(1000 + u), uint8_t(u));
        store->Put(u, 0, data.data(), data.size());
      }
      store->SaveCompacted(target, 8);
    }));

    EXPECT_EQ(ReadAll(target), before);
    const auto leftovers = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.path().filename() != "index.bin";
      return n;
    };
    EXPECT_EQ(leftovers(), c.leftovers) << "beside the target, untouched";
    std::unique_ptr<Store> reopened;
    ASSERT_EQ(Store::Open(target, reopened), kStoreOk);
    EXPECT_EQ(leftovers(), 0) << "opening a store of the folder removes it";
    EXPECT_EQ(reopened->UsedSlots(), 1u);
    StoredRecord r;
    ASSERT_EQ(reopened->Read(0, r), kStoreOk);
    EXPECT_EQ(r.data, old);
  }
}

// A store's file is its own while it holds it: no other store opens it,
// makes it its working file or saves over it, and the file stays as it
// was; a store that takes it over from the holder (a reload) keeps the lock
// on, and closing gives it up. The locks are those of open files, so one
// process shows them.
TEST_F(Folder, StoreFileIsLockedWhileHeld) {
  const std::string path = Path("held.bin");
  auto memory = Store::CreateInMemory(4);
  const Bytes data(50, 7);
  ASSERT_EQ(memory->Put(1, 0, data.data(), data.size()), kStoreOk);
  std::unique_ptr<Store> held;
  ASSERT_EQ(memory->SaveCompacted(path, 4, &held), kStoreOk);
  const Bytes saved = ReadAll(path);

  std::unique_ptr<Store> other;
  EXPECT_EQ(Store::Open(path, other), kStoreUnwritable) << "held by the saved copy";
  EXPECT_EQ(Store::CreateTemporary(path, 4, other), kStoreUnwritable);
  EXPECT_EQ(memory->SaveCompacted(path, 4), kStoreUnwritable);
  EXPECT_EQ(ReadAll(path), saved);

  std::unique_ptr<Store> taken;
  ASSERT_EQ(Store::Open(path, taken, held.get()), kStoreOk);
  held->Close();
  EXPECT_EQ(Store::Open(path, other), kStoreUnwritable) << "taken over with its lock";
  taken->Close();
  ASSERT_EQ(Store::Open(path, other), kStoreOk) << "given up";
  ASSERT_EQ(other->PutRight(8), kStoreOk);
  EXPECT_EQ(other->SlotCount(), 8u);
  std::unique_ptr<Store> third;
  EXPECT_EQ(Store::Open(path, third), kStoreUnwritable) << "the copy with more slots is locked from the start";

  // The working file taken over stays temporary: emptied only when the
  // last store gives it up.
  const std::string working = Path("working.bin");
  std::unique_ptr<Store> temporary;
  ASSERT_EQ(Store::CreateTemporary(working, 4, temporary), kStoreOk);
  ASSERT_EQ(temporary->Put(1, 0, data.data(), data.size()), kStoreOk);
  ASSERT_EQ(Store::Open(working, taken, temporary.get()), kStoreOk);
  temporary->Close();
  EXPECT_EQ(taken->UsedSlots(), 1u);
  EXPECT_GT(std::filesystem::file_size(working), 4u + 4 * 16);
  EXPECT_TRUE(taken->Temporary());
  taken->Close();
  EXPECT_EQ(std::filesystem::file_size(working), 0u);
}

// ---- entries ----

// A comparison that scores every user 1 and notes the users it is asked
// about: with threshold 0 every candidate is "found", which shows the
// visiting order.
class EveryUser final : public UserComparison {
 public:
  int Compare(int32_t userId, float, float& score) override {
    asked.push_back(userId);
    score = 1.0f;
    return failAt == userId ? kFailure : kFound;
  }
  static constexpr int kFailure = -1;
  int32_t failAt = 0;
  std::vector<int32_t> asked;
};

std::vector<int32_t> VisitOrder(IdentificationIndex& index, int32_t group, uint8_t probeKey) {
  std::vector<int32_t> order;
  platform::FakeClock clock;
  EveryUser every;
  if (index.StartSearch(group, {probeKey, 0}, 0.0f, 1000) == 0) return order;
  for (SearchResult r = index.Next(clock, every); r.status == kFound; r = index.Next(clock, every)) {
    order.push_back(r.userId);
  }
  return order;
}

void AddOne(IdentificationIndex& index, int32_t user, int32_t group, uint8_t qualityKey, uint8_t ridgeKey = 0) {
  const ViewKeys keys{qualityKey, ridgeKey};
  ASSERT_TRUE(index.ReplaceUser(user, group, &keys, 1));
}

TEST(Entries, VisitNearestKeyFirstAlternatingUpAndDown) {
  IdentificationIndex index(8, kSearchByKey);
  for (int32_t user : {50, 10, 40, 20, 30}) AddOne(index, user, 0, uint8_t(user));
  EXPECT_EQ(VisitOrder(index, -1, 30), (std::vector<int32_t>{30, 40, 20, 50, 10}));
  EXPECT_EQ(index.KeyOrder(), Order::Quality);
  EXPECT_EQ(VisitOrder(index, -1, 10), (std::vector<int32_t>{10, 20, 30, 40, 50})) << "the bottom end: one side only";
  EXPECT_EQ(VisitOrder(index, -1, 35), (std::vector<int32_t>{40, 50, 30, 20, 10})) << "absent key: last midpoint";
  // At the top end the upward side begins again at the first entry.
  EXPECT_EQ(VisitOrder(index, -1, 50), (std::vector<int32_t>{50, 10, 40, 20, 30}));
  EXPECT_EQ(VisitOrder(index, -1, 90), (std::vector<int32_t>{50, 10, 40, 20, 30}));

  IdentificationIndex unordered(8, kSearchUnordered);
  for (int32_t user : {50, 10, 40, 20, 30}) AddOne(unordered, user, 0, uint8_t(user));
  EXPECT_EQ(VisitOrder(unordered, -1, 30), (std::vector<int32_t>{50, 10, 40, 20, 30}));
}

TEST(Entries, GroupsUsersAndCapacity) {
  IdentificationIndex index(4, kSearchByKey);
  AddOne(index, 1, 7, 10);
  AddOne(index, 2, 8, 20);
  const ViewKeys keys[3] = {{30, 0}, {40, 0}, {45, 0}};
  ASSERT_TRUE(index.ReplaceUser(3, 7, keys, 2));
  EXPECT_FALSE(index.Fits(4, 1));
  EXPECT_FALSE(index.ReplaceUser(4, 7, keys, 1)) << "full";
  EXPECT_EQ(VisitOrder(index, 7, 30), (std::vector<int32_t>{3, 1})) << "a user of two views is tried once";
  EXPECT_EQ(VisitOrder(index, 9, 30), (std::vector<int32_t>{}));

  // A user's own entries make room for its new views; views that do not fit
  // leave the old ones.
  EXPECT_TRUE(index.Fits(3, 2));
  EXPECT_FALSE(index.ReplaceUser(3, 7, keys, 3));
  EXPECT_EQ(index.EntryCount(), 4u);
  EXPECT_EQ(VisitOrder(index, 7, 45), (std::vector<int32_t>{3, 1})) << "user 3 as it was";
  ASSERT_TRUE(index.ReplaceUser(3, 8, keys + 2, 1));
  EXPECT_EQ(VisitOrder(index, 8, 45), (std::vector<int32_t>{3, 2})) << "user 3 in its new group";

  EXPECT_TRUE(index.DeleteUser(3));
  EXPECT_FALSE(index.DeleteUser(3));
  EXPECT_EQ(index.EntryCount(), 2u);
  EXPECT_EQ(VisitOrder(index, -1, 30), (std::vector<int32_t>{2, 1}));
}

// A failing comparison ends the pass with its status; the time limit ends
// a call after the comparison that reaches it, and the next call goes on.
TEST(Entries, FailureEndsThePassAndTheTimeLimitACall) {
  IdentificationIndex index(8, kSearchUnordered);
  for (int32_t user = 1; user <= 5; ++user) AddOne(index, user, 0, 10);
  platform::FakeClock clock;
  EveryUser every;
  every.failAt = 3;
  ASSERT_EQ(index.StartSearch(-1, {10, 0}, 2.0f, 0), 5);
  SearchResult r = index.Next(clock, every);
  EXPECT_EQ(r.status, kTimeUp) << "no score reaches 2";
  EXPECT_FLOAT_EQ(r.progress, 1.0f / 5.0f);
  r = index.Next(clock, every);
  EXPECT_EQ(r.status, kTimeUp);
  r = index.Next(clock, every);
  EXPECT_EQ(r.status, EveryUser::kFailure);
  EXPECT_FLOAT_EQ(r.progress, 3.0f / 5.0f);
  EXPECT_EQ(index.Next(clock, every).status, kNoCandidate) << "the pass is over";
  EXPECT_EQ(every.asked, (std::vector<int32_t>{1, 2, 3}));
}

TEST(Entries, RidgeKeyOrderNeedsEnoughSpreadRidgeKeys) {
  struct Case {
    std::vector<uint8_t> ridge;
    Order order;
  };
  const Case cases[] = {
      {{0, 0, 0, 30, 40, 50}, Order::Ridge},       // half have one, mean 40, variance 66.7
      {{0, 0, 0, 0, 30, 50}, Order::Quality},      // a third only
      {{30, 31, 29, 30, 32, 28}, Order::Quality},  // variance 1.7
      {{10, 20, 5, 15, 12, 3}, Order::Quality},    // mean 10.8
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    for (uint8_t r : c.ridge) entries.push_back({0, 0, 0, 0, r});
    EXPECT_EQ(Index_ChooseOrder(entries), c.order) << int(c.ridge[4]);
  }
}

}  // namespace
}  // namespace tg::index
