// The entries of the identification index and its search.
//
// Each view of a user's multi-template is one entry: the user, the group, a
// quality key and a ridge key of the view. Beside the entries the index
// keeps, per user, the compact templates of its views, so that a search
// compares the probe with a candidate without reading or decoding its stored
// record. A search visits the users nearest-first by key: entries sorted by
// one key (search mode 1) are taken from the probe's key outwards,
// alternately above and below; unsorted entries (mode 0) in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "tg/matcher/compact_matcher.hpp"
#include "tg/matcher/compact_probe.hpp"
#include "tg/matcher/compact_template.hpp"
#include "tg/platform/clock.hpp"

namespace tg::index {

inline constexpr int kSearchUnordered = 0;
inline constexpr int kSearchByKey = 1;

enum class Order : uint8_t { None = 0, Ridge = 1, Quality = 2 };

// A view as the index compares it: its compact template and the image
// quality (0-100) it was taken with.
struct IndexedView {
  matcher::CompactMatchTemplate compact{};
  uint8_t quality = 0;
};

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
  int status = kNoCandidate;
  float progress = 1.0f;  // users tried / candidates
  int32_t userId = 0;
  float score = 0.0f;  // compact score / 100 of the best view
};

class IdentificationIndex {
 public:
  IdentificationIndex(uint32_t capacity, int searchMode);

  uint32_t capacity() const { return capacity_; }
  int searchMode() const { return searchMode_; }
  size_t entryCount() const { return entries_.size(); }
  const std::vector<Entry>& entries() const { return entries_; }
  Order order() const { return order_; }
  bool hasUser(int32_t userId) const { return userOf_.count(userId) != 0; }

  // Adds a user's views (replacing nothing: delete the user first). False,
  // with nothing added, when they do not fit the entry table.
  bool addUser(int32_t userId, int32_t group, const ViewKeys* keys, const IndexedView* views, size_t n);
  // Removes every entry of the user; false when it has none.
  bool deleteUser(int32_t userId);

  // Starts a search pass for a probe with these keys among the users of
  // group (-1: all). Sorts the entries first in mode 1 when they are not.
  // Returns the number of candidate users (0: no pass).
  int startSearch(int32_t group, ViewKeys probeKeys, const IndexedView& probe, float threshold, int timeLimitMs,
                  float minPairingScore);
  // Compares candidates until one reaches the threshold (kFound), no
  // candidate is left (kNoCandidate; the pass ends) or, after a comparison,
  // the time limit of this call has run out on the clock (kTimeUp; the pass
  // goes on at the next call).
  SearchResult next(platform::Clock& clock);
  void stopSearch() { pass_.active = false; }

  // Bytes of memory the index holds now (entries, user table, compact views).
  size_t memoryBytes() const;

 private:
  struct User {
    int32_t id;
    int32_t group;
    uint32_t firstView;
    uint32_t viewCount;
    uint32_t triedPass;
  };
  struct Pass {
    bool active = false;
    int32_t group = -1;
    IndexedView probe{};
    float threshold = 0.0f;
    int timeLimitMs = 0;
    float minPairingScore = 0.0f;
    int candidates = 0;
    int tried = 0;
    bool startTaken = false;
    bool nextUp = true;
    int64_t start = 0, up = 0, down = -1;
  };

  uint8_t key(const Entry& e) const { return order_ == Order::Ridge ? e.ridgeKey : e.qualityKey; }
  void sortEntries();
  int64_t nextEntry();
  float compareUser(const User& u);
  void compactViews();

  uint32_t capacity_;
  int searchMode_;
  std::vector<Entry> entries_;
  bool sorted_ = false;
  Order order_ = Order::None;
  std::vector<User> users_;
  std::vector<uint32_t> freeUsers_;
  std::unordered_map<int32_t, uint32_t> userOf_;
  std::vector<IndexedView> views_;
  size_t liveViews_ = 0;
  uint32_t passNumber_ = 0;
  Pass pass_;
  matcher::CompactProbe probe_;  // the probe of the pass, prepared once
};

// The order a sort by key takes: the ridge key when more than a third of the
// entries have one (not 0), the mean of those is above 20 and their
// variance above 25; else the quality key.
Order Index_ChooseOrder(const std::vector<Entry>& entries);

}  // namespace tg::index
