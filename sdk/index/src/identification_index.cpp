/*
 * Keeps one entry per stored view of each user, with the view's quality and ridge keys, next to a
 * table of users whose freed places are reused and a map from user id to place. ReplaceUser and
 * DeleteUser edit these tables, clear the sorted flag and end any running pass. StartSearch counts
 * the distinct users of the group, stamps them, and in key mode sorts the entries by the chosen
 * key and binary-searches the probe's key for a start entry. Next then walks outward from that
 * entry, comparing each user at most once per pass, until a match, a failing comparison, the time
 * limit or exhaustion.
 */
#include "tg/index/identification_index.hpp"

#include <algorithm>

#include "map_memory.hpp"

namespace tg::index {
namespace {

// Ridge order needs withRidge * 3 > size: of 10 entries, 3 with a ridge key give 9 <= 10 (quality
// order), while 4 give 12 > 10.
constexpr int kRidgeShareDivisor = 3;  // more than a third of the entries
constexpr double kLeastRidgeMean = 20.0;
constexpr double kLeastRidgeVariance = 25.0;

}  // namespace

// Zero ridge keys are left out of the share, the mean and the population variance alike; keys 10
// and 40 give mean 25 and variance 225, so ridge order if their share suffices.
Order Index_ChooseOrder(const std::vector<Entry>& entries) {
  size_t withRidge = 0;
  double sum = 0.0;
  for (const Entry& e : entries) {
    if (e.ridgeKey == 0) continue;
    ++withRidge;
    sum += e.ridgeKey;
  }
  if (withRidge == 0 || withRidge * kRidgeShareDivisor <= entries.size()) return Order::Quality;
  const double mean = sum / double(withRidge);
  double squares = 0.0;
  for (const Entry& e : entries) {
    if (e.ridgeKey != 0) squares += (e.ridgeKey - mean) * (e.ridgeKey - mean);
  }
  const double variance = squares / double(withRidge);
  return mean > kLeastRidgeMean && variance > kLeastRidgeVariance ? Order::Ridge : Order::Quality;
}

IdentificationIndex::IdentificationIndex(uint32_t capacity, int searchMode)
    : capacity_(capacity), searchMode_(searchMode) {
  entries_.reserve(capacity);
}

// The user's current views are left out of the count because they are replaced: with capacity 100,
// 90 entries and 5 of them the user's, n may be up to 15.
bool IdentificationIndex::Fits(int32_t userId, size_t n) const {
  const auto found = userOf_.find(userId);
  const size_t own = found == userOf_.end() ? 0 : users_[found->second].viewCount;
  return n <= capacity_ - (entries_.size() - own);
}

bool IdentificationIndex::ReplaceUser(int32_t userId, int32_t group, const ViewKeys* keys, size_t n) {
  if (!Fits(userId, n)) return false;
  // Removing first makes n == 0 a plain delete.
  DeleteUser(userId);
  if (n == 0) return true;
  pass_.active = false;
  uint32_t place;
  // Reusing freed places keeps users_ from growing, and the indices held in other entries stay
  // valid.
  if (!freeUsers_.empty()) {
    place = freeUsers_.back();
    freeUsers_.pop_back();
  } else {
    place = uint32_t(users_.size());
    users_.push_back({});
  }
  users_[place] = {userId, uint32_t(n), 0};
  userOf_.emplace(userId, place);
  for (size_t v = 0; v < n; ++v) entries_.push_back({userId, group, place, keys[v].qualityKey, keys[v].ridgeKey});
  sorted_ = false;
  return true;
}

bool IdentificationIndex::DeleteUser(int32_t userId) {
  const auto found = userOf_.find(userId);
  if (found == userOf_.end()) return false;
  pass_.active = false;
  const uint32_t place = found->second;
  // Swap-and-pop without advancing i, so the moved entry is checked too; this breaks sort order,
  // hence sorted_ is cleared.
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i].user == place) {
      entries_[i] = entries_.back();
      entries_.pop_back();
    } else {
      ++i;
    }
  }
  users_[place].viewCount = 0;
  freeUsers_.push_back(place);
  userOf_.erase(found);
  sorted_ = false;
  return true;
}

void IdentificationIndex::SortEntries() {
  order_ = Index_ChooseOrder(entries_);
  const bool ridge = order_ == Order::Ridge;
  std::sort(entries_.begin(), entries_.end(), [ridge](const Entry& a, const Entry& b) {
    return ridge ? a.ridgeKey < b.ridgeKey : a.qualityKey < b.qualityKey;
  });
  sorted_ = true;
}

int IdentificationIndex::StartSearch(int32_t group, ViewKeys probeKeys, float threshold, int timeLimitMs) {
  pass_ = Pass{};
  if (entries_.empty()) return 0;
  if (searchMode_ == kSearchByKey && !sorted_) SortEntries();

  // Candidates: the distinct users with an entry of the group.
  ++passNumber_;
  int candidates = 0;
  // Only the first entry of each user counts, since every later one finds the stamp already set.
  for (const Entry& e : entries_) {
    if (group != -1 && e.group != group) continue;
    User& u = users_[e.user];
    if (u.triedPass == passNumber_) continue;
    u.triedPass = passNumber_;
    ++candidates;
  }
  ++passNumber_;  // the same stamp now marks the users tried in this pass

  pass_.group = group;
  pass_.threshold = threshold;
  pass_.timeLimitMs = timeLimitMs;
  pass_.candidates = candidates;
  const auto n = int64_t(entries_.size());
  // When the key is absent, mid ends at the last probe: with keys 3, 5, 9 and k = 6, mid goes 1
  // then 2, so the walk starts at 9.
  if (searchMode_ == kSearchByKey && sorted_) {
    const uint8_t k = order_ == Order::Ridge ? probeKeys.ridgeKey : probeKeys.qualityKey;
    int64_t low = 0, high = n - 1, mid = 0;
    while (low <= high) {
      mid = (low + high) / 2;
      const uint8_t here = Key(entries_[size_t(mid)]);
      if (here == k) break;
      if (here < k) {
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    pass_.start = mid;
    pass_.down = mid - 1;
    // Past the end the upward side begins again at entry 0.
    pass_.up = mid + 1 < n ? mid + 1 : 0;
  } else {
    // Without a key start the walk is a plain scan 0, 1, 2 and so on, since the downward side is
    // empty.
    pass_.start = 0;
    pass_.down = -1;
    pass_.up = 1;
  }
  pass_.active = candidates > 0;
  return candidates;
}

// The next entry of the pass: the start entry, then alternately the next
// above and the next below, one side alone once the other is used up; -1
// when both are.
int64_t IdentificationIndex::NextEntry() {
  const auto n = int64_t(entries_.size());
  if (!pass_.startTaken) {
    pass_.startTaken = true;
    return pass_.start < n ? pass_.start : -1;
  }
  for (int side = 0; side < 2; ++side) {
    const bool up = pass_.nextUp;
    pass_.nextUp = !pass_.nextUp;
    if (up && pass_.up < n) return pass_.up++;
    if (!up && pass_.down >= 0) return pass_.down--;
  }
  return -1;
}

SearchResult IdentificationIndex::Next(platform::Clock& clock, UserComparison& comparison) {
  SearchResult r;
  const uint64_t begun = clock.NowMs();
  while (pass_.active) {
    int64_t i = -1;
    // Once every candidate is tried, the walk stops without scanning the remaining entries.
    if (pass_.tried < pass_.candidates) {
      while ((i = NextEntry()) >= 0) {
        const Entry& e = entries_[size_t(i)];
        if (pass_.group != -1 && e.group != pass_.group) continue;
        if (users_[e.user].triedPass == passNumber_) continue;
        break;
      }
    }
    if (i < 0) break;
    User& u = users_[entries_[size_t(i)].user];
    u.triedPass = passNumber_;
    ++pass_.tried;
    r.progress = float(pass_.tried) / float(pass_.candidates);
    float score = 0.0f;
    // Any status but kFound from Compare ends the pass with that status; kFound only means the
    // score is valid.
    if (const int rc = comparison.Compare(u.id, pass_.threshold, score); rc != kFound) {
      pass_.active = false;
      r.status = rc;
      return r;
    }
    if (score >= pass_.threshold) {
      r.status = kFound;
      r.userId = u.id;
      r.score = score;
      return r;
    }
    // The limit is checked only after a miss, so each call compares at least one user, and a
    // negative limit acts as zero; the pass stays active for the next call.
    if (clock.NowMs() - begun >= uint64_t(std::max(pass_.timeLimitMs, 0))) {
      r.status = kTimeUp;
      return r;
    }
  }
  // Also reached after an edit ended the pass.
  pass_.active = false;
  r.status = kNoCandidate;
  r.progress = 1.0f;
  return r;
}

size_t IdentificationIndex::MemoryBytes() const {
  // Counts reserved capacity, not only the elements in use.
  return entries_.capacity() * sizeof(Entry) + users_.capacity() * sizeof(User) +
         freeUsers_.capacity() * sizeof(uint32_t) + MapMemoryBytes(userOf_);
}

}  // namespace tg::index
