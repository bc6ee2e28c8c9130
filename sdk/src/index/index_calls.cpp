// The identification index calls. The entries order the search; the store
// keeps each user's multi-template record, which the search reads, loads and
// compares for every user it visits.
#include <algorithm>
#include <filesystem>
#include <new>

#include "tg/platform/data_folder.hpp"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/storage_block.hpp"
#include "tg/sdk/index/index_calls.hpp"
#include "tg/sdk/templates/matching_calls.hpp"
#include "tg/sdk/templates/multi_template_calls.hpp"
#include "tg/sdk/templates/single_template_edits.hpp"
#include "tg/sdk/templates/template_state.hpp"

namespace tg::sdk {
namespace {

using index::ViewKeys;

constexpr float kBestThresholdLow = 0.25f;
constexpr float kBestThresholdHigh = 0.6f;
constexpr int kKeyScale = 255;
constexpr int kQualityScale = 100;

static_assert(index::kFound == QORVI_OK && index::kTimeUp == QORVI_TIMEOUT &&
              index::kNoCandidate == QORVI_REFERENCE_MISSING);

IndexSession& Session() { return Sdk_State().index; }

platform::Clock& SearchClock() {
  IndexSession& x = Session();
  return x.clock ? *x.clock : platform::SystemClock::Instance();
}

// Views of a multi-template in the order the index takes them: each finger's
// views in turn, then the views without finger.
struct ViewAddress {
  int finger;
  int n;
};

// The keys of every view of the multi-template that can be unpacked; each
// view becomes the current single template on the way.
int CollectKeys(SdkState& s, std::vector<ViewKeys>& keys) {
  int perFinger[kFingers] = {};
  int unassigned = 0;
  if (const int rc = MultiTemplate_GetInfo(perFinger, &unassigned); rc != QORVI_OK) return rc;
  std::vector<ViewAddress> order;
  for (int f = 0; f < kFingers; ++f) {
    for (int n = 0; n < perFinger[f]; ++n) order.push_back({f, n});
  }
  for (int n = 0; n < unassigned; ++n) order.push_back({kNoFinger, n});
  for (const ViewAddress& a : order) {
    // A view that cannot be unpacked is left out.
    if (MultiTemplate_Extract(a.finger, a.n) != QORVI_OK) continue;
    ViewKeys k;
    if (Index_CurrentKeys(s, k) != QORVI_OK) continue;
    keys.push_back(k);
  }
  return QORVI_OK;
}

// The current multi-template as a record (with extended data, enciphered
// under a session key) into the store. A record longer than the store takes
// is refused whole. QORVI_FILE_UNWRITABLE: stored, but the user's old
// record could not be overwritten.
int StoreRecord(SdkState& s, int userId, int group) {
  IndexSession& x = s.index;
  if (const int rc = MultiTemplate_Save(&x.record, QORVI_FORMAT_RECORD, 1); rc != QORVI_OK) return rc;
  const BufferData data = Buffer_Data(x.record);
  if (!data || x.record.length <= 0 || size_t(x.record.length) > index::kMaxStoredRecordBytes) {
    return QORVI_INVALID_RECORD;
  }
  switch (x.store->Put(userId, group, data.data, size_t(x.record.length))) {
    case index::kStoreOk:
      return QORVI_OK;
    case index::kStoreUnwritable:
      return QORVI_FILE_UNWRITABLE;
    default:
      return QORVI_INVALID_RECORD;
  }
}

// Puts the current multi-template in place of the user's entries: its views'
// keys, then (when storing) its record. On any failure the user's entries
// and record stay as they were, but for a record stored whose predecessor
// could not be overwritten (QORVI_FILE_UNWRITABLE): the user is then the
// new one, entries and all.
int AddCurrentMulti(SdkState& s, index::IdentificationIndex& entries, int userId, int group, bool storing) {
  std::vector<ViewKeys> keys;
  if (const int rc = CollectKeys(s, keys); rc != QORVI_OK) return rc;
  if (!entries.Fits(userId, keys.size())) return QORVI_NO_MEMORY;
  const int stored = storing ? StoreRecord(s, userId, group) : QORVI_OK;
  if (stored != QORVI_OK && stored != QORVI_FILE_UNWRITABLE) return stored;
  entries.ReplaceUser(userId, group, keys.data(), keys.size());
  return stored;
}

// A record read from the store into the record buffer.
int PutRecord(IndexSession& x, const index::StoredRecord& record) {
  if (const int rc = Buffer_MakeRoom(x.record, record.data.size()); rc != QORVI_OK) return rc;
  const BufferData data = Buffer_Data(x.record);
  std::copy(record.data.begin(), record.data.end(), data.data);
  x.record.length = int32_t(record.data.size());
  return QORVI_OK;
}

// A user as the search compares it: its record read through the directory
// (user id, length and CRC checked), loaded as the multi-template
// (deciphered under the session key) and compared with the current single
// template by Qorvi_Eng_Matching at the search's threshold. Memory that runs
// out anywhere in it fails the comparison as that call fails (the pass ends
// with QORVI_NO_MEMORY): the user is neither skipped nor scored.
class RecordComparison final : public index::UserComparison {
 public:
  explicit RecordComparison(SdkState& s) : s_(s) {}
  int Compare(int32_t userId, float threshold, float& score) override {
    return Boundary_Status([&] {
      IndexSession& x = s_.index;
      if (x.store->ReadUser(userId, x.stored) != index::kStoreOk) return int(QORVI_INVALID_RECORD);
      if (const int rc = PutRecord(x, x.stored); rc != QORVI_OK) return rc;
      if (const int rc = MultiTemplate_Load(&x.record, QORVI_FORMAT_RECORD); rc != QORVI_OK) return rc;
      return Matching_Match(threshold, &score);
    });
  }

 private:
  SdkState& s_;
};

void CloseIndex(IndexSession& x) {
  x.entries.reset();
  if (x.store) x.store->Close();
  x.store.reset();
  Buffer_Delete(x.record);
  x.storing = true;
}

}  // namespace

std::string Index_WorkingFilePath() {
  const std::string folder = platform::DataFolder_Get();
  if (folder.empty()) return {};
  return folder + "/IndexTemp_" + std::to_string(kWorkingFileNumber) + ".bin";
}

int Index_CurrentKeys(SdkState& s, ViewKeys& keys) {
  float quality = 0.0f;
  if (const int rc = SingleTemplate_GetQuality(&quality); rc != QORVI_OK) return rc;
  keys.qualityKey = uint8_t(std::clamp(int(quality) * kKeyScale / kQualityScale, 0, kKeyScale));
  keys.ridgeKey = s.current.meanRidge;
  return QORVI_OK;
}

int Index_Init(unsigned capacity, unsigned searchMode, int onDisk) {
  if (searchMode > unsigned(index::kSearchByKey)) return QORVI_INVALID_PARAMETER;
  IndexSession& x = Session();
  CloseIndex(x);
  if (capacity == 0) return QORVI_OK;
  if (capacity > index::kMaxSlots) return QORVI_NO_MEMORY;
  try {
    x.entries = std::make_unique<index::IdentificationIndex>(capacity, int(searchMode));
    if (onDisk) {
      const std::string path = Index_WorkingFilePath();
      if (path.empty() || index::Store::CreateTemporary(path, capacity, x.store) != index::kStoreOk) {
        CloseIndex(x);
        return QORVI_FILE_UNWRITABLE;
      }
    } else {
      x.store = index::Store::CreateInMemory(capacity);
    }
  } catch (const std::bad_alloc&) {
    CloseIndex(x);
    return QORVI_NO_MEMORY;
  }
  if (!x.store) {
    CloseIndex(x);
    return QORVI_NO_MEMORY;
  }
  const int rc = Sdk_State().initialised ? Buffer_New(x.record) : QORVI_NOT_INITIALISED;
  if (rc != QORVI_OK) CloseIndex(x);
  return rc;
}

int Index_Release() {
  CloseIndex(Session());
  return QORVI_OK;
}

int Index_AddMM(int userId, int group) {
  SdkState& s = Sdk_State();
  IndexSession& x = s.index;
  if (!x.entries || !x.store) return QORVI_NO_MEMORY;
  return AddCurrentMulti(s, *x.entries, userId, group, x.storing);
}

// The user's slot is freed first: when the directory cannot be written the
// user stays whole, entries and all. When only its record cannot be
// overwritten, the user is gone and the failure answered.
int Index_DeleteUser(int userId) {
  IndexSession& x = Session();
  if (!x.entries || !x.store) return QORVI_REFERENCE_MISSING;
  const bool hasEntries = x.entries->HasUser(userId);
  const bool hasSlot = x.store->HasSlot(userId);
  if (!hasEntries && !hasSlot) return QORVI_REFERENCE_MISSING;
  const int rc = x.store->Remove(userId);
  if (rc == index::kStoreBadRecord) return QORVI_INVALID_RECORD;
  x.entries->DeleteUser(userId);
  return rc == index::kStoreOk ? QORVI_OK : QORVI_FILE_UNWRITABLE;
}

int Index_StartSearch(int group, float threshold, int timeLimitMs, int* candidates) {
  SdkState& s = Sdk_State();
  IndexSession& x = s.index;
  if (candidates) *candidates = 0;
  if (!x.entries || x.entries->EntryCount() == 0) return QORVI_REFERENCE_MISSING;
  ViewKeys keys;
  if (Index_CurrentKeys(s, keys) != QORVI_OK) return QORVI_REFERENCE_MISSING;
  const int n = x.entries->StartSearch(group, keys, threshold, timeLimitMs);
  if (candidates) *candidates = n;
  return n > 0 ? QORVI_OK : QORVI_REFERENCE_MISSING;
}

int Index_GetNext(float* progress, int* userId, float* score) {
  if (!progress || !userId || !score) return QORVI_INVALID_PARAMETER;
  SdkState& s = Sdk_State();
  IndexSession& x = s.index;
  if (!x.entries || !x.store) {
    *progress = 1.0f;
    return QORVI_REFERENCE_MISSING;
  }
  RecordComparison comparison(s);
  const index::SearchResult r = x.entries->Next(SearchClock(), comparison);
  *progress = r.progress;
  if (r.status == index::kFound) {
    *userId = r.userId;
    *score = r.score;
  }
  return r.status;
}

int Index_StopSearch() {
  IndexSession& x = Session();
  if (x.entries) x.entries->StopSearch();
  return QORVI_OK;
}

namespace {

// The working file of an index with records on disk is the SDK's own: it is
// emptied when that index is given up and by the next one made, so no index
// is saved there, whether a path names it directly or through links, and
// whether it exists yet or not.
bool NamesWorkingFile(const char* path) {
  const std::string working = Index_WorkingFilePath();
  if (working.empty()) return false;
  std::error_code error;
  if (std::filesystem::equivalent(path, working, error)) return true;
  // Links followed to where a file would be written, existing or not.
  std::filesystem::path target = path;
  for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target, error); ++hop) {
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return false;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  std::error_code workingError;
  const std::filesystem::path named = std::filesystem::weakly_canonical(target, error);
  const std::filesystem::path own = std::filesystem::weakly_canonical(working, workingError);
  return !error && !workingError && named == own;
}

// A store's answer to opening or putting right a file to load.
int LoadStatus(int storeStatus) {
  switch (storeStatus) {
    case index::kStoreOk:
      return QORVI_OK;
    case index::kStoreBadRecord:
      return QORVI_INVALID_RECORD;
    case index::kStoreUnwritable:
      return QORVI_FILE_UNWRITABLE;
    default:
      return QORVI_FILE_UNREADABLE;
  }
}

}  // namespace

int Index_SaveToFile(const char* path) {
  if (!path || !*path) return QORVI_INVALID_PARAMETER;
  IndexSession& x = Session();
  if (!x.entries || !x.store) return QORVI_FILE_UNWRITABLE;
  if (NamesWorkingFile(path)) return QORVI_FILE_UNWRITABLE;
  // A copy saved to another file becomes the working store; when it cannot
  // be read back the old store stays in use. The store's own file is only
  // flushed.
  std::unique_ptr<index::Store> saved;
  const int rc = x.store->SaveTo(path, x.entries->Capacity(), saved);
  if (rc == index::kStoreNotAStore) return QORVI_FILE_UNREADABLE;
  if (rc != index::kStoreOk) return QORVI_FILE_UNWRITABLE;
  if (saved) {
    x.store->Close();
    x.store = std::move(saved);
  }
  return QORVI_OK;
}

int Index_LoadFromFile(const char* path, int* userCount) {
  if (!path || !*path || !userCount) return QORVI_INVALID_PARAMETER;
  SdkState& s = Sdk_State();
  IndexSession& x = s.index;
  if (!x.entries || !x.store) return QORVI_NO_MEMORY;

  // The file is read into a new index and a new store; the old ones stay
  // in use unless every record loads. The file is written to only then
  // (put right, or given more slots), so a file refused stays as it was.
  // The working file reloaded keeps its lock throughout.
  std::unique_ptr<index::Store> store;
  if (const int rc = LoadStatus(index::Store::Open(path, store, x.store.get())); rc != QORVI_OK) return rc;
  auto entries = std::make_unique<index::IdentificationIndex>(x.entries->Capacity(), x.entries->SearchMode());
  index::StoredRecord& record = x.stored;
  for (uint32_t slot = 0; slot < store->UsedSlots(); ++slot) {
    if (store->Read(slot, record) != index::kStoreOk) return QORVI_INVALID_RECORD;
    if (const int rc = PutRecord(x, record); rc != QORVI_OK) return rc;
    if (const int rc = MultiTemplate_Load(&x.record, QORVI_FORMAT_RECORD); rc != QORVI_OK) return rc;
    if (const int rc = AddCurrentMulti(s, *entries, record.userId, record.group, false); rc != QORVI_OK) return rc;
  }
  if (const int rc = LoadStatus(store->PutRight(x.entries->Capacity())); rc != QORVI_OK) return rc;
  x.store->Close();
  x.store = std::move(store);
  x.entries = std::move(entries);
  *userCount = int(x.store->UsedSlots());
  return QORVI_OK;
}

int Index_ComputeBestThreshold(float* low, float* high) {
  if (!low || !high) return QORVI_INVALID_PARAMETER;
  *low = kBestThresholdLow;
  *high = kBestThresholdHigh;
  return QORVI_OK;
}

void Index_SetClock(platform::Clock* clock) { Session().clock = clock; }

}  // namespace tg::sdk
