// The authenticator's table order, 1:N search and derived thresholds.
#include "tg/sdk/authenticator/authenticator_search.hpp"

#include <algorithm>
#include <random>
#include <set>

#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/session.hpp"

namespace tg::sdk {
namespace {

using authenticator::Database;
using authenticator::UserEntry;

// Both impostor loops stop once highest reaches this value, so derivation across all applications
// ends at the first score of 75 or more.
constexpr int kStopScore = 75;
constexpr int kMaxApplications = 1000;
// Sampling begins only after more than 10000 comparisons and while more than 10000 pairs remain;
// tables of at most 200 users take no random offset.
constexpr int kSampleAfter = 10000;
constexpr int kSampleDivisor = 100;
constexpr size_t kUnsampledUsers = 200;
constexpr int kPrunedMinutiae = matcher::kCompactMaxMinutiae;
constexpr int kRidgeKeyLeastMean = 20, kRidgeKeyLeastVariance = 25;

uint8_t KeyOf(const UserEntry& e, int sortMode) {
  return sortMode == authenticator::kSortByRidgeKey ? e.ridgeKey : e.qualityKey;
}

// The ridge key orders the table when more than a third of the users have
// one and they spread enough; otherwise the quality key does.
int ChooseOrder(const Database& db) {
  long sum = 0, n = 0;
  for (const UserEntry& e : db.entries) {
    if (e.ridgeKey) sum += e.ridgeKey, ++n;
  }
  // Example: 9 entries with 3 ridge keys give 9 <= 9, so the quality key wins; with 4, 12 > 9 and
  // the mean and spread decide.
  if (n * 3 <= long(db.entries.size()) || n == 0) return authenticator::kSortByQualityKey;
  const double mean = double(sum) / double(n);
  double variance = 0.0;
  for (const UserEntry& e : db.entries) {
    if (e.ridgeKey) variance += (e.ridgeKey - mean) * (e.ridgeKey - mean);
  }
  // Keys 30, 30, 30, 30 give mean 30 but variance 0, so the quality key is chosen.
  variance /= double(n);
  return mean > kRidgeKeyLeastMean && variance > kRidgeKeyLeastVariance ? authenticator::kSortByRidgeKey
                                                                        : authenticator::kSortByQualityKey;
}

// The offset of the sampled candidates.
int SampleOffset(size_t users) {
  // Only the offset modulo the candidate stride matters; the device bytes give 0 to 1020, the
  // fallback 0 to 1023.
  if (users <= kUnsampledUsers) return 0;
  uint8_t random[16] = {};
  if (Dev_GetRandom(random, int(sizeof random)) == QORVI_OK) return random[0] + random[1] + random[2] + random[3];
  constexpr unsigned kFallbackRange = 1024;
  return int(std::random_device{}() % kFallbackRange);
}

}  // namespace

// Scores each user of appId against the later users of that application to find the highest score
// between different users; highest and count carry across calls, so all passes share the stop
// score and the sampling trigger.
void Authenticator_ImpostorPass(AuthenticatorSession& x, int32_t appId, int& highest, int& count) {
  std::vector<size_t> users;
  for (size_t i = 0; i < x.db.entries.size(); ++i) {
    if (x.db.entries[i].appId == appId) users.push_back(i);
  }
  const size_t n = x.db.entries.size();
  const size_t m = users.size();
  int offset = -1;
  for (size_t p = 0; p < m && highest < kStopScore;) {
    const size_t rest = m - p;
    // Counts the pairs left; rest is at least 1 here, so rest - 1 cannot wrap.
    const bool sampling = count > kSampleAfter && rest * (rest - 1) / 2 > size_t(kSampleAfter);
    size_t probeStep = 1, candidateStep = 1, start = p + 1;
    int pruneTo = kPrunedMinutiae;
    if (sampling) {
      // Example: rest 500 gives probeStep 5 and five fewer minutiae; rest 150 gives 1, raised to 2
      // with two fewer; the cut stops at 10.
      probeStep = rest / kSampleDivisor;
      if (probeStep <= 1) {
        pruneTo = kPrunedMinutiae - 2;
        probeStep = 2;
      } else {
        pruneTo = kPrunedMinutiae - int(std::min<size_t>(probeStep, 10));
      }
      // The stride uses the whole table size n, not this application's m: n 5000 gives 50, and
      // start shifts by offset % 50.
      candidateStep = std::max<size_t>(1, n / kSampleDivisor);
      if (offset < 0) offset = SampleOffset(n);
      start = p + 1 + size_t(offset) % candidateStep;
    }
    // The probe becomes the stored user; if that fails its candidates are skipped and p still
    // advances.
    if (Authenticator_ProbeFromUser(x, users[p], pruneTo) == QORVI_OK) {
      const int32_t probeUser = x.db.entries[users[p]].userId;
      for (size_t q = start; q < m && highest < kStopScore; q += candidateStep) {
        if (x.db.entries[users[q]].userId == probeUser) continue;
        Authenticator_CompareWithProbe(x, users[q], highest, count);
      }
    }
    p += probeStep;
  }
}

namespace {

// Needs the table sorted by db.sortMode for lower_bound. Example: n 5 and start 2 give 2, 3, 1, 4,
// 0; indexes outside the table are skipped until all n are listed, and a key above every entry
// starts at n - 1.
void BuildSearchOrder(AuthenticatorSession& x) {
  const Database& db = x.db;
  const int mode = db.sortMode;
  const uint8_t key = KeyOf(UserEntry{.qualityKey = x.probe.qualityKey, .ridgeKey = x.probe.ridgeKey}, mode);
  const auto it = std::lower_bound(db.entries.begin(), db.entries.end(), key,
                                   [mode](const UserEntry& e, uint8_t k) { return KeyOf(e, mode) < k; });
  const long n = long(db.entries.size());
  const long start = std::min(long(it - db.entries.begin()), n - 1);
  x.searchOrder.clear();
  for (long step = 0; long(x.searchOrder.size()) < n; ++step) {
    // start, start + 1, start - 1, start + 2, ...
    const long i = step % 2 == 0 ? start - step / 2 : start + (step + 1) / 2;
    if (i >= 0 && i < n) x.searchOrder.push_back(uint32_t(i));
  }
  x.cursor = 0;
}

}  // namespace

// Maps the highest score a and comparison count b to thresholds, 0 meaning none. Examples: a 30
// and b 100 give 27 and 44; a 60 gives 44 and 67; a 80 gives 44 and 75; with b 5, a 30 gives 27
// and 0, a 20 gives 0 and 0.
void Thresholds_Map(int a, int b, uint8_t& lower, uint8_t& higher) {
  constexpr int kFewComparisons = 10;
  if (a >= 26) {
    lower = uint8_t(a > 43 ? 44 : (a + 25) / 2);
    higher = uint8_t(b <= kFewComparisons ? 0 : a > 74 ? 75 : a >= 45 ? (a + 75) / 2 : 44);
  } else if (b <= kFewComparisons) {
    lower = higher = 0;
  } else {
    lower = 25;
    higher = 44;
  }
}

void Authenticator_SortIfNeeded(AuthenticatorSession& x) {
  Database& db = x.db;
  if (db.sortMode != authenticator::kSortNone) return;
  const int mode = ChooseOrder(db);
  // stable_sort keeps equal keys in their order; positions change, so any running search and its
  // order are dropped.
  std::stable_sort(db.entries.begin(), db.entries.end(),
                   [mode](const UserEntry& a, const UserEntry& b) { return KeyOf(a, mode) < KeyOf(b, mode); });
  db.sortMode = mode;
  db.dirty = true;
  x.searching = false;
  x.searchOrder.clear();
}

void Authenticator_CompareWithProbe(AuthenticatorSession& x, size_t candidate, int& highest, int& count) {
  int score = Score_Compact(x, candidate);
  // Each stage runs only when the previous score exceeds kCandidateScore; Compare zeroes the score
  // first, so a failed stage counts as 0.
  if (score > kCandidateScore && Score_Pruned(x, candidate, &score) == QORVI_OK && score > kCandidateScore) {
    Score_Full(x, candidate, &score);
  }
  highest = std::max(highest, score);
  ++count;
}

void Authenticator_DeriveThresholds(AuthenticatorSession& x) {
  Database& db = x.db;
  std::set<int32_t> apps;
  std::vector<int32_t> order;
  for (const UserEntry& e : db.entries) {
    // Applications are taken in first-seen table order, at most 1000 of them.
    if (apps.size() >= size_t(kMaxApplications)) break;
    if (apps.insert(e.appId).second) order.push_back(e.appId);
  }
  int highest = 0, count = 0;
  for (int32_t app : order) Authenticator_ImpostorPass(x, app, highest, count);
  uint8_t lower = 0, higher = 0;
  Thresholds_Map(highest, count, lower, higher);
  // Both are written when either nonzero value differs from the stored one, so a zero in the other
  // is stored too.
  if ((lower && lower != db.lowerThreshold) || (higher && higher != db.higherThreshold)) {
    db.lowerThreshold = lower;
    db.higherThreshold = higher;
    db.dirty = true;
  }
}

int Authenticator_SetHigherThreshold(int useHigher) {
  AuthenticatorSession& x = Authenticator_Session();
  if (!x.db.entries.empty() && !Sdk_State().initialised) {
    if (const int rc = Session_Init(); rc != QORVI_OK) return rc;
  }
  if (!x.db.lowerThreshold || !x.db.higherThreshold) Authenticator_DeriveThresholds(x);
  Authenticator_SortIfNeeded(x);
  x.mode = useHigher ? authenticator::ThresholdMode::kHigher : authenticator::ThresholdMode::kLower;
  x.acceptance = authenticator::Threshold_Acceptance(x.mode, x.db.lowerThreshold, x.db.higherThreshold);
  return QORVI_OK;
}

int Authenticator_StartSearch(int appId) {
  AuthenticatorSession& x = Authenticator_Session();
  x.searching = false;
  if (x.db.entries.empty()) return QORVI_REFERENCE_MISSING;
  const std::string* name = x.db.NameOf(appId);
  if (!name) return QORVI_INVALID_PARAMETER;
  if (!Sdk_State().initialised) {
    if (const int rc = Session_Init(); rc != QORVI_OK) return rc;
  }
  const std::string shown = *name;
  if (const int rc = Authenticator_ProbeGrab(x, QORVISCAN_MODE_VERIFICATION, kSearchGrabThreshold, shown.c_str());
      rc != QORVI_OK) {
    return rc;
  }
  // Sorting must precede BuildSearchOrder and ends any search, so searching is set only after it.
  Authenticator_SortIfNeeded(x);
  BuildSearchOrder(x);
  x.searchApp = appId;
  x.searching = true;
  return QORVI_OK;
}

int Authenticator_GetNext(int* score, int* userId, void* secretOut, int cap, int* secretLen) {
  AuthenticatorSession& x = Authenticator_Session();
  if (!x.searching) return QORVI_REFERENCE_MISSING;
  while (x.cursor < x.searchOrder.size()) {
    // The cursor moves before the checks, so the next call resumes past this entry.
    const size_t i = x.searchOrder[x.cursor++];
    // Entries of other applications and compact scores below kCandidateScore are skipped before
    // any full comparison.
    if (x.db.entries[i].appId != x.searchApp || Score_Compact(x, i) < kCandidateScore) continue;
    int full = 0;
    if (const int rc = Score_Full(x, i, &full); rc != QORVI_OK) return rc;
    if (full < x.acceptance) continue;
    if (!score || !userId) return QORVI_NO_MEMORY;
    const authenticator::SecretBytes& secret = x.db.slots[x.db.entries[i].slot].secret;
    if (!secretOut || !secretLen || cap < 0 || size_t(cap) < secret.size()) return QORVI_NO_MEMORY;
    *score = full;
    *userId = x.db.entries[i].userId;
    std::copy(secret.begin(), secret.end(), static_cast<uint8_t*>(secretOut));
    *secretLen = int(secret.size());
    return QORVI_OK;
  }
  x.searching = false;
  return QORVI_REFERENCE_MISSING;
}

}  // namespace tg::sdk
