// The identification index calls when memory runs out: the allocations of
// a call fail one at a time, each in a child process of its own. The child
// must live, the call must answer a failure or what it answers with nothing
// failing, and the call after it must answer as after a clean run: a failed
// call leaves nothing behind (no file held, no half-made store) that a later
// call would trip over. Qorvi_Index_Release allocates nothing; it begins
// the call after each failed one.
//
// The test's own code allocates nothing while a call runs (its texts go to
// fixed buffers), so every allocation that fails is the SDK's.
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "allocation_sweep.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/platform/data_folder.hpp"

namespace tg::sdk::test {
namespace {

using testing::SweepCall;
using testing::SweepOutcome;

constexpr float kThreshold = 0.6f;
constexpr int kNoLimit = 1 << 30;
constexpr unsigned kCapacity = 8;
constexpr int kUsers = 3;

// The users' records and a probe of each (another impression of the same
// finger), made in the parent before any child starts. User kUsers + 1 is
// added by the calls.
struct Prints {
  std::vector<Bytes> users;  // user u is users[u - 1]
  std::vector<Bytes> probes;
};
constexpr int kLargeUsers = 16;
constexpr unsigned kLargeUserEntries = 8;

const Prints& TestPrints() {
  static const Prints prints = [] {
    Prints p;
    for (int u = 1; u <= kUsers + 1; ++u) {
      p.users.push_back(IsoRecord(400, 560, {TruthView(uint64_t(u), 1)}));
      p.probes.push_back(IsoRecord(400, 560, {TruthView(uint64_t(u), 2)}));
    }
    return p;
  }();
  return prints;
}

// Records of eight views (about 4 KB), for a store whose deletes leave
// gaps worth compacting; made in the parent too, by the case that needs
// them.
const std::vector<Bytes>& LargeUserRecords() {
  static const std::vector<Bytes> records = [] {
    std::vector<Bytes> r;
    for (int u = 1; u <= kLargeUsers; ++u) {
      r.push_back(IsoRecord(400, 560, std::vector<RecordView>(kLargeUserEntries, TruthView(uint64_t(u), 11))));
    }
    return r;
  }();
  return records;
}

// The child's index file, named in its setup.
char gSaved[512];
// The large user whose delete compacts the file (CompactingDelete).
int gCompactingDelete = 0;

// A text built in a fixed buffer.
class Text {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer_ + used_, sizeof buffer_ - used_, format, args);
    va_end(args);
    if (n > 0) used_ = std::min(sizeof buffer_ - 1, used_ + size_t(n));
  }
  const char* Chars() const { return buffer_; }

 private:
  char buffer_[2048] = {};
  size_t used_ = 0;
};

// The outcome of a call. Making its text may be the allocation that fails
// (only once): then it is made again.
SweepOutcome Outcome(int status, const Text& text) {
  try {
    return {status, text.Chars()};
  } catch (const std::bad_alloc&) {
    return {status, text.Chars()};
  }
}

int AddUser(int user) {
  if (const int rc = LoadMulti(TestPrints().users[size_t(user - 1)]); rc != QORVI_OK) return rc;
  return Qorvi_Index_AddMM(user, 0);
}

// What a probe of each user's finger finds: for each probe the start's
// status and the number of candidates, the users found with their scores
// (in hundredths) and the status that ended the pass. *status is the first
// that is not one of a normal pass (0, and 15 at its end).
void Search(Text& text, int* status) {
  auto note = [&](int rc, bool passEnd) {
    if (*status == QORVI_OK && rc != QORVI_OK && !(passEnd && rc == QORVI_REFERENCE_MISSING)) *status = rc;
  };
  for (const Bytes& probe : TestPrints().probes) {
    const int loaded = LoadSingle(probe);
    note(loaded, false);
    if (loaded != QORVI_OK) break;
    int candidates = 0;
    const int started = Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoLimit, &candidates);
    note(started, false);
    text.Add("[%d:%d", started, candidates);
    float progress = 0.0f, score = 0.0f;
    int user = 0, rc = 0;
    while (started == QORVI_OK && (rc = Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score)) == QORVI_OK) {
      text.Add(" %d@%d", user, int(score * 100.0f + 0.5f));
    }
    note(rc, true);
    text.Add(" %d]", rc);
  }
}

SweepOutcome SearchAll() {
  Text text;
  int status = QORVI_OK;
  Search(text, &status);
  return Outcome(status, text);
}

// After a call: the index released, a new one on disk with the last user
// added, and what every probe finds.
SweepOutcome ReleasedThenFreshIndex() {
  Text text;
  const int release = Qorvi_Index_Release();
  const int init = Qorvi_Index_Init(kCapacity, 1, 1);
  int searched = QORVI_OK;
  text.Add("release %d add %d ", release, AddUser(kUsers + 1));
  Search(text, &searched);
  text.Add(" search %d", searched);
  return Outcome(init, text);
}

// After a call: the index saved to the child's file and loaded back.
SweepOutcome SavedAndLoaded() {
  Text text;
  const int save = Qorvi_Index_SaveToFile(gSaved);
  int users = 0, searched = QORVI_OK;
  const int load = Qorvi_Index_LoadFromFile(gSaved, &users);
  text.Add("load %d users %d ", load, users);
  Search(text, &searched);
  text.Add(" search %d", searched);
  return Outcome(save, text);
}

// After a call: the child's file loaded (again).
SweepOutcome Loaded() {
  Text text;
  int users = 0, searched = QORVI_OK;
  const int load = Qorvi_Index_LoadFromFile(gSaved, &users);
  text.Add("users %d ", users);
  Search(text, &searched);
  text.Add(" search %d", searched);
  return Outcome(load, text);
}

// A session with an index of users 1..kUsers on disk or in memory, its data
// folder and its index file's name in the test's folder.
void SessionWithUsers(const std::string& folder, int onDisk) {
  const std::string child = folder + "/" + std::to_string(getpid());
  std::snprintf(gSaved, sizeof gSaved, "%s-saved.bin", child.c_str());
  if (Qorvi_Init() != QORVI_OK) std::abort();
  platform::DataFolder_Override(child + "-data");
  if (Qorvi_Index_Init(kCapacity, 1, onDisk) != QORVI_OK) std::abort();
  for (int u = 1; u <= kUsers; ++u) {
    if (AddUser(u) != QORVI_OK) std::abort();
  }
}

// An index of the large users in its working file (replacing the session's).
void LargeUsers() {
  if (Qorvi_Index_Init(kLargeUsers * kLargeUserEntries, 1, 1) != QORVI_OK) std::abort();
  for (int u = 1; u <= kLargeUsers; ++u) {
    if (LoadMulti(LargeUserRecords()[size_t(u - 1)]) != QORVI_OK || Qorvi_Index_AddMM(u, 0) != QORVI_OK) {
      std::abort();
    }
  }
}

// The large user whose delete, after those of the users before it, makes
// the working file loose enough to be compacted: the first whose delete
// shrinks the file (the last user, whose record ends the file, is never
// deleted). Found once, in the parent, in a folder of its own.
int CompactingDelete(const std::string& folder) {
  static const int user = [&] {
    if (Qorvi_Init() != QORVI_OK) return 0;
    platform::DataFolder_Override(folder + "/dry-run");
    LargeUsers();
    const std::string path = folder + "/dry-run/IndexTemp_0.bin";
    int found = 0;
    for (int u = 1; u < kLargeUsers && found == 0; ++u) {
      const auto before = std::filesystem::file_size(path);
      if (Qorvi_Index_DeleteUser(u) != QORVI_OK) break;
      if (std::filesystem::file_size(path) < before) found = u;
    }
    Qorvi_Index_Release();
    Qorvi_End();
    platform::DataFolder_Override("");
    return found;
  }();
  return user;
}

struct Case {
  std::string name;
  int onDisk;  // the index of the setup
  SweepCall call;
};

Case Calls(std::string name, int onDisk, SweepCall call) { return {std::move(name), onDisk, std::move(call)}; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> c;
    for (int onDisk : {1, 0}) {
      const std::string where = onDisk ? "OnDisk" : "InMemory";
      c.push_back(Calls("Init" + where, onDisk,
                        {.call =
                             [onDisk] {
                               return SweepOutcome{Qorvi_Index_Init(kCapacity, 1, onDisk), {}};
                             },
                         .next = ReleasedThenFreshIndex,
                         .failures = {QORVI_NO_MEMORY}}));
      c.push_back(Calls("Add" + where, onDisk,
                        {.call =
                             [] {
                               return SweepOutcome{AddUser(kUsers + 1), {}};
                             },
                         .next =
                             [] {
                               const int add = AddUser(kUsers + 1);
                               const SweepOutcome s = SavedAndLoaded();
                               return SweepOutcome{add, s.result};
                             },
                         .failures = {QORVI_NO_MEMORY}}));
      c.push_back(Calls("Delete" + where, onDisk,
                        {.call =
                             [] {
                               return SweepOutcome{Qorvi_Index_DeleteUser(2), {}};
                             },
                         .next =
                             [] {
                               Qorvi_Index_DeleteUser(2);
                               const int again = Qorvi_Index_DeleteUser(2);
                               const SweepOutcome s = SavedAndLoaded();
                               return SweepOutcome{again, s.result};
                             },
                         .failures = {QORVI_NO_MEMORY}}));
      // Into the gap the user's own deleted record left.
      c.push_back(Calls("AddIntoAGap" + where, onDisk,
                        {.setup = [] { Qorvi_Index_DeleteUser(2); },
                         .call =
                             [] {
                               return SweepOutcome{AddUser(2), {}};
                             },
                         .next =
                             [] {
                               const int add = AddUser(2);
                               const SweepOutcome s = SavedAndLoaded();
                               return SweepOutcome{add, s.result};
                             },
                         .failures = {QORVI_NO_MEMORY}}));
      c.push_back(Calls("Search" + where, onDisk,
                        {.call = SearchAll, .next = ReleasedThenFreshIndex, .failures = {QORVI_NO_MEMORY}}));
      c.push_back(Calls("Save" + where, onDisk,
                        {.call =
                             [] {
                               return SweepOutcome{Qorvi_Index_SaveToFile(gSaved), {}};
                             },
                         .next = SavedAndLoaded,
                         .failures = {QORVI_NO_MEMORY, QORVI_FILE_UNWRITABLE}}));
    }
    // A file saved, then loaded into a new index in memory and on disk.
    for (int onDisk : {1, 0}) {
      c.push_back(Calls(onDisk ? "LoadIntoOnDisk" : "LoadIntoMemory", onDisk,
                        {.setup =
                             [onDisk] {
                               if (Qorvi_Index_SaveToFile(gSaved) != QORVI_OK) std::abort();
                               if (Qorvi_Index_Init(kCapacity, 1, onDisk) != QORVI_OK) std::abort();
                             },
                         .call =
                             [] {
                               int users = 0;
                               const int rc = Qorvi_Index_LoadFromFile(gSaved, &users);
                               Text text;
                               text.Add("%d users", users);
                               return Outcome(rc, text);
                             },
                         .next = Loaded,
                         .failures = {QORVI_NO_MEMORY}}));
    }
    // The delete that compacts the working file (the compaction is left
    // out when it fails: the delete is done either way).
    c.push_back(Calls("DeleteCompacting", 1,
                      {.setup =
                           [] {
                             LargeUsers();
                             for (int u = 1; u < gCompactingDelete; ++u) {
                               if (Qorvi_Index_DeleteUser(u) != QORVI_OK) std::abort();
                             }
                           },
                       .call =
                           [] {
                             return SweepOutcome{Qorvi_Index_DeleteUser(gCompactingDelete), {}};
                           },
                       .next =
                           [] {
                             Qorvi_Index_DeleteUser(gCompactingDelete);
                             const int again = Qorvi_Index_DeleteUser(gCompactingDelete);
                             const SweepOutcome s = SavedAndLoaded();
                             return SweepOutcome{again, s.result};
                           },
                       .failures = {QORVI_NO_MEMORY}}));
    return c;
  }();
  return cases;
}

class IndexSweep : public ::testing::TestWithParam<size_t> {
 protected:
  TempFolder folder_;
};

TEST_P(IndexSweep, EveryAllocationFailing) {
  TestPrints();
  const Case& c = Cases()[GetParam()];
  if (c.name == "DeleteCompacting") {
    gCompactingDelete = CompactingDelete(folder_.Path("compacting"));
    ASSERT_GT(gCompactingDelete, 0) << "no delete compacts the file";
  }
  SweepCall call = c.call;
  call.name = c.name;
  const std::string folder = folder_.Folder().string();
  const int onDisk = c.onDisk;
  const std::function<void()> more = c.call.setup;
  // The SDK's first start (its tables, libcrypto) is made once; each child
  // starts its session again.
  call.prepare = [] {
    if (Qorvi_Init() != QORVI_OK) throw std::runtime_error("Qorvi_Init");
  };
  call.setup = [folder, onDisk, more] {
    SessionWithUsers(folder, onDisk);
    if (more) more();
  };
  testing::Sweep(call);
}

INSTANTIATE_TEST_SUITE_P(Calls, IndexSweep, ::testing::Range(size_t(0), Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return Cases()[info.param].name; });

}  // namespace
}  // namespace tg::sdk::test
