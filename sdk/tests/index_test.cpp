// The identification index calls: users added from the generator's ground
// truth, searched with another impression, by group and under a time limit
// on a clock the test moves; the store's files saved, damaged, reloaded in
// this process and in a new one.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/index/index_store.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/platform/replacement_file.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/index/index_calls.hpp"

namespace tg::sdk::test {
namespace {

// The index's high threshold (Qorvi_Index_ComputeBestThreshold): the
// generator's other impressions of a finger reach it, other fingers do not.
constexpr float kThreshold = 0.6f;
constexpr int kNoLimit = 1 << 30;

// A clock that moves on by one millisecond every time it is read.
class StepClock final : public platform::Clock {
 public:
  uint64_t NowMs() override { return now_++; }
  void SleepMs(uint32_t ms) override { now_ += ms; }

 private:
  uint64_t now_ = 0;
};

Bytes UserRecord(uint64_t finger, uint64_t impression = 1) {
  return IsoRecord(400, 560, {TruthView(finger, impression)});
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Index : public SdkSession {
 protected:
  void SetUp() override {
    SdkSession::SetUp();
    platform::DataFolder_Override(folder_.Path("data"));
  }
  void TearDown() override {
    Qorvi_Index_Release();
    Index_SetClock(nullptr);
    index::Store::SetWriteHook(nullptr);
    platform::ReplacementFile::AllowUnnamedCopies(true);
    platform::DataFolder_Override("");
    SdkSession::TearDown();
  }

  static void Add(int user, int group, const Bytes& record) {
    ASSERT_EQ(LoadMulti(record), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_AddMM(user, group), QORVI_OK) << "user " << user;
  }
  // Users 1..n, finger seed = user id, group = user id % groups.
  static void AddUsers(int n, int groups = 1) {
    for (int u = 1; u <= n; ++u) Add(u, u % groups, UserRecord(uint64_t(u)));
  }
  // Every user the pass finds, in order, until no candidate is left.
  static std::vector<int> FoundUsers(int group, float threshold, int* candidates = nullptr) {
    std::vector<int> found;
    int n = 0;
    if (Qorvi_Index_StartSearchSimilarToSM(group, threshold, kNoLimit, &n) != QORVI_OK) return found;
    if (candidates) *candidates = n;
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    while (Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK) found.push_back(user);
    EXPECT_EQ(progress, 1.0f);
    return found;
  }

  TempFolder folder_;
};

TEST_F(Index, ArgumentsAndFixedAnswers) {
  EXPECT_EQ(Qorvi_Index_Init(10, 2, 0), QORVI_INVALID_PARAMETER);
  float low = 0.0f, high = 0.0f;
  EXPECT_EQ(Qorvi_Index_ComputeBestThreshold(&low, &high), QORVI_OK);
  EXPECT_EQ(low, 0.25f);
  EXPECT_EQ(high, 0.6f);
  EXPECT_EQ(Qorvi_Index_ComputeBestThreshold(nullptr, &high), QORVI_INVALID_PARAMETER);

  EXPECT_EQ(Qorvi_Index_Init(0, 1, 0), QORVI_OK);
  ASSERT_EQ(LoadMulti(UserRecord(1)), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_AddMM(1, 0), QORVI_NO_MEMORY) << "capacity 0 holds nothing";
  EXPECT_EQ(Qorvi_Index_Init(16777217, 1, 0), QORVI_NO_MEMORY);

  ASSERT_EQ(Qorvi_Index_Init(4, 1, 0), QORVI_OK);
  int candidates = -1;
  EXPECT_EQ(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates), QORVI_REFERENCE_MISSING);
  EXPECT_EQ(candidates, 0);
  EXPECT_EQ(Qorvi_Index_DeleteUser(5), QORVI_REFERENCE_MISSING);
  EXPECT_EQ(Qorvi_Index_SaveToFile(nullptr), QORVI_INVALID_PARAMETER);

  ASSERT_EQ(Qorvi_End(), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_Init(4, 1, 0), QORVI_NOT_INITIALISED);
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
}

// One user among two hundred, found by another impression of its finger, in
// both search modes; a probe of a finger nobody enrolled finds nobody.
TEST_F(Index, GenuineUserFoundAmongTwoHundred) {
  constexpr int kUsers = 200;
  constexpr int kWanted = 137;
  std::vector<Bytes> records;
  for (int u = 1; u <= kUsers; ++u) records.push_back(UserRecord(uint64_t(u)));
  for (unsigned mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Qorvi_Index_Init(kUsers, mode, 0), QORVI_OK);
    for (int u = 1; u <= kUsers; ++u) Add(u, 0, records[size_t(u - 1)]);
    ASSERT_EQ(LoadSingle(UserRecord(kWanted, 2)), QORVI_OK);
    int candidates = 0;
    const std::vector<int> found = FoundUsers(-1, kThreshold, &candidates);
    EXPECT_EQ(candidates, kUsers);
    EXPECT_EQ(found, std::vector<int>{kWanted});

    ASSERT_EQ(LoadSingle(UserRecord(kUsers + 77, 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{});
  }
}

TEST_F(Index, GroupsFilterTheCandidates) {
  ASSERT_EQ(Qorvi_Index_Init(60, 1, 0), QORVI_OK);
  AddUsers(60, 3);                                     // groups 0, 1, 2 of 20 users each
  ASSERT_EQ(LoadSingle(UserRecord(31, 2)), QORVI_OK);  // user 31 is in group 1
  int candidates = 0;
  EXPECT_EQ(FoundUsers(1, kThreshold, &candidates), std::vector<int>{31});
  EXPECT_EQ(candidates, 20);
  EXPECT_EQ(FoundUsers(2, kThreshold, &candidates), std::vector<int>{});
  EXPECT_EQ(candidates, 20);
  EXPECT_EQ(Qorvi_Index_StartSearchSimilarToSM(7, kThreshold, kNoLimit, &candidates), QORVI_REFERENCE_MISSING);
  EXPECT_EQ(candidates, 0);
}

// Each call stops once its time is up and the next one goes on where it
// stopped: every candidate is tried exactly once over the calls.
TEST_F(Index, TimeLimitStopsACallAndTheNextGoesOn) {
  StepClock clock;
  Index_SetClock(&clock);
  ASSERT_EQ(Qorvi_Index_Init(50, 0, 0), QORVI_OK);
  AddUsers(50);
  ASSERT_EQ(LoadSingle(UserRecord(40, 2)), QORVI_OK);
  int candidates = 0;
  // One clock reading per comparison after the call's first: a limit of
  // 3 ms allows 3 of them.
  ASSERT_EQ(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, 3, &candidates), QORVI_OK);
  float progress = 0.0f, score = 0.0f;
  int user = 0, rc = 0;
  std::vector<float> progresses;
  while ((rc = Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score)) != QORVI_REFERENCE_MISSING) {
    if (rc == QORVI_OK) {
      EXPECT_EQ(user, 40);
      EXPECT_GE(score, kThreshold);
    } else {
      ASSERT_EQ(rc, QORVI_TIMEOUT);
    }
    progresses.push_back(progress);
  }
  EXPECT_EQ(progress, 1.0f);
  // 13 calls of 3 comparisons, the call that finds user 40 at once, 3 more
  // of 3; the last call tries user 50 and ends the pass.
  ASSERT_EQ(progresses.size(), 17u);
  EXPECT_FLOAT_EQ(progresses[13], 40.0f / 50.0f);
  EXPECT_FLOAT_EQ(progresses[0], 3.0f / 50.0f);
  EXPECT_FLOAT_EQ(progresses[1], 6.0f / 50.0f);
  EXPECT_TRUE(std::is_sorted(progresses.begin(), progresses.end()));
  EXPECT_FLOAT_EQ(progresses.back(), 49.0f / 50.0f);

  // A stopped pass gives nothing more; a new start begins again.
  ASSERT_EQ(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, 5, &candidates), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_StopSearchSM(), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score), QORVI_REFERENCE_MISSING);
}

// A user stored twice keeps one slot; the saved copy holds only the second
// record, and a reload finds the user by the second template.
TEST_F(Index, UserStoredTwiceKeepsOneSlotAndTheSavedCopyTheLastRecord) {
  ASSERT_EQ(Qorvi_Index_Init(4, 1, 1), QORVI_OK);
  Add(9, 2, UserRecord(100));
  Add(9, 3, UserRecord(200));
  const std::string saved = folder_.Path("index.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);

  const Bytes file = ReadAll(saved);
  std::unique_ptr<index::Store> store;
  ASSERT_EQ(index::Store::FromBytes(file, store), index::kStoreOk);
  ASSERT_EQ(store->UsedSlots(), 1u);
  index::StoredRecord record;
  ASSERT_EQ(store->Read(0, record), index::kStoreOk);
  EXPECT_EQ(record.userId, 9);
  EXPECT_EQ(record.group, 3);
  EXPECT_EQ(file.size(), 4 + 4 * 16 + 12 + record.data.size()) << "only the second record is kept";

  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 1);
  ASSERT_EQ(LoadSingle(UserRecord(200, 2)), QORVI_OK);
  EXPECT_EQ(FoundUsers(3, kThreshold), std::vector<int>{9});
  ASSERT_EQ(LoadSingle(UserRecord(100, 2)), QORVI_OK);
  EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{});
}

// Records are stored under a session key and read back under it.
TEST_F(Index, RecordsAreEncipheredUnderASessionKey) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_EQ(Qorvi_Eng_SetSessionKey(1, key), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Init(4, 1, 0), QORVI_OK);
  Add(3, 0, UserRecord(3));
  const std::string saved = folder_.Path("keyed.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
  const Bytes file = ReadAll(saved);
  ASSERT_GT(file.size(), 4 + 64 + 12 + 8u);
  EXPECT_NE(Bytes(file.begin() + 80, file.begin() + 84), (Bytes{'F', 'M', 'R', 0})) << "the record is not in clear";
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
  ASSERT_EQ(Qorvi_Eng_SetSessionKey(0, key), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_TEMPLATE_INVALID) << "without the key";
}

// Failures add nothing: a record longer than the store takes, and views
// that do not fit the entries left.
TEST_F(Index, FailedAddLeavesNoEntries) {
  ASSERT_EQ(Qorvi_Index_Init(40, 1, 0), QORVI_OK);
  ASSERT_EQ(LoadMulti(LongRecord()), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_AddMM(1, 0), QORVI_INVALID_RECORD) << "a record over 20480 bytes is refused whole";
  EXPECT_EQ(Qorvi_Index_DeleteUser(1), QORVI_REFERENCE_MISSING) << "and leaves no entries";

  ASSERT_EQ(Qorvi_Index_Init(2, 1, 0), QORVI_OK);
  Add(1, 0, UserRecord(1));
  Add(2, 0, UserRecord(2));
  ASSERT_EQ(LoadMulti(UserRecord(3)), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_AddMM(3, 0), QORVI_NO_MEMORY) << "no entry left";
  EXPECT_EQ(Qorvi_Index_DeleteUser(3), QORVI_REFERENCE_MISSING);
}

// A deleted user is gone from the store as well: no save keeps it, so no
// load brings it back, and its slot takes another user. Each case deletes
// the first, a middle or the last of five users from a store in memory, in
// the working file, or in a saved file saved again over its own path.
TEST_F(Index, DeletedUserIsNeitherSavedNorLoaded) {
  struct Case {
    const char* store;
    int onDisk;
    bool ownPath;
  };
  const Case stores[] = {
      {"in memory, saved to a file", 0, false},
      {"in the working file, saved to a file", 1, false},
      {"in a saved file, saved over it", 0, true},
  };
  constexpr int kUsers = 5;
  for (const Case& c : stores) {
    for (int deleted : {1, 3, kUsers}) {
      SCOPED_TRACE(std::string(c.store) + ", user " + std::to_string(deleted) + " deleted");
      ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, c.onDisk), QORVI_OK);
      const std::string saved = folder_.Path("deleted.bin");
      std::filesystem::remove(saved);
      AddUsers(kUsers);
      if (c.ownPath) {
        ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
      }
      ASSERT_EQ(Qorvi_Index_DeleteUser(deleted), QORVI_OK);
      EXPECT_EQ(Qorvi_Index_DeleteUser(deleted), QORVI_REFERENCE_MISSING) << "deleted twice";
      ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);

      ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, 0), QORVI_OK);
      int users = 0;
      ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
      EXPECT_EQ(users, kUsers - 1);
      // What a probe of each user's finger finds, and among how many.
      std::vector<std::vector<int>> found, expected;
      int candidates = 0;
      for (int u = 1; u <= kUsers; ++u) {
        ASSERT_EQ(LoadSingle(UserRecord(uint64_t(u), 2)), QORVI_OK);
        found.push_back(FoundUsers(-1, kThreshold, &candidates));
        expected.push_back(u == deleted ? std::vector<int>{} : std::vector<int>{u});
      }
      EXPECT_EQ(found, expected);
      EXPECT_EQ(candidates, kUsers - 1);
      EXPECT_EQ(Qorvi_Index_DeleteUser(deleted), QORVI_REFERENCE_MISSING) << "not in the loaded index";

      // The loaded file is full again once another user takes the slot.
      Add(kUsers + 1, 0, UserRecord(kUsers + 1));
      ASSERT_EQ(LoadMulti(UserRecord(kUsers + 2)), QORVI_OK);
      EXPECT_EQ(Qorvi_Index_AddMM(kUsers + 2, 0), QORVI_NO_MEMORY);
    }
  }
}

// In a store filled to its capacity, deleting any user makes room for
// another, again and again; a search finds every user there and no other.
TEST_F(Index, DeletedUserLeavesItsSlotToAnother) {
  constexpr int kUsers = 3;
  ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, 1), QORVI_OK);
  AddUsers(kUsers);
  std::vector<int> present = {1, 2, 3};
  int next = kUsers + 1;
  for (int deleted : {2, 1, 3, 4, 6}) {
    SCOPED_TRACE("user " + std::to_string(deleted) + " deleted");
    ASSERT_EQ(Qorvi_Index_DeleteUser(deleted), QORVI_OK);
    Add(next, 0, UserRecord(uint64_t(next)));
    std::erase(present, deleted);
    present.push_back(next++);
    for (int u = 1; u < next; ++u) {
      const bool there = std::find(present.begin(), present.end(), u) != present.end();
      ASSERT_EQ(LoadSingle(UserRecord(uint64_t(u), 2)), QORVI_OK);
      EXPECT_EQ(FoundUsers(-1, kThreshold), there ? std::vector<int>{u} : std::vector<int>{}) << "probe of user " << u;
    }
  }
  const std::string saved = folder_.Path("refilled.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, kUsers);
}

// A delete whose directory cannot be written changes nothing: the user is
// still found and saved, the file's bytes are as they were. A file size
// limit at the last used slot makes that slot's write fail (also for root)
// while the first slot's write goes through and is undone.
TEST_F(Index, DeleteThatCannotWriteTheDirectoryKeepsTheUser) {
  constexpr int kUsers = 3;
  ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, 1), QORVI_OK);
  AddUsers(kUsers);
  const std::string working = Index_WorkingFilePath();
  const Bytes before = ReadAll(working);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4 + (kUsers - 1) * 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int first = Qorvi_Index_DeleteUser(1);
  const int last = Qorvi_Index_DeleteUser(kUsers);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(first, QORVI_INVALID_RECORD);
  EXPECT_EQ(last, QORVI_INVALID_RECORD);
  EXPECT_EQ(ReadAll(working), before);

  const std::string copy = folder_.Path("kept.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(copy.c_str()), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(copy.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, kUsers);
  for (int u = 1; u <= kUsers; ++u) {
    ASSERT_EQ(LoadSingle(UserRecord(uint64_t(u), 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{u}) << "probe of user " << u;
  }
  EXPECT_EQ(Qorvi_Index_DeleteUser(1), QORVI_OK) << "without the limit";
}

// The working file: 0600 in a 0700 folder, one process at a time, emptied
// on release.
TEST_F(Index, WorkingFileIsPrivateLockedAndEmptiedOnRelease) {
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
  const std::string path = Index_WorkingFilePath();
  EXPECT_EQ(path, folder_.Path("data") + "/IndexTemp_0.bin");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder_.Path("data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::unique_ptr<index::Store> second;
  EXPECT_EQ(index::Store::CreateTemporary(path, 8, second), index::kStoreUnwritable) << "held by the index";

  Add(1, 0, UserRecord(1));
  EXPECT_GT(std::filesystem::file_size(path), 4 + 8 * 16u);
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(index::Store::CreateTemporary(path, 8, second), index::kStoreOk) << "free again";
  second.reset();

  // Another process holding the file makes Init fail with 9.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<index::Store> held;
    const char ok = index::Store::CreateTemporary(path, 8, held) == index::kStoreOk ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  EXPECT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_FILE_UNWRITABLE);
  EXPECT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK) << "an in-memory index needs no file";
  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// A file that does not load leaves the index as it was.
TEST_F(Index, DamagedFileLeavesTheIndexAsItWas) {
  ASSERT_EQ(Qorvi_Index_Init(21, 1, 0), QORVI_OK);
  AddUsers(20);
  const std::string saved = folder_.Path("good.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
  const Bytes good = ReadAll(saved);
  Add(21, 0, UserRecord(21));

  struct Case {
    const char* what;
    Bytes bytes;
    int status;
  };
  Bytes badCrc = good;
  badCrc.back() ^= 1;
  Bytes hugeCount = good;
  hugeCount[0] = hugeCount[1] = hugeCount[2] = hugeCount[3] = 0xFF;
  Bytes farOffset = good;
  farOffset[4 + 8 + 5] = 0x7F;  // first slot's offset far past the end
  Bytes longRecord = good;
  const size_t firstRecord = 4 + 21 * 16;
  longRecord[firstRecord + 8] = 0x09;  // length 0x5209 = 21001
  longRecord[firstRecord + 9] = 0x52;
  const Case cases[] = {
      {"empty", {}, QORVI_FILE_UNREADABLE},
      {"directory cut", Bytes(good.begin(), good.begin() + 100), QORVI_FILE_UNREADABLE},
      {"last record cut", Bytes(good.begin(), good.end() - 1), QORVI_INVALID_RECORD},
      {"bad CRC", badCrc, QORVI_INVALID_RECORD},
      {"huge slot count", hugeCount, QORVI_FILE_UNREADABLE},
      {"offset outside", farOffset, QORVI_INVALID_RECORD},
      {"record too long", longRecord, QORVI_INVALID_RECORD},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.Path("damaged.bin");
    WriteFile(path, c.bytes);
    int users = -1;
    EXPECT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), c.status) << c.what;
    EXPECT_EQ(users, -1) << c.what;
  }
  EXPECT_EQ(Qorvi_Index_LoadFromFile(folder_.Path("missing.bin").c_str(), nullptr), QORVI_INVALID_PARAMETER);
  int users = 0;
  EXPECT_EQ(Qorvi_Index_LoadFromFile(folder_.Path("missing.bin").c_str(), &users), QORVI_FILE_UNREADABLE);

  ASSERT_EQ(LoadSingle(UserRecord(21, 2)), QORVI_OK);
  EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{21}) << "user 21, added after the save, is still there";
}

// A file with fewer slots than the index's capacity is rewritten with more.
TEST_F(Index, SmallFileIsRewrittenWithTheIndexCapacity) {
  ASSERT_EQ(Qorvi_Index_Init(3, 1, 0), QORVI_OK);
  AddUsers(3);
  const std::string saved = folder_.Path("small.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Init(10, 1, 0), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 3);
  const Bytes file = ReadAll(saved);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file[0], 10) << "slot count";
  Add(4, 0, UserRecord(4));
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK) << "its own path: flushed";
  ASSERT_EQ(Qorvi_Index_Init(10, 1, 0), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_LoadFromFile(saved.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 4) << "the user added to the opened file is in it";
}

// Runs the one test of this program that filter names in a new process,
// with the environment variable set to value; its status and output.
struct ProcessRun {
  int status = -1;
  std::string output;
};
ProcessRun RunInNewProcess(const char* filter, const char* variable, const std::string& value) {
  const std::string command = "env " + std::string(variable) + "=" + value + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=" + filter + " 2>&1";
  ProcessRun run;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, out)) run.output.append(chunk, n);
  run.status = pclose(out);
  return run;
}

// The line of the output that begins with tag, or the whole output when
// none does.
std::string TaggedLine(const std::string& output, const std::string& tag) {
  const size_t at = output.find(tag);
  return at == std::string::npos ? output : output.substr(at, output.find('\n', at) - at);
}

// The search results of a saved index, reloaded by a new process of this
// program, are the same as those of the index that saved it.
constexpr const char* kReloadVariable = "TG_INDEX_RELOAD_FILE";

std::vector<int> ProbeResults() {
  std::vector<int> results;
  for (uint64_t finger : {3, 17, 29, 41, 999}) {
    EXPECT_EQ(LoadSingle(UserRecord(finger, 2)), QORVI_OK);
    int candidates = 0;
    results.push_back(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates));
    results.push_back(candidates);
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    while (Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK) {
      results.push_back(user);
      results.push_back(int(score * 100.0f + 0.5f));
    }
  }
  return results;
}

// Runs only in the process the next test starts: loads the file and writes
// the search results to its standard output.
TEST_F(Index, ReloadInANewProcessRole) {
  const char* path = std::getenv(kReloadVariable);
  if (!path) GTEST_SKIP() << "runs in the process that SavedIndexSearchesTheSameInANewProcess starts";
  ASSERT_EQ(Qorvi_Index_Init(64, 1, 0), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(path, &users), QORVI_OK);
  std::string line = "RESULTS";
  for (int v : ProbeResults()) line += " " + std::to_string(v);
  std::printf("%s\n", line.c_str());
}

// Users deleted before the save (two of the probed fingers' users) are
// neither candidates nor found in the new process either.
TEST_F(Index, SavedIndexSearchesTheSameInANewProcess) {
  const std::vector<int> deletedSets[] = {{}, {17, 29}};
  for (const std::vector<int>& deleted : deletedSets) {
    SCOPED_TRACE(std::to_string(deleted.size()) + " users deleted");
    ASSERT_EQ(Qorvi_Index_Init(64, 1, 1), QORVI_OK);
    AddUsers(48, 4);
    for (int user : deleted) ASSERT_EQ(Qorvi_Index_DeleteUser(user), QORVI_OK);
    const std::string saved = folder_.Path("saved.bin");
    ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
    std::string expected = "RESULTS";
    for (int v : ProbeResults()) expected += " " + std::to_string(v);
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK) << "the saved file is this index's working store until then";

    const ProcessRun run = RunInNewProcess("Index.ReloadInANewProcessRole", kReloadVariable, saved);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(TaggedLine(run.output, "RESULTS"), expected);
  }
}

// Another process sharing an index file: it loads the file, adds a user
// (to the file when it loaded, else to its own index) and saves to the
// file's path (only a flush when it loaded, else a copy over the file).
constexpr const char* kSharedVariable = "TG_INDEX_SHARED_FILE";
constexpr int kOtherProcessUser = 4;

// Runs only in the processes the next test starts: writes the statuses of
// the load, the add and the save.
TEST_F(Index, SharedFileRole) {
  const char* path = std::getenv(kSharedVariable);
  if (!path) GTEST_SKIP() << "runs in the processes that FileInUseIsRefusedToAnotherProcess starts";
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  int users = 0;
  const int load = Qorvi_Index_LoadFromFile(path, &users);
  ASSERT_EQ(LoadMulti(UserRecord(kOtherProcessUser)), QORVI_OK);
  const int add = Qorvi_Index_AddMM(kOtherProcessUser, 0);
  const int save = Qorvi_Index_SaveToFile(path);
  std::printf("SHARED %d %d %d\n", load, add, save);
}

// The file an index has saved or loaded is its own until the index is
// released or another file takes its place, reloads included: another
// process's load of it, and its save over it, give 9 (as a second on-disk
// index in one data folder does) and change nothing, so no user added on
// either side is lost.
TEST_F(Index, FileInUseIsRefusedToAnotherProcess) {
  const std::string shared = folder_.Path("shared.bin");
  auto otherProcess = [&] {
    const ProcessRun run = RunInNewProcess("Index.SharedFileRole", kSharedVariable, shared);
    EXPECT_EQ(run.status, 0) << run.output;
    return TaggedLine(run.output, "SHARED");
  };
  constexpr const char* kRefused = "SHARED 9 0 9";
  constexpr const char* kTaken = "SHARED 0 0 0";
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  AddUsers(2);
  ASSERT_EQ(Qorvi_Index_SaveToFile(shared.c_str()), QORVI_OK);
  EXPECT_EQ(otherProcess(), kRefused) << "saved";
  Add(3, 0, UserRecord(3));
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(shared.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 3) << "reloaded in this process";
  EXPECT_EQ(otherProcess(), kRefused) << "reloaded";

  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(otherProcess(), kTaken) << "released";
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_LoadFromFile(shared.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 4) << "the users of both processes";
  EXPECT_EQ(otherProcess(), kRefused) << "loaded";
  ASSERT_EQ(Qorvi_Index_SaveToFile(folder_.Path("other.bin").c_str()), QORVI_OK);
  EXPECT_EQ(otherProcess(), kTaken) << "another file saved in its place";

  ASSERT_EQ(Qorvi_Index_LoadFromFile(shared.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 4);
  for (int user = 1; user <= kOtherProcessUser; ++user) {
    ASSERT_EQ(LoadSingle(UserRecord(uint64_t(user), 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{user});
  }
}

// ---- The index file after crashes ----

// A file of users 1..kFileUsers (finger seed = user id, group 0), in slots
// 0..kFileUsers - 1 in that order.
constexpr int kFileUsers = 10;

void MakeUsersFile(const std::string& path) {
  ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
  for (int u = 1; u <= kFileUsers; ++u) {
    ASSERT_EQ(LoadMulti(UserRecord(uint64_t(u))), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_AddMM(u, 0), QORVI_OK);
  }
  ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
}

// The template bytes of the user's record in the store file at path (those
// past its header, which every record shares), or none.
Bytes TemplateBytes(const std::string& path, int user) {
  std::unique_ptr<index::Store> store;
  if (index::Store::FromBytes(ReadAll(path), store) != index::kStoreOk) return {};
  index::StoredRecord record;
  if (store->ReadUser(user, record) != index::kStoreOk || record.data.size() < 96) return {};
  return Bytes(record.data.begin() + 32, record.data.begin() + 96);
}

bool Holds(const Bytes& file, const Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

// What the index finds once the file is loaded: the load's status, the
// number of users it answers, then for each user of the file what a probe
// of its finger finds (every user found, each once).
std::string LoadedUsers(const std::string& path) {
  int users = -1;
  const int rc = Qorvi_Index_LoadFromFile(path.c_str(), &users);
  std::string line = "LOADED " + std::to_string(rc) + " users " + std::to_string(users) + " |";
  for (int u = 1; u <= kFileUsers; ++u) {
    EXPECT_EQ(LoadSingle(UserRecord(uint64_t(u), 2)), QORVI_OK);
    line += " " + std::to_string(u) + ":";
    int candidates = 0;
    if (Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates) != QORVI_OK) continue;
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    while (Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK) line += std::to_string(user) + ",";
  }
  return line;
}

// The same when exactly the users `present` are in the file.
std::string LoadedUsersExpected(const std::vector<int>& present) {
  std::string line = "LOADED 0 users " + std::to_string(present.size()) + " |";
  for (int u = 1; u <= kFileUsers; ++u) {
    line += " " + std::to_string(u) + ":";
    if (std::find(present.begin(), present.end(), u) != present.end()) line += std::to_string(u) + ",";
  }
  return line;
}

std::vector<int> UsersBut(std::initializer_list<int> gone) {
  std::vector<int> users;
  for (int u = 1; u <= kFileUsers; ++u) {
    if (std::find(gone.begin(), gone.end(), u) == gone.end()) users.push_back(u);
  }
  return users;
}

constexpr const char* kLoadedVariable = "TG_INDEX_LOADED_FILE";

// Runs only in the processes the tests below start: loads the file into a
// new index and writes what it finds.
TEST_F(Index, LoadedInANewProcessRole) {
  const char* path = std::getenv(kLoadedVariable);
  if (!path) GTEST_SKIP() << "runs in the processes that the tests of the index file start";
  ASSERT_EQ(Qorvi_Index_Init(64, 1, 0), QORVI_OK);
  std::printf("%s\n", LoadedUsers(path).c_str());
}

std::string LoadedInANewProcess(const std::string& path) {
  const ProcessRun run = RunInNewProcess("Index.LoadedInANewProcessRole", kLoadedVariable, path);
  EXPECT_EQ(run.status, 0) << run.output;
  return TaggedLine(run.output, "LOADED");
}

// A directory that names a user in two slots, as a delete stopped between
// its two slot writes leaves it (user 4 deleted from slot 3, user 10 copied
// there from the last slot, which is not yet freed): the load counts the
// user once, a delete takes it out for good, and neither a save over the
// file nor a copy saved elsewhere brings it back in a new process.
TEST_F(Index, UserNamedInTwoSlotsIsOneUserAndStaysDeleted) {
  const std::string path = folder_.Path("twice.bin");
  MakeUsersFile(path);
  Bytes file = ReadAll(path);
  std::copy_n(file.begin() + 4 + 9 * 16, 16, file.begin() + 4 + 3 * 16);
  WriteFile(path, file);

  ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
  EXPECT_EQ(LoadedUsers(path), LoadedUsersExpected(UsersBut({4})));
  int candidates = 0;
  ASSERT_EQ(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates), QORVI_OK);
  EXPECT_EQ(candidates, kFileUsers - 1);
  EXPECT_EQ(Qorvi_Index_DeleteUser(10), QORVI_OK);
  EXPECT_EQ(Qorvi_Index_DeleteUser(10), QORVI_REFERENCE_MISSING);
  ASSERT_EQ(LoadSingle(UserRecord(10, 2)), QORVI_OK);
  EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{});
  const std::string copy = folder_.Path("copy.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK) << "its own file";
  ASSERT_EQ(Qorvi_Index_SaveToFile(copy.c_str()), QORVI_OK) << "a compacted copy";
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);

  EXPECT_EQ(LoadedInANewProcess(path), LoadedUsersExpected(UsersBut({4, 10})));
  EXPECT_EQ(LoadedInANewProcess(copy), LoadedUsersExpected(UsersBut({4, 10})));
}

// Runs action in a child process that is killed (SIGKILL) where it is about
// to make its k-th write to the index's store file, as a crash there would
// stop it. True when it got that far, false when the action ended first.
int gWritesToKill = 0;
int gKilledWriteSignal = -1;

bool StopAtTheKthWrite() {
  if (--gWritesToKill != 0) return true;
  (void)!write(gKilledWriteSignal, "k", 1);
  for (;;) pause();
}

bool KilledAtWrite(int k, const std::function<void()>& action) {
  int signal[2];
  if (pipe(signal) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(signal[0]);
    gKilledWriteSignal = signal[1];
    gWritesToKill = k;
    action();
    (void)!write(signal[1], "d", 1);
    _exit(0);
  }
  close(signal[1]);
  char c = 0;
  const bool reached = read(signal[0], &c, 1) == 1 && c == 'k';
  close(signal[0]);
  if (reached) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return reached;
}

// A delete stopped at each of its writes to the file, in turn: the next
// process finds every user once, the deleted user either whole or gone
// (and then nothing of its template left in the file once it is loaded);
// the user the delete moved to another slot is there, and once deleted
// itself it stays gone through a save and a load in yet another process.
TEST_F(Index, DeleteKilledAtEachWriteLosesNoUserAndBringsNoneBack) {
  const std::string fixture = folder_.Path("fixture.bin");
  MakeUsersFile(fixture);
  const Bytes template4 = TemplateBytes(fixture, 4);
  ASSERT_FALSE(template4.empty());
  const std::string path = folder_.Path("killed.bin");
  int k = 1;
  for (;; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    ASSERT_LT(k, 20) << "the delete never ends";
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    const bool killed = KilledAtWrite(k, [&] {
      if (Qorvi_Index_Init(kFileUsers, 1, 0) != QORVI_OK) _exit(2);
      int users = 0;
      if (Qorvi_Index_LoadFromFile(path.c_str(), &users) != QORVI_OK) _exit(2);
      index::Store::SetWriteHook(StopAtTheKthWrite);
      Qorvi_Index_DeleteUser(4);
    });
    ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
    const std::string loaded = LoadedUsers(path);
    const bool deleted = loaded == LoadedUsersExpected(UsersBut({4}));
    EXPECT_TRUE(deleted || (killed && loaded == LoadedUsersExpected(UsersBut({}))))
        << loaded << "\n  expected every user once, user 4 whole or gone";
    if (deleted) {
      EXPECT_FALSE(Holds(ReadAll(path), template4)) << "the deleted user's template, once the file is loaded";
    }
    EXPECT_EQ(Qorvi_Index_DeleteUser(10), QORVI_OK) << "the user the delete moved";
    ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
    EXPECT_EQ(LoadedInANewProcess(path), LoadedUsersExpected(deleted ? UsersBut({4, 10}) : UsersBut({10})));
    if (!killed) break;
  }
  EXPECT_GE(k, 3) << "a delete writes the directory twice at least";
}

// A user deleted, or stored again with another template, leaves no trace
// of its old template in the file: in the working file at once, and in a
// saved file saved over its own path.
TEST_F(Index, OldTemplateIsGoneFromTheFile) {
  struct Case {
    const char* what;
    bool saved;    // the index's store is a saved file, saved over again
    bool readded;  // the user is stored again rather than deleted
  };
  const Case cases[] = {
      {"deleted, working file", false, false},
      {"deleted, saved file", true, false},
      {"stored again, working file", false, true},
      {"stored again, saved file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
    AddUsers(5);
    std::string path = Index_WorkingFilePath();
    if (c.saved) {
      path = folder_.Path("own.bin");
      ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    }
    const Bytes old = TemplateBytes(path, 3);
    ASSERT_FALSE(old.empty());
    ASSERT_TRUE(Holds(ReadAll(path), old));
    if (c.readded) {
      Add(3, 0, UserRecord(33));
    } else {
      ASSERT_EQ(Qorvi_Index_DeleteUser(3), QORVI_OK);
    }
    if (c.saved) {
      ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    }
    EXPECT_FALSE(Holds(ReadAll(path), old));
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
    if (c.saved) {
      ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
      int users = 0;
      ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
      EXPECT_EQ(users, c.readded ? 5 : 4);
    }
  }
}

// A file may hold twice what its compacted copy holds and one record of
// the longest more.
constexpr uint64_t kOneRecord = 12 + 21000;

// The bytes of the compacted copy of a store file: its directory and the
// records its used slots point to.
uint64_t CompactedBytes(const Bytes& file) {
  std::unique_ptr<index::Store> store;
  if (index::Store::FromBytes(file, store) != index::kStoreOk) return 0;
  uint64_t bytes = 4 + uint64_t(store->SlotCount()) * 16;
  index::StoredRecord record;
  for (uint32_t i = 0; i < store->UsedSlots(); ++i) {
    if (store->Read(i, record) != index::kStoreOk) return 0;
    bytes += 12 + record.data.size();
  }
  return bytes;
}

// A station that deletes a user, enrols one and saves its file over and
// over: the file never grows beyond twice its compacted size and one
// record, and holds the users it should.
TEST_F(Index, FileStaysBoundedUnderChurn) {
  constexpr int kUsers = 50;
#ifdef TG_SDK_SANITIZED
  constexpr int kCycles = 500;  // the sanitizers' pace
#else
  constexpr int kCycles = 2000;
#endif
  constexpr int kTemplates = 97;  // fingers 1001.., of differing sizes
  std::vector<Bytes> templates;
  for (int t = 0; t < kTemplates; ++t) templates.push_back(UserRecord(uint64_t(1001 + t)));
  std::vector<int> fingerOf(kUsers + 1);
  ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, 1), QORVI_OK);
  for (int u = 1; u <= kUsers; ++u) {
    fingerOf[size_t(u)] = u % kTemplates;
    Add(u, 0, templates[size_t(fingerOf[size_t(u)])]);
  }
  const std::string path = folder_.Path("station.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
  uint64_t largest = 0, worstCompacted = 0;
  int worstCycle = -1;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const int user = 1 + (cycle * 7) % kUsers;
    ASSERT_EQ(Qorvi_Index_DeleteUser(user), QORVI_OK);
    fingerOf[size_t(user)] = (cycle * 13 + 5) % kTemplates;
    Add(user, 0, templates[size_t(fingerOf[size_t(user)])]);
    ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    const Bytes file = ReadAll(path);
    const uint64_t compacted = CompactedBytes(file);
    ASSERT_GT(compacted, 0u) << "cycle " << cycle;
    if (file.size() > 2 * compacted + kOneRecord && worstCycle < 0) worstCycle = cycle;
    if (file.size() > largest) largest = file.size(), worstCompacted = compacted;
  }
  EXPECT_EQ(worstCycle, -1) << "over the bound from cycle " << worstCycle << "; largest " << largest
                            << " bytes, compacted " << worstCompacted;

  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Init(kUsers, 1, 0), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, kUsers);
  for (int user : {1, 17, 50}) {
    ASSERT_EQ(LoadSingle(UserRecord(uint64_t(1001 + fingerOf[size_t(user)]), 2)), QORVI_OK);
    const std::vector<int> found = FoundUsers(-1, kThreshold);
    EXPECT_NE(std::find(found.begin(), found.end(), user), found.end()) << "user " << user;
  }
}

// A user's record of eight views of one impression of its finger (about
// 4 KB, eight entries): users whose records outweigh the slack of one
// record.
constexpr unsigned kLargeUserEntries = 8;
Bytes LargeUserRecord(uint64_t finger) {
  return IsoRecord(400, 560, std::vector<RecordView>(kLargeUserEntries, TruthView(finger, 11)));
}

bool WithinBound(const std::string& path) {
  const Bytes file = ReadAll(path);
  const uint64_t compacted = CompactedBytes(file);
  return compacted > 0 && file.size() <= 2 * compacted + kOneRecord;
}

// Users deleted from anywhere but the end of the file leave gaps that no
// new user fills: the file is compacted once they outweigh the rest, in
// the working file and in a saved one, and keeps the users still there.
TEST_F(Index, FileOfDeletedUsersIsCompacted) {
  constexpr int kUsers = 16;
  std::vector<Bytes> records;
  for (int u = 1; u <= kUsers; ++u) records.push_back(LargeUserRecord(uint64_t(u)));
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved file" : "working file");
    ASSERT_EQ(Qorvi_Index_Init(kUsers * kLargeUserEntries, 1, 1), QORVI_OK);
    for (int u = 1; u <= kUsers; ++u) Add(u, 0, records[size_t(u - 1)]);
    std::string path = Index_WorkingFilePath();
    if (saved) {
      path = folder_.Path("compacted.bin");
      ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    }
    const uintmax_t full = std::filesystem::file_size(path);
    for (int u = 1; u < kUsers - 1; ++u) {
      ASSERT_EQ(Qorvi_Index_DeleteUser(u), QORVI_OK);
      EXPECT_TRUE(WithinBound(path)) << "after user " << u << ": " << std::filesystem::file_size(path) << " bytes";
    }
    EXPECT_LT(std::filesystem::file_size(path), full / 4);
    for (int u : {1, kUsers - 1, kUsers}) {
      ASSERT_EQ(LoadSingle(UserRecord(uint64_t(u), 2)), QORVI_OK);
      EXPECT_EQ(FoundUsers(-1, kThreshold), u < kUsers - 1 ? std::vector<int>{} : std::vector<int>{u});
    }
    Add(1, 0, records[0]);
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
    if (saved) {
      ASSERT_EQ(Qorvi_Index_Init(kUsers * kLargeUserEntries, 1, 0), QORVI_OK);
      int users = 0;
      ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
      EXPECT_EQ(users, 3);
    }
  }
}

// The file with `stale` put between its directory and its records, the
// slots' offsets moved past it: bytes no slot names, as an earlier release
// left the records of deleted and re-added users in its files.
Bytes WithStaleBytes(const Bytes& file, const Bytes& stale) {
  const uint32_t slots = uint32_t(file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24);
  const size_t directoryEnd = 4 + size_t(slots) * 16;
  Bytes out(file.begin(), file.begin() + long(directoryEnd));
  for (uint32_t i = 0; i < slots; ++i) {
    uint8_t* slot = out.data() + 4 + size_t(i) * 16;
    if (slot[0] == 0xFF && slot[1] == 0xFF && slot[2] == 0xFF && slot[3] == 0xFF) break;
    uint64_t offset = 0;
    for (int b = 7; b >= 0; --b) offset = offset << 8 | slot[8 + b];
    offset += stale.size();
    for (int b = 0; b < 8; ++b) slot[8 + b] = uint8_t(offset >> (8 * b));
  }
  out.insert(out.end(), stale.begin(), stale.end());
  out.insert(out.end(), file.begin() + long(directoryEnd), file.end());
  return out;
}

// A file that holds records no slot names any more (deleted or replaced
// users' records, as earlier releases kept them) loads with its users, and
// the load leaves none of the stale records' bytes in it: wiped in place,
// or the file compacted when they outweigh the rest.
TEST_F(Index, StaleRecordsInAFileAreGoneOnceItIsLoaded) {
  const std::string source = folder_.Path("source.bin");
  ASSERT_EQ(Qorvi_Index_Init(4 + kLargeUserEntries, 1, 0), QORVI_OK);
  AddUsers(4);
  Add(9, 0, LargeUserRecord(9));
  ASSERT_EQ(Qorvi_Index_SaveToFile(source.c_str()), QORVI_OK);
  const Bytes template9 = TemplateBytes(source, 9);
  ASSERT_FALSE(template9.empty());
  ASSERT_EQ(Qorvi_Index_DeleteUser(9), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_SaveToFile(source.c_str()), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  Bytes user9 = LargeUserRecord(9);  // its record's bytes, as the stale copies
  ASSERT_EQ(LoadMulti(user9), QORVI_OK);
  user9 = SaveMulti();

  for (int copies : {1, 12}) {
    SCOPED_TRACE(std::to_string(copies) + " stale copies");
    Bytes stale;
    for (int c = 0; c < copies; ++c) stale.insert(stale.end(), user9.begin(), user9.end());
    const std::string path = folder_.Path("stale.bin");
    WriteFile(path, WithStaleBytes(ReadAll(source), stale));
    ASSERT_TRUE(Holds(ReadAll(path), template9));
    ASSERT_EQ(Qorvi_Index_Init(4 + kLargeUserEntries, 1, 0), QORVI_OK);
    int users = 0;
    ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
    EXPECT_EQ(users, 4);
    EXPECT_FALSE(Holds(ReadAll(path), template9));
    EXPECT_TRUE(WithinBound(path)) << std::filesystem::file_size(path) << " bytes";
    ASSERT_EQ(LoadSingle(UserRecord(3, 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{3});
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  }
}

// ---- Killed saves, damaged files, failed writes ----

// The names of the entries in the folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether any file in the folder holds the bytes.
bool FolderHolds(const std::string& folder, const Bytes& part) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file() && Holds(ReadAll(e.path().string()), part)) return true;
  }
  return false;
}

// A save to another file killed at its rename leaves no copy of the index
// beside it where the copy has no name, and where the filesystem makes only
// named files (as the seam makes it) the copy is removed by the next load
// or save in the folder: a user deleted from the index file and saved there
// is then in no file of the folder.
TEST_F(Index, SaveKilledAtItsRenameLeavesNoDeletedUserInTheFolder) {
  struct Case {
    const char* road;
    bool unnamed;
    std::vector<std::string> leftBehind;  // what the killed save left
  };
  const Case cases[] = {
      {"unnamed copy", true, {}},
      {"named copy", false, {".other.bin.partial-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    platform::ReplacementFile::AllowUnnamedCopies(c.unnamed);
    const std::string folder = folder_.Path(c.unnamed ? "unnamed" : "named");
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/index.bin";
    MakeUsersFile(file);
    const Bytes template3 = TemplateBytes(file, 3);
    ASSERT_FALSE(template3.empty());
    ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] {
      int users = 0;
      if (Qorvi_Index_Init(kFileUsers, 1, 0) == QORVI_OK &&
          Qorvi_Index_LoadFromFile(file.c_str(), &users) == QORVI_OK) {
        Qorvi_Index_SaveToFile((folder + "/other.bin").c_str());
      }
    }));
    std::vector<std::string> left;
    for (const std::string& name : FolderEntries(folder)) {
      if (name != "index.bin") left.push_back(name.substr(0, name.size() - 6));  // without the random part
    }
    EXPECT_EQ(left, c.leftBehind);

    ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
    int users = 0;
    ASSERT_EQ(Qorvi_Index_LoadFromFile(file.c_str(), &users), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_DeleteUser(3), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_SaveToFile(file.c_str()), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"index.bin"});
    EXPECT_FALSE(FolderHolds(folder, template3)) << "user 3's template";
    EXPECT_EQ(LoadedInANewProcess(file), LoadedUsersExpected(UsersBut({3})));
  }
}

// A compaction of the working file killed at its rename leaves nothing
// beside it where the copy has no name; a named copy is removed by the
// next on-disk index made in the data folder.
TEST_F(Index, WorkingFileCompactionKilledAtItsRenameLeavesNothingBehind) {
  constexpr int kUsers = 16;
  std::vector<Bytes> records;
  for (int u = 1; u <= kUsers; ++u) records.push_back(LargeUserRecord(uint64_t(u)));
  const std::string data = folder_.Path("data");
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed copy" : "named copy");
    platform::ReplacementFile::AllowUnnamedCopies(unnamed);
    ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] {
      if (Qorvi_Index_Init(kUsers * kLargeUserEntries, 1, 1) != QORVI_OK) return;
      for (int u = 1; u <= kUsers; ++u) {
        if (LoadMulti(records[size_t(u - 1)]) != QORVI_OK || Qorvi_Index_AddMM(u, 0) != QORVI_OK) return;
      }
      for (int u = 1; u < kUsers; ++u) Qorvi_Index_DeleteUser(u);  // compacts the file on the way
    }));
    EXPECT_EQ(FolderEntries(data).size(), unnamed ? 1u : 2u) << "the working file, and a named copy";
    ASSERT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
    EXPECT_EQ(FolderEntries(data), std::vector<std::string>{"IndexTemp_0.bin"});
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  }
}

// A file that needs putting right (a delete stopped between its slot
// writes names user 10 twice and leaves user 4's record unnamed) and has
// fewer slots than the index: every load that refuses it leaves it byte
// for byte as it was, whatever it found wrong, and the index as it was.
TEST_F(Index, RefusedLoadLeavesTheFileAsItWas) {
  const std::string fixture = folder_.Path("fixture.bin");
  MakeUsersFile(fixture);
  Bytes untidy = ReadAll(fixture);
  std::copy_n(untidy.begin() + 4 + 9 * 16, 16, untidy.begin() + 4 + 3 * 16);
  Bytes badCrc = untidy;
  badCrc.back() ^= 1;  // the last record's data
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    const Bytes* bytes;
    unsigned capacity;
    bool underAKey;
    int status;
  };
  const Case cases[] = {
      {"a record's CRC wrong", &badCrc, 2 * kFileUsers, false, QORVI_INVALID_RECORD},
      {"under a session key its records were not made with", &untidy, 2 * kFileUsers, true, QORVI_TEMPLATE_INVALID},
      {"more users than the index takes", &untidy, kFileUsers / 2, false, QORVI_NO_MEMORY},
  };
  const std::string path = folder_.Path("refused.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Qorvi_Eng_SetSessionKey(c.underAKey ? 1 : 0, key), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_Init(c.capacity, 1, 0), QORVI_OK);
    Add(21, 0, UserRecord(21));
    WriteFile(path, *c.bytes);
    int users = -1;
    EXPECT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), c.status);
    EXPECT_EQ(users, -1);
    EXPECT_TRUE(ReadAll(path) == *c.bytes) << "the file changed";
    ASSERT_EQ(LoadSingle(UserRecord(21, 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{21}) << "the index as it was";
  }
  ASSERT_EQ(Qorvi_Eng_SetSessionKey(0, key), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Init(2 * kFileUsers, 1, 0), QORVI_OK);
  WriteFile(path, untidy);
  EXPECT_EQ(LoadedUsers(path), LoadedUsersExpected(UsersBut({4}))) << "loaded: then put right";
  EXPECT_NE(ReadAll(path), untidy);
}

// Every single-bit flip of any slot's user id: the slot names a user its
// record is not, or a user another slot names at another record. Each load
// refuses the file and leaves it as it was.
TEST_F(Index, FileWithAFlippedUserIdIsRefusedUntouched) {
  const std::string fixture = folder_.Path("fixture.bin");
  MakeUsersFile(fixture);
  const Bytes good = ReadAll(fixture);
  const std::string path = folder_.Path("flipped.bin");
  std::vector<std::string> changed;
  ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
  for (int slot = 0; slot < kFileUsers; ++slot) {
    for (int bit = 0; bit < 32; ++bit) {
      Bytes flipped = good;
      flipped[size_t(4 + slot * 16 + bit / 8)] ^= uint8_t(1 << (bit % 8));
      WriteFile(path, flipped);
      int users = -1;
      const int rc = Qorvi_Index_LoadFromFile(path.c_str(), &users);
      const bool untouched = ReadAll(path) == flipped;
      if (rc != QORVI_INVALID_RECORD || !untouched) {
        changed.push_back("slot " + std::to_string(slot) + " bit " + std::to_string(bit) + ": " + std::to_string(rc) +
                          (untouched ? "" : ", file changed"));
      }
    }
  }
  EXPECT_EQ(changed, std::vector<std::string>{}) << "loads that did not refuse with -1, or changed the file";
}

// Fails the k-th write to a store's file (EIO), and with gLaterWritesFail
// every write after it too.
int gWritesMade = 0;
int gFailingWrite = 0;
bool gLaterWritesFail = false;

bool FailTheKthWrite() {
  ++gWritesMade;
  return gWritesMade < gFailingWrite || (gWritesMade > gFailingWrite && !gLaterWritesFail);
}

void FailWritesFrom(int k, bool later) {
  gWritesMade = 0;
  gFailingWrite = k;
  gLaterWritesFail = later;
  index::Store::SetWriteHook(FailTheKthWrite);
}

// A delete, or a user stored again, with each of its writes failing in
// turn: a failure is answered, and no answer of success leaves the old
// template in the file. -1: nothing changed. 9: the user is deleted or
// stored anew, but its old record could not be overwritten; the next save
// to the file overwrites it.
TEST_F(Index, FailedWriteOfADeleteOrAStoreIsAnswered) {
  struct Case {
    const char* what;
    int user;
    bool storedAgain;
    int failingWrite;
    int answer;
  };
  const Case cases[] = {
      {"delete: the moved slot", 4, false, 1, QORVI_INVALID_RECORD},
      {"delete: the freed slot", 4, false, 2, QORVI_INVALID_RECORD},
      {"delete: the wipe", 4, false, 3, QORVI_FILE_UNWRITABLE},
      {"delete of the last record: the freed slot", kFileUsers, false, 1, QORVI_INVALID_RECORD},
      {"delete of the last record: the wipe (cut off instead)", kFileUsers, false, 2, QORVI_OK},
      {"delete of the last record: the cut (wiped already)", kFileUsers, false, 3, QORVI_OK},
      {"stored again: the record", 4, true, 1, QORVI_INVALID_RECORD},
      {"stored again: the slot", 4, true, 2, QORVI_INVALID_RECORD},
      {"stored again: the old record's wipe", 4, true, 3, QORVI_FILE_UNWRITABLE},
  };
  const std::string fixture = folder_.Path("fixture.bin");
  MakeUsersFile(fixture);
  const std::string path = folder_.Path("failing.bin");
  constexpr uint64_t kNewFinger = 44;
  const Bytes newRecord = UserRecord(kNewFinger);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    const Bytes old = TemplateBytes(path, c.user);
    ASSERT_FALSE(old.empty());
    ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
    int users = 0;
    ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
    ASSERT_EQ(LoadMulti(newRecord), QORVI_OK);
    FailWritesFrom(c.failingWrite, false);
    const int answer = c.storedAgain ? Qorvi_Index_AddMM(c.user, 0) : Qorvi_Index_DeleteUser(c.user);
    index::Store::SetWriteHook(nullptr);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Holds(ReadAll(path), old), answer != QORVI_OK) << "the old template in the file";
    ASSERT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
    EXPECT_EQ(Holds(ReadAll(path), old), answer == QORVI_INVALID_RECORD) << "once saved";

    // What the file holds, loaded again.
    const bool changed = answer != QORVI_INVALID_RECORD;
    ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
    EXPECT_EQ(users, changed && !c.storedAgain ? kFileUsers - 1 : kFileUsers);
    ASSERT_EQ(LoadSingle(UserRecord(uint64_t(c.user), 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), changed ? std::vector<int>{} : std::vector<int>{c.user});
    ASSERT_EQ(LoadSingle(UserRecord(kNewFinger, 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), changed && c.storedAgain ? std::vector<int>{c.user} : std::vector<int>{});
  }

  // Every write failing from the wipe on: no save answers success while
  // the deleted user's record is still in the file.
  std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
  const Bytes old = TemplateBytes(path, 4);
  ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(path.c_str(), &users), QORVI_OK);
  FailWritesFrom(3, true);
  EXPECT_EQ(Qorvi_Index_DeleteUser(4), QORVI_FILE_UNWRITABLE);
  EXPECT_EQ(Qorvi_Index_DeleteUser(4), QORVI_REFERENCE_MISSING) << "deleted all the same";
  EXPECT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_FILE_UNWRITABLE);
  index::Store::SetWriteHook(nullptr);
  EXPECT_TRUE(Holds(ReadAll(path), old));
  EXPECT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_OK);
  EXPECT_FALSE(Holds(ReadAll(path), old));
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(LoadedInANewProcess(path), LoadedUsersExpected(UsersBut({4})));
}

// ---- Where a save goes ----

// Another process that holds an index file: it loads the file into an
// index of its own and keeps it until told to go on; then it adds user
// kHolderUser and saves over the file's path (its own file), and ends.
constexpr int kHolderUser = 4;

class FileHolder {
 public:
  explicit FileHolder(const std::string& path) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      int users = 0;
      int status[2] = {Qorvi_Index_Init(64, 1, 0), 0};
      if (status[0] == QORVI_OK) status[0] = Qorvi_Index_LoadFromFile(path.c_str(), &users);
      (void)!write(ready_[1], status, sizeof status[0]);
      char c;
      (void)!read(go_[0], &c, 1);
      status[0] = LoadMulti(UserRecord(kHolderUser));
      if (status[0] == QORVI_OK) status[0] = Qorvi_Index_AddMM(kHolderUser, 0);
      status[1] = Qorvi_Index_SaveToFile(path.c_str());
      (void)!write(ready_[1], status, sizeof status);
      _exit(0);
    }
    if (child_ > 0 && read(ready_[0], &loaded_, sizeof loaded_) != sizeof loaded_) loaded_ = -100;
  }
  ~FileHolder() {
    if (child_ > 0) Finish();
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }
  int Loaded() const { return loaded_; }
  // The statuses of the holder's add and save, as "add save".
  std::string Finish() {
    if (child_ <= 0) return "no holder";
    (void)!write(go_[1], "g", 1);
    int status[2] = {-100, -100};
    const bool told = read(ready_[0], status, sizeof status) == sizeof status;
    waitpid(child_, nullptr, 0);
    child_ = -1;
    return told ? std::to_string(status[0]) + " " + std::to_string(status[1]) : "no answer";
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
  int loaded_ = -100;
};

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A save to a link goes to the file the link names, which is replaced, and
// the link stays: refused with 9 while another process holds that file,
// whose own later save then keeps every user of it. So does a load that
// rewrites the file.
TEST_F(Index, SaveThroughALinkGoesToTheFileItNames) {
  const std::string file = folder_.Path("held.bin");
  const std::string link = folder_.Path("link.bin");
  ASSERT_EQ(symlink("held.bin", link.c_str()), 0);
  MakeUsersFile(file);
  {
    FileHolder holder(file);
    ASSERT_EQ(holder.Loaded(), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
    Add(7, 0, UserRecord(7));
    const Bytes before = ReadAll(file);
    EXPECT_EQ(Qorvi_Index_SaveToFile(link.c_str()), QORVI_FILE_UNWRITABLE);
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(holder.Finish(), "0 0");
  }
  ASSERT_EQ(Qorvi_Index_Init(kFileUsers, 1, 0), QORVI_OK);
  EXPECT_EQ(LoadedUsers(file), LoadedUsersExpected(UsersBut({}))) << "the holder's users, user 7 not among them";

  // Nobody holds it now: the save replaces the file, not the link.
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  Add(7, 0, UserRecord(7));
  EXPECT_EQ(Qorvi_Index_SaveToFile(link.c_str()), QORVI_OK);
  EXPECT_TRUE(IsLink(link));
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(LoadedInANewProcess(file), LoadedUsersExpected({7}));

  // A load through the link that rewrites the file with more slots
  // rewrites the file, not the link.
  ASSERT_EQ(Qorvi_Index_Init(64, 1, 0), QORVI_OK);
  int users = 0;
  ASSERT_EQ(Qorvi_Index_LoadFromFile(link.c_str(), &users), QORVI_OK);
  EXPECT_EQ(users, 1);
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(ReadAll(file)[0], 64) << "slot count";
}

// The working file of an on-disk index is emptied when the index gives it
// up, and by the next on-disk index made: a save to it, by its path or
// through a link, from an index in memory or on disk, is refused and the
// index goes on as it was.
TEST_F(Index, SaveToTheWorkingFileIsRefused) {
  const std::string working = Index_WorkingFilePath();
  const std::string link = folder_.Path("working-link.bin");
  ASSERT_EQ(symlink(working.c_str(), link.c_str()), 0);
  for (const int onDisk : {0, 1}) {
    SCOPED_TRACE(onDisk ? "records on disk" : "records in memory");
    ASSERT_EQ(Qorvi_Index_Init(8, 1, onDisk), QORVI_OK);
    AddUsers(3);
    for (const std::string& path : {working, link}) {
      EXPECT_EQ(Qorvi_Index_SaveToFile(path.c_str()), QORVI_FILE_UNWRITABLE) << path;
    }
    EXPECT_EQ(std::filesystem::exists(working), onDisk == 1) << "nothing saved there";
    ASSERT_EQ(LoadSingle(UserRecord(2, 2)), QORVI_OK);
    EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{2});
    const std::string saved = folder_.Path("kept.bin");
    ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
    ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
    EXPECT_EQ(LoadedInANewProcess(saved), LoadedUsersExpected({1, 2, 3}));
  }
}

// The working file renamed is still the on-disk index's store, emptied
// when the index gives it up: a save to its new name is refused too, and
// the index goes on as it was.
TEST_F(Index, SaveToTheRenamedWorkingFileIsRefused) {
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 1), QORVI_OK);
  AddUsers(3);
  const std::string renamed = folder_.Path("renamed.bin");
  ASSERT_EQ(std::rename(Index_WorkingFilePath().c_str(), renamed.c_str()), 0);
  EXPECT_EQ(Qorvi_Index_SaveToFile(renamed.c_str()), QORVI_FILE_UNWRITABLE);
  Add(4, 0, UserRecord(4));
  ASSERT_EQ(LoadSingle(UserRecord(2, 2)), QORVI_OK);
  EXPECT_EQ(FoundUsers(-1, kThreshold), std::vector<int>{2});
  const std::string saved = folder_.Path("kept.bin");
  ASSERT_EQ(Qorvi_Index_SaveToFile(saved.c_str()), QORVI_OK);
  EXPECT_EQ(std::filesystem::file_size(renamed), 0u) << "given up: emptied";
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(LoadedInANewProcess(saved), LoadedUsersExpected({1, 2, 3, 4}));
}

// Puts the working folder back when it goes out of scope.
class WorkingFolder {
 public:
  WorkingFolder() : saved_(std::filesystem::current_path()) {}
  ~WorkingFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

// A save to the text of the working store's path when that text no longer
// names its file (the file removed, or a relative path taken in another
// working folder) writes the index there, as to any other path.
TEST_F(Index, SaveToAPathThatNoLongerNamesTheWorkingFileWritesIt) {
  const std::string removed = folder_.Path("removed.bin");
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  AddUsers(3);
  ASSERT_EQ(Qorvi_Index_SaveToFile(removed.c_str()), QORVI_OK);
  ASSERT_EQ(std::remove(removed.c_str()), 0);
  EXPECT_EQ(Qorvi_Index_SaveToFile(removed.c_str()), QORVI_OK);
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(LoadedInANewProcess(removed), LoadedUsersExpected({1, 2, 3})) << "removed";

  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  AddUsers(3);
  const std::filesystem::path first = folder_.Path("first"), second = folder_.Path("second");
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  {
    WorkingFolder restored;
    std::filesystem::current_path(first);
    ASSERT_EQ(Qorvi_Index_SaveToFile("relative.bin"), QORVI_OK);
    Add(5, 0, UserRecord(5));
    std::filesystem::current_path(second);
    EXPECT_EQ(Qorvi_Index_SaveToFile("relative.bin"), QORVI_OK);
  }
  ASSERT_EQ(Qorvi_Index_Release(), QORVI_OK);
  EXPECT_EQ(LoadedInANewProcess((second / "relative.bin").string()), LoadedUsersExpected({1, 2, 3, 5}));
  EXPECT_EQ(LoadedInANewProcess((first / "relative.bin").string()), LoadedUsersExpected({1, 2, 3, 5}))
      << "the file the index held, which it wrote to until the second save";
}

// A save over a FIFO, a folder or a device node, or through a link to one,
// answers 9 and replaces nothing.
TEST_F(Index, SaveOverWhatIsNotARegularFileReplacesNothing) {
  struct Case {
    const char* what;
    std::string path;
    mode_t type;
  };
  std::vector<Case> cases = {{"FIFO", folder_.Path("fifo"), S_IFIFO}, {"folder", folder_.Path("folder"), S_IFDIR}};
  ASSERT_EQ(mkfifo(cases[0].path.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(cases[1].path.c_str(), 0700), 0);
  // A device node like /dev/null's, where this account may make one.
  const std::string device = folder_.Path("device");
  if (mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) cases.push_back({"device", device, S_IFCHR});
  for (size_t c = 0, n = cases.size(); c < n; ++c) {
    const std::string link = cases[c].path + "-link";
    ASSERT_EQ(symlink(cases[c].path.c_str(), link.c_str()), 0);
    cases.push_back({"link", link, S_IFLNK});
  }
  ASSERT_EQ(Qorvi_Index_Init(8, 1, 0), QORVI_OK);
  AddUsers(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.path);
    EXPECT_EQ(Qorvi_Index_SaveToFile(c.path.c_str()), QORVI_FILE_UNWRITABLE);
    struct stat st {};
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_EQ(Qorvi_Index_SaveToFile(folder_.Path("regular.bin").c_str()), QORVI_OK);
}

}  // namespace
}  // namespace tg::sdk::test
