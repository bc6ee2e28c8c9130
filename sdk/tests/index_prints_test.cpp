// The identification index's search on real prints, against a plain loop
// that does what a search step is defined to do: visit the candidate users
// in the index's order (search mode 0: as added; mode 1: nearest key
// first, alternately above and below), read each user's stored record, load
// it with Qorvi_MM_LoadFromMemory and compare it with Qorvi_Eng_Matching at
// the threshold. The order is worked out as an integrator would, from what
// qorvi.h documents and the public calls show: each view's quality
// (Qorvi_SM_GetQuality) and quality byte A of its extended data in the
// record's own bytes; nothing is read from the index's state. Both must
// give the same users, scores, progress and statuses, on the in-memory and
// the on-disk store, in both key orders, at the index's low and high
// thresholds (0.25, 0.6) and the matcher's default (0.4). A record damaged
// on disk ends the pass that meets it with -1, and a failed re-add leaves
// the user's old entries.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fvc_prints.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/sdk/index/index_calls.hpp"

namespace tg::sdk::test {
namespace {

constexpr float kThresholds[] = {0.25f, 0.4f, 0.6f};
constexpr int kNoLimit = 1 << 30;
// Users: the fingers of two sets, each a multi-template of its first two
// impressions. Probes: two later impressions of each of them, and the
// first impression of the ten fingers of a third set, which nobody
// enrolled. Sanitizer builds, where the extractions take most of the time,
// take one set, one later impression and five strangers.
#ifdef TG_SDK_SANITIZED
constexpr int kUserSets = 1;
constexpr int kProbeImpressions[] = {3};
constexpr int kStrangers = 5;
#else
constexpr int kUserSets = 2;
constexpr int kProbeImpressions[] = {3, 5};
constexpr int kStrangers = kFvcFingers;
#endif
constexpr int kEnrolledImpressions[] = {1, 2};
constexpr int kStrangerSet = 2;

struct User {
  int id = 0;
  int group = 0;
  int finger = 0;
  Bytes views[std::size(kEnrolledImpressions)];
};

// The templates of the prints are made when a test first asks for them (in
// its session) and kept for the program, so each test process makes only
// those it uses.

// The users in order, at least n of them (all of them when n is 0).
const std::vector<User>& Users(size_t n = 0) {
  static std::vector<User> users;
  static int next = 0;  // the next finger of the users' sets to make
  while (next < kUserSets * kFvcFingers && (n == 0 || users.size() < n)) {
    const int set = next / kFvcFingers, finger = next % kFvcFingers;
    ++next;
    User u;
    u.id = 1000 + set * 100 + finger;
    u.group = finger % 2;
    u.finger = finger;
    bool whole = true;
    for (size_t v = 0; v < std::size(kEnrolledImpressions); ++v) {
      u.views[v] = FvcTemplate({set, finger, kEnrolledImpressions[v]});
      whole = whole && !u.views[v].empty();
    }
    // A finger the extraction makes no template of is left out.
    if (whole) users.push_back(std::move(u));
  }
  return users;
}

const std::vector<Bytes>& Probes() {
  static std::vector<Bytes> probes;
  static bool made = false;
  if (made) return probes;
  for (int set = 0; set < kUserSets; ++set) {
    for (int finger = 0; finger < kFvcFingers; ++finger) {
      for (int impression : kProbeImpressions) probes.push_back(FvcTemplate({set, finger, impression}));
    }
  }
  for (int finger = 0; finger < kStrangers; ++finger) probes.push_back(FvcTemplate({kStrangerSet, finger, 1}));
  std::erase_if(probes, [](const Bytes& t) { return t.empty(); });
  made = true;
  return probes;
}

// One answer of Qorvi_Index_GetNextSimilarToSM.
struct Step {
  int status = 0;
  float progress = 0.0f;
  int user = 0;
  float score = 0.0f;
  bool operator==(const Step&) const = default;
};

std::string Describe(const Step& s) {
  return "status " + std::to_string(s.status) + " progress " + std::to_string(s.progress) + " user " +
         std::to_string(s.user) + " score " + std::to_string(s.score);
}

// The first differing step of two passes, or "" when they agree.
std::string FirstDifference(const std::vector<Step>& got, const std::vector<Step>& expected) {
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    if (i >= got.size()) return "step " + std::to_string(i) + " missing: expected " + Describe(expected[i]);
    if (i >= expected.size()) return "step " + std::to_string(i) + " extra: " + Describe(got[i]);
    if (!(got[i] == expected[i])) {
      return "step " + std::to_string(i) + ": " + Describe(got[i]) + ", expected " + Describe(expected[i]);
    }
  }
  return "";
}

// A whole pass through the exported calls: every step until one that is
// neither a match nor a time-out.
std::vector<Step> SearchPass(int group, float threshold) {
  std::vector<Step> steps;
  int candidates = 0;
  const int started = Qorvi_Index_StartSearchSimilarToSM(group, threshold, kNoLimit, &candidates);
  if (started != QORVI_OK) return {{started, 0.0f, candidates, 0.0f}};
  for (;;) {
    Step s;
    s.status = Qorvi_Index_GetNextSimilarToSM(&s.progress, &s.user, &s.score);
    if (s.status != QORVI_OK) s.user = 0, s.score = 0.0f;
    steps.push_back(s);
    if (s.status != QORVI_OK && s.status != QORVI_TIMEOUT) return steps;
  }
}

// Quality byte A of each view of a clear record (0 for a view without a
// block of type 10001 or 10002), read from the record's bytes as qorvi.h
// lays them out: a 24-byte header with the view count at byte 22; each
// view 4 bytes, 6 bytes a minutia, a u16 length of extended data and, when
// not 0, a block of u16 type, u16 data length and the data, whose first 5
// bytes give the grid. Big-endian; a record cut short throws.
std::vector<int> QualityBytesA(const Bytes& record) {
  auto u16 = [&](size_t at) { return size_t(record.at(at)) << 8 | record.at(at + 1); };
  std::vector<int> a;
  size_t at = 24;
  for (int v = 0; v < record.at(22); ++v) {
    at += 4 + size_t(record.at(at + 3)) * 6;
    const size_t length = u16(at);
    at += 2;
    int byteA = 0;
    if (length > 0) {
      const size_t type = u16(at), dataLength = u16(at + 2), data = at + 4;
      if (type == 10001) {
        const size_t rowsEnd = 5 + (size_t(record.at(data + 3)) + 7) / 8 * record.at(data + 4);
        if (dataLength >= rowsEnd + 2) byteA = record.at(data + rowsEnd);
      } else if (type == 10002) {
        if (dataLength < 8) throw std::out_of_range("run-length block too short");
        byteA = record.at(data + dataLength - 3);
      }
    }
    a.push_back(byteA);
    at += length;
  }
  return a;
}

// The quality key of the current single template: its quality x 255 / 100.
int QualityKey() {
  float quality = 0.0f;
  EXPECT_EQ(Qorvi_SM_GetQuality(&quality), QORVI_OK);
  return std::clamp(int(quality) * 255 / 100, 0, 255);
}

// An entry of the index as the reference works it out.
struct KeyedView {
  int user = 0;
  int group = 0;
  int quality = 0;  // quality key
  int ridge = 0;    // quality byte A
};

// The entries of the current multi-template added under user and group:
// each view in the order the index takes them (each finger's views, then
// those without finger; here every view has the user's finger), with the
// quality that view has as the current single template. Changes the
// current single template.
std::vector<KeyedView> ViewsOfMulti(int user, int group, int finger) {
  const std::vector<int> ridge = QualityBytesA(SaveMulti());
  std::vector<KeyedView> views;
  for (size_t n = 0; n < ridge.size(); ++n) {
    EXPECT_EQ(Qorvi_MM_Extract_SM(finger, int(n)), QORVI_OK);
    views.push_back({user, group, QualityKey(), ridge[n]});
  }
  return views;
}

enum class KeyOrder { Ridge, Quality };

// The ridge key when more than a third of the entries have one (not 0),
// their mean is above 20 and the mean of their squared deviations from it
// above 25; else the quality key.
KeyOrder ChooseOrder(const std::vector<KeyedView>& entries) {
  std::vector<double> ridges;
  for (const KeyedView& e : entries) {
    if (e.ridge != 0) ridges.push_back(e.ridge);
  }
  if (ridges.empty() || ridges.size() * 3 <= entries.size()) return KeyOrder::Quality;
  double mean = 0.0, spread = 0.0;
  for (double r : ridges) mean += r / double(ridges.size());
  for (double r : ridges) spread += (r - mean) * (r - mean) / double(ridges.size());
  return mean > 20.0 && spread > 25.0 ? KeyOrder::Ridge : KeyOrder::Quality;
}

// The users in the order a pass visits them. By key: the entries sorted by
// the chosen key, ascending (with the standard library's unstable sort, as
// the index sorts them, so the same sequence puts equal keys in the same
// places); the start is where a binary search for the probe's key ends
// (its last midpoint when the key is absent), then the next entry above and
// the next below in turn, the upward side beginning again at entry 0 when
// the start is the last entry. Unordered: the entries as added, from the
// first. Each user once, only those of the group.
std::vector<int> VisitingOrder(std::vector<KeyedView> entries, bool byKey, int group, const KeyedView& probe,
                               KeyOrder& order) {
  order = ChooseOrder(entries);
  auto key = [&](const KeyedView& e) { return order == KeyOrder::Ridge ? e.ridge : e.quality; };
  const auto n = int(entries.size());
  int start = 0;
  if (byKey) {
    std::sort(entries.begin(), entries.end(), [&](const KeyedView& a, const KeyedView& b) { return key(a) < key(b); });
    int low = 0, high = n - 1;
    while (low <= high) {
      start = (low + high) / 2;
      if (key(entries[size_t(start)]) == key(probe)) break;
      if (key(entries[size_t(start)]) < key(probe)) {
        low = start + 1;
      } else {
        high = start - 1;
      }
    }
  }
  std::vector<int> visits = {start};
  int up = start + 1 < n || !byKey ? start + 1 : 0;
  int down = start - 1;
  while (up < n || down >= 0) {
    if (up < n) visits.push_back(up++);
    if (down >= 0) visits.push_back(down--);
  }
  std::vector<int> users;
  for (int i : visits) {
    const KeyedView& e = entries[size_t(i)];
    if ((group == -1 || e.group == group) && std::find(users.begin(), users.end(), e.user) == users.end()) {
      users.push_back(e.user);
    }
  }
  return users;
}

// The plain loop over the users in visiting order, on the records as stored.
std::vector<Step> PlainLoop(const std::vector<int>& users, const std::map<int, Bytes>& stored, float threshold) {
  std::vector<Step> steps;
  NewBuffer record;
  for (size_t i = 0; i < users.size(); ++i) {
    const Bytes& bytes = stored.at(users[i]);
    EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(bytes.data(), int(bytes.size()), &record), QORVI_OK);
    EXPECT_EQ(Qorvi_MM_LoadFromMemory(&record, QORVI_FORMAT_RECORD), QORVI_OK);
    float score = 0.0f;
    EXPECT_EQ(Qorvi_Eng_Matching(threshold, &score), QORVI_OK);
    if (score >= threshold) steps.push_back({QORVI_OK, float(i + 1) / float(users.size()), users[i], score});
  }
  steps.push_back({QORVI_REFERENCE_MISSING, 1.0f, 0, 0.0f});
  return steps;
}

// The records of the store as they lie in its file, read by user id.
std::map<int, Bytes> RecordsInFile(const std::string& path) {
  const Bytes file = ReadFile(path);
  auto u32 = [&](size_t at) {
    return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  std::map<int, Bytes> records;
  const uint32_t slots = u32(0);
  for (uint32_t i = 0; i < slots; ++i) {
    const size_t slot = 4 + size_t(i) * 16;
    const auto user = int32_t(u32(slot));
    if (user == -1) break;
    const size_t at = u32(slot + 8);
    const size_t length = file[at + 8] | file[at + 9] << 8;
    records[user] = Bytes(file.begin() + long(at + 12), file.begin() + long(at + 12 + length));
  }
  return records;
}

// Offset of the user's record in the store's file.
size_t RecordOffset(const std::string& path, int user) {
  const Bytes file = ReadFile(path);
  for (size_t slot = 4; slot + 16 <= file.size(); slot += 16) {
    if (int32_t(file[slot] | file[slot + 1] << 8 | file[slot + 2] << 16 | file[slot + 3] << 24) == user) {
      return size_t(file[slot + 8] | file[slot + 9] << 8 | file[slot + 10] << 16 | size_t(file[slot + 11]) << 24);
    }
  }
  return 0;
}

void Overwrite(const std::string& path, size_t at, const Bytes& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
  close(fd);
}

class IndexPrints : public SdkSession {
 protected:
  void SetUp() override {
    if (!FvcAvailable()) GTEST_SKIP() << "no FVC prints in " << TG_TESTDATA_DIR;
    SdkSession::SetUp();
    platform::DataFolder_Override(folder_.Path("data"));
    Index_SetClock(&clock_);
  }
  void TearDown() override {
    Qorvi_Index_Release();
    Index_SetClock(nullptr);
    platform::DataFolder_Override("");
    SdkSession::TearDown();
  }

  // The user's multi-template becomes the current one.
  static void LoadUser(const User& u, size_t views = std::size(kEnrolledImpressions)) {
    ASSERT_EQ(Qorvi_MM_DeleteAll(), QORVI_OK);
    for (size_t v = 0; v < views; ++v) {
      ASSERT_EQ(LoadSingle(u.views[v]), QORVI_OK);
      ASSERT_EQ(Qorvi_MM_Add_SM(u.finger), QORVI_OK);
    }
  }
  // The first n users added (all of them when n is 0), their views with
  // or without extended data: the record each one's store receives (the
  // saved multi-template, enciphered under a session key) by user id, and
  // the index's entries as the reference works them out, in the order
  // added.
  struct Added {
    std::map<int, Bytes> stored;
    std::vector<KeyedView> entries;
  };
  static Added AddUsers(size_t n = 0, bool extendedData = true) {
    Added added;
    const std::vector<User>& users = Users(n);
    for (size_t i = 0; i < (n == 0 ? users.size() : n); ++i) {
      const User& u = users[i];
      LoadUser(u);
      if (!extendedData) {
        EXPECT_EQ(LoadMulti(SaveMulti(QORVI_FORMAT_RECORD, 0)), QORVI_OK);
      }
      const std::vector<KeyedView> views = ViewsOfMulti(u.id, u.group, u.finger);
      added.entries.insert(added.entries.end(), views.begin(), views.end());
      NewBuffer saved;
      EXPECT_EQ(Qorvi_MM_SaveToMemory(&saved, QORVI_FORMAT_RECORD, 1), QORVI_OK);
      added.stored[u.id] = BufferBytes(saved.b);
      EXPECT_EQ(Qorvi_Index_AddMM(u.id, u.group), QORVI_OK) << "user " << u.id;
    }
    return added;
  }

  platform::FakeClock clock_;  // never moves: no call runs out of time
  TempFolder folder_;
};

TEST_F(IndexPrints, SearchGivesWhatThePlainLoopGives) {
  const uint8_t key[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    int onDisk;
    unsigned mode;
    bool sessionKey;
    bool extendedData;
    int group;
    KeyOrder order;  // by key: the order the case is there for
  };
  const Case cases[] = {
      {"memory store, by ridge key", 0, 1, false, true, -1, KeyOrder::Ridge},
      {"memory store, by quality key (no extended data)", 0, 1, false, false, -1, KeyOrder::Quality},
      {"file store, as added, enciphered, group 1", 1, 0, true, true, 1, KeyOrder::Ridge},
  };
  int matches = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Qorvi_Eng_SetSessionKey(c.sessionKey ? 1 : 0, key), QORVI_OK);
    const size_t users = Users().size();
    ASSERT_EQ(Qorvi_Index_Init(unsigned(users * std::size(kEnrolledImpressions)), c.mode, c.onDisk), QORVI_OK);
    Added added = AddUsers(0, c.extendedData);
    if (c.onDisk) {
      const std::map<int, Bytes> inFile = RecordsInFile(Index_WorkingFilePath());
      EXPECT_EQ(inFile, added.stored) << "the file holds the saved multi-templates";
      added.stored = inFile;
    }
    const std::vector<Bytes>& probes = Probes();
    for (size_t p = 0; p < probes.size(); ++p) {
      ASSERT_EQ(LoadSingle(probes[p]), QORVI_OK) << "probe " << p;
      const std::vector<int> probeRidge = QualityBytesA(probes[p]);
      ASSERT_EQ(probeRidge.size(), 1u);
      const KeyedView probe{0, 0, QualityKey(), probeRidge[0]};
      KeyOrder order = KeyOrder::Quality;
      const std::vector<int> visits = VisitingOrder(added.entries, c.mode == 1, c.group, probe, order);
      if (c.mode == 1) {
        ASSERT_EQ(order, c.order) << "the entries' keys choose the order the case is for";
      }
      for (float threshold : kThresholds) {
        const std::vector<Step> searched = SearchPass(c.group, threshold);
        const std::vector<Step> expected = PlainLoop(visits, added.stored, threshold);
        const std::string difference = FirstDifference(searched, expected);
        EXPECT_EQ(difference, "") << "probe " << p << " at " << threshold;
        matches += int(expected.size()) - 1;
      }
    }
  }
  EXPECT_GT(matches, 0) << "some probes find their finger";
}

// A record damaged on disk: the pass that reaches it ends with -1 there,
// after the users visited before it.
TEST_F(IndexPrints, DamagedRecordEndsThePass) {
  constexpr size_t kUsers = 4;
  const std::vector<User>& users = Users(kUsers);
  struct Case {
    const char* what;
    size_t at;  // from the record's start
    Bytes bytes;
  };
  const Case cases[] = {
      {"CRC", 10, {0x00, 0x00}},
      {"data", 12 + 30, {0x5A}},
      {"length above 21000", 8, {0x09, 0x52}},
      {"length changed", 8, {0x10, 0x00}},
      {"user id", 0, {0x01, 0x00, 0x00, 0x00}},
  };
  constexpr int kDamaged = 2;  // the third user added
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Qorvi_Index_Init(unsigned(kUsers * 2), 0, 1), QORVI_OK);
    AddUsers(kUsers);
    const std::string path = Index_WorkingFilePath();
    Overwrite(path, RecordOffset(path, users[kDamaged].id) + c.at, c.bytes);
    ASSERT_EQ(LoadSingle(users[0].views[1]), QORVI_OK);
    const std::vector<Step> steps = SearchPass(-1, 2.0f);  // no score reaches 2: every user is visited
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().status, QORVI_INVALID_RECORD);
    EXPECT_FLOAT_EQ(steps.back().progress, float(kDamaged + 1) / float(kUsers));
    float progress = 0.0f, score = 0.0f;
    int user = 0;
    EXPECT_EQ(Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score), QORVI_REFERENCE_MISSING) << "the pass is over";
  }
}

// A re-add that fails (the entry table full, a record the store refuses)
// leaves the user's entries and record as they were: a search still finds
// the user by its old template.
TEST_F(IndexPrints, FailedReAddLeavesTheOldEntries) {
  const std::vector<User>& users = Users(2);
  const User& a = users[0];
  const User& b = users[1];
  const Bytes& probeOfA = a.views[0];
  auto foundA = [&] {
    EXPECT_EQ(LoadSingle(probeOfA), QORVI_OK);
    const std::vector<Step> steps = SearchPass(-1, 0.4f);
    return std::any_of(steps.begin(), steps.end(), [&](const Step& s) { return s.status == 0 && s.user == a.id; });
  };
  for (int onDisk : {0, 1}) {
    SCOPED_TRACE(onDisk);
    ASSERT_EQ(Qorvi_Index_Init(3, 1, onDisk), QORVI_OK);
    LoadUser(a, 1);
    ASSERT_EQ(Qorvi_Index_AddMM(a.id, 0), QORVI_OK);
    LoadUser(b, 1);
    ASSERT_EQ(Qorvi_Index_AddMM(b.id, 0), QORVI_OK);
    ASSERT_TRUE(foundA());

    // Three views where a's one entry and the free one make room for two.
    LoadUser(b);
    ASSERT_EQ(Qorvi_MM_Add_SM(b.finger), QORVI_OK);
    EXPECT_EQ(Qorvi_Index_AddMM(a.id, 0), QORVI_NO_MEMORY);
    EXPECT_TRUE(foundA()) << "after a re-add into a full table";

    // A record over 20480 bytes.
    ASSERT_EQ(Qorvi_Index_Init(40, 1, onDisk), QORVI_OK);
    LoadUser(a, 1);
    ASSERT_EQ(Qorvi_Index_AddMM(a.id, 0), QORVI_OK);
    ASSERT_EQ(LoadMulti(LongRecord()), QORVI_OK);
    EXPECT_EQ(Qorvi_Index_AddMM(a.id, 0), QORVI_INVALID_RECORD);
    EXPECT_TRUE(foundA()) << "after a re-add the store refused";
  }
}

}  // namespace
}  // namespace tg::sdk::test
