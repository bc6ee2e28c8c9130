// The entries of the identification index and the order of its search.
//
// Each view of a user's multi-template is one entry: the user, the group, a
// quality key and a ridge key of the view. A search pass visits the users
// nearest-first by key: entries sorted by one key (search mode 1) are taken
// from the probe's key outwards, alternately above and below; unsorted
// entries (mode 0) in their order. Each user visited is handed to the
// caller's comparison, which reads and compares the user's stored template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tg/platform/clock.hpp"

namespace tg::index {

inline constexpr int kSearchUnordered = 0;
inline constexpr int kSearchByKey = 1;

enum class Order : uint8_t { None = 0, Ridge = 1, Quality = 2 };

struct ViewKeys {
  uint8_t qualityKey = 0;  // image quality x 255 / 100
  uint8_t ridgeKey = 0;    // mean ridge measure
};

struct Entry {
  int32_t userId;
  int32_t group;
  uint32_t user;  // the user's place in the user table
  uint8_t qualityKey;
  uint8_t ridgeKey;
};

// Results of a search step.
inline constexpr int kFound = 0;
inline constexpr int kTimeUp = 3;
inline constexpr int kNoCandidate = 15;

struct SearchResult {
  int status = kNoCandidate;  // kFound, kTimeUp, kNoCandidate or the comparison's failure
  float progress = 1.0f;      // users tried / candidates
  int32_t userId = 0;
  float score = 0.0f;
};

// Compares the probe with the user's stored template: kFound with the score,
// or a failure status, which ends the pass.
class UserComparison {
 public:
  virtual int Compare(int32_t userId, float threshold, float& score) = 0;

 protected:
  ~UserComparison() = default;
};

class IdentificationIndex {
 public:
  IdentificationIndex(uint32_t capacity, int searchMode);

  uint32_t Capacity() const { return capacity_; }
  int SearchMode() const { return searchMode_; }
  size_t EntryCount() const { return entries_.size(); }
  const std::vector<Entry>& Entries() const { return entries_; }
  Order KeyOrder() const { return order_; }
  bool HasUser(int32_t userId) const { return userOf_.count(userId) != 0; }

  // Whether n views of the user fit the entry table once its own entries
  // have made room.
  bool Fits(int32_t userId, size_t n) const;
  // Puts the user's views in place of its entries (it may have none). False,
  // with the entries as they were, when they do not fit.
  bool ReplaceUser(int32_t userId, int32_t group, const ViewKeys* keys, size_t n);
  // Removes every entry of the user; false when it has none.
  bool DeleteUser(int32_t userId);

  // Starts a search pass for a probe with these keys among the users of
  // group (-1: all). Sorts the entries first in mode 1 when they are not.
  // Returns the number of candidate users (0: no pass).
  int StartSearch(int32_t group, ViewKeys probeKeys, float threshold, int timeLimitMs);
  // Compares candidates until one reaches the threshold (kFound), no
  // candidate is left (kNoCandidate; the pass ends), a comparison fails (its
  // status; the pass ends) or, after a comparison, the time limit of this
  // call has run out on the clock (kTimeUp; the pass goes on at the next
  // call).
  SearchResult Next(platform::Clock& clock, UserComparison& comparison);
  void StopSearch() { pass_.active = false; }

  // Bytes of memory the index holds now (entries and user table).
  size_t MemoryBytes() const;

 private:
  struct User {
    int32_t id;
    uint32_t viewCount;
    uint32_t triedPass;
  };
  struct Pass {
    bool active = false;
    int32_t group = -1;
    float threshold = 0.0f;
    int timeLimitMs = 0;
    int candidates = 0;
    int tried = 0;
    bool startTaken = false;
    bool nextUp = true;
    int64_t start = 0, up = 0, down = -1;
  };

  uint8_t Key(const Entry& e) const { return order_ == Order::Ridge ? e.ridgeKey : e.qualityKey; }
  void SortEntries();
  int64_t NextEntry();

  uint32_t capacity_;
  int searchMode_;
  std::vector<Entry> entries_;
  bool sorted_ = false;
  Order order_ = Order::None;
  std::vector<User> users_;
  std::vector<uint32_t> freeUsers_;
  std::unordered_map<int32_t, uint32_t> userOf_;
  uint32_t passNumber_ = 0;
  Pass pass_;
};

// The order a sort by key takes: the ridge key when more than a third of the
// entries have one (not 0), the mean of those is above 20 and their
// variance above 25; else the quality key.
Order Index_ChooseOrder(const std::vector<Entry>& entries);

}  // namespace tg::index
