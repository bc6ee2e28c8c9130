#include "tg/index/index_store.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "map_memory.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/common/crc16.hpp"
#include "tg/platform/replacement_file.hpp"

namespace tg::index {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr size_t kCopyChunk = 64 * 1024;
constexpr int kMostLinks = 40;  // followed in a row, as the kernel does
// A store's bytes may grow to twice what its compacted copy would hold and
// this much more (the longest record) before the store is compacted.
constexpr uint64_t kLooseBytes = kRecordHeaderBytes + kMaxReadRecordBytes;

const uint8_t kZeros[kCopyChunk] = {};

Store::WriteHook gWriteHook = nullptr;

uint64_t SlotOffset(uint32_t slot) { return kDirectoryHeaderBytes + uint64_t(slot) * kSlotBytes; }

void EncodeSlot(uint8_t* p, int32_t user, uint64_t offset) {
  if (user == kFreeSlot) {
    std::memset(p, 0xFF, kSlotBytes);
    return;
  }
  PutU32le(p, uint32_t(user));
  std::memset(p + 4, 0xFF, 4);
  PutU64le(p + 8, offset);
}

// Whole reads and writes at an offset, resumed after interruptions.
bool PRead(int fd, uint64_t offset, void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
    offset += uint64_t(got);
  }
  return true;
}
bool PWrite(int fd, uint64_t offset, const void* in, size_t n) {
  const auto* p = static_cast<const uint8_t*>(in);
  while (n > 0) {
    const ssize_t put = pwrite(fd, p, n, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= size_t(put);
    offset += uint64_t(put);
  }
  return true;
}

// False, as a write that failed (EIO), when a test's hook says so.
bool HookLetsWrite() {
  if (!gWriteHook || gWriteHook()) return true;
  errno = EIO;
  return false;
}

class MemoryBacking final : public Backing {
 public:
  explicit MemoryBacking(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // An empty read or write touches nothing (an empty record's data may be
  // a null pointer).
  bool Read(uint64_t offset, void* out, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n > 0) std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }
  bool Write(uint64_t offset, const void* in, size_t n) override {
    if (offset > bytes_.size()) return false;
    if (n == 0) return true;
    if (offset + n > bytes_.size()) bytes_.resize(size_t(offset + n));
    std::memcpy(bytes_.data() + offset, in, n);
    return true;
  }
  uint64_t size() const override { return bytes_.size(); }
  bool Flush() override { return true; }
  bool Truncate(uint64_t size) override {
    if (size < bytes_.size()) bytes_.resize(size_t(size));
    return true;
  }
  size_t MemoryBytes() const override { return bytes_.capacity(); }
  bool IsFile(const struct stat& /*file*/) const override { return false; }

 private:
  std::vector<uint8_t> bytes_;
};

class FileBacking final : public Backing {
 public:
  FileBacking(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileBacking() override { ::close(fd_); }
  bool Read(uint64_t offset, void* out, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    return PRead(fd_, offset, out, n);
  }
  bool Write(uint64_t offset, const void* in, size_t n) override {
    if (!HookLetsWrite()) return false;
    const bool ok = PWrite(fd_, offset, in, n);
    struct stat st {};
    size_ = fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : std::max(size_, offset + n);
    return ok;
  }
  uint64_t size() const override { return size_; }
  bool Flush() override { return fsync(fd_) == 0; }
  bool Truncate(uint64_t size) override {
    if (!HookLetsWrite()) return false;
    if (ftruncate(fd_, off_t(size)) != 0) return false;
    size_ = size;
    return true;
  }
  size_t MemoryBytes() const override { return 0; }
  bool IsFile(const struct stat& file) const override {
    struct stat own {};
    return fstat(fd_, &own) == 0 && platform::File_Same(own, file);
  }

 private:
  int fd_;
  uint64_t size_;
};

// A descriptor closed when it goes out of scope, unless a backing has
// taken it over.
struct ClosingFd {
  int fd = -1;
  ClosingFd() = default;
  explicit ClosingFd(int d) : fd(d) {}
  ClosingFd(const ClosingFd&) = delete;
  ClosingFd& operator=(const ClosingFd&) = delete;
  ~ClosingFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file's backing, which from then on closes the descriptor (and so
// gives up its lock). Throws std::bad_alloc with the descriptor still the
// caller's.
std::shared_ptr<FileBacking> AdoptFile(ClosingFd& file, uint64_t size) {
  auto backing = std::make_shared<FileBacking>(file.fd, size);
  file.fd = -1;
  return backing;
}

// Takes the lock of the store file at path, open as fd, for as long as the
// descriptor stays open; false when another store holds it (or the name
// was just given to another file, the copy of a save over it).
bool LockStoreFile(int fd, const std::string& path) { return platform::File_LockNamed(AT_FDCWD, path.c_str(), fd, 0); }

// The path as an absolute one, from the working folder it is taken in now.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) return path;
  return std::string(folder) + "/" + path;
}

// The path of the file a path names: symbolic links in its last part
// followed (again and again, as opening it would follow them), made
// absolute. False for a loop of links or a link that cannot be read.
bool ResolvePath(const std::string& path, std::string& out) {
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = AbsolutePath(at);
      return true;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) == sizeof target) return false;
    const std::string link(target, size_t(n));
    at = link[0] == '/' ? link : platform::Path_Folder(at) + "/" + link;
  }
  return false;
}

// An empty directory of n free slots.
bool WriteFreeDirectory(Backing& b, uint32_t n) {
  uint8_t header[kDirectoryHeaderBytes];
  PutU32le(header, n);
  if (!b.Write(0, header, sizeof header)) return false;
  const std::vector<uint8_t> free(std::min<size_t>(kCopyChunk, size_t(n) * kSlotBytes), 0xFF);
  for (uint64_t done = 0, total = uint64_t(n) * kSlotBytes; done < total;) {
    const size_t part = size_t(std::min<uint64_t>(free.size(), total - done));
    if (!b.Write(kDirectoryHeaderBytes + done, free.data(), part)) return false;
    done += part;
  }
  return true;
}

// Overwrites the n bytes at offset with zeros, as far as the bytes go
// (they never grow); with onlyDirty, only the blocks that are not zeros
// already. False when a write fails.
bool WipeBytes(Backing& b, uint64_t offset, uint64_t n, bool onlyDirty) {
  constexpr size_t kCheckedBlock = 4096;
  if (offset >= b.size()) return true;
  n = std::min(n, b.size() - offset);
  const size_t chunk = onlyDirty ? kCheckedBlock : kCopyChunk;
  uint8_t block[kCheckedBlock];
  for (uint64_t done = 0; done < n;) {
    const size_t part = size_t(std::min<uint64_t>(chunk, n - done));
    const bool dirty = !onlyDirty || !b.Read(offset + done, block, part) || std::memcmp(block, kZeros, part) != 0;
    if (dirty && !b.Write(offset + done, kZeros, part)) return false;
    done += part;
  }
  return true;
}

// A record's bytes: its header and data.
void EncodeRecord(std::vector<uint8_t>& out, int32_t user, int32_t group, const uint8_t* data, size_t n) {
  out.resize(kRecordHeaderBytes + n);
  PutU32le(out.data(), uint32_t(user));
  PutU32le(out.data() + 4, uint32_t(group));
  PutU16le(out.data() + 8, uint16_t(n));
  PutU16le(out.data() + 10, Crc16_CcittFalse(data, n));
  if (n > 0) std::memcpy(out.data() + kRecordHeaderBytes, data, n);
}

}  // namespace

void Store::SetWriteHook(WriteHook hook) { gWriteHook = hook; }

Store::Store(std::shared_ptr<Backing> backing, std::string path, bool temporary)
    : backing_(std::move(backing)), path_(std::move(path)), temporary_(temporary) {}

Store::~Store() { Close(); }

std::unique_ptr<Store> Store::CreateInMemory(uint32_t slots) {
  auto backing = std::make_shared<MemoryBacking>(std::vector<uint8_t>{});
  if (!WriteFreeDirectory(*backing, slots)) return nullptr;
  std::unique_ptr<Store> store(new Store(std::move(backing), {}, false));
  store->slots_.assign(slots, Slot{});
  return store;
}

int Store::CreateTemporary(const std::string& path, uint32_t slots, std::unique_ptr<Store>& out) {
  platform::ReplacementFile_RemoveDeadCopies(platform::Path_Folder(path));
  // Not truncated on open: the file may be another process's working store
  // until the lock says otherwise.
  ClosingFd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode));
  if (file.fd < 0) return kStoreUnwritable;
  struct stat st {};
  if (!LockStoreFile(file.fd, path) || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fchmod(file.fd, kFileMode) != 0 || ftruncate(file.fd, 0) != 0) {
    return kStoreUnwritable;
  }
  auto backing = AdoptFile(file, 0);
  if (!WriteFreeDirectory(*backing, slots)) return kStoreUnwritable;
  out.reset(new Store(std::move(backing), path, true));
  out->slots_.assign(slots, Slot{});
  return kStoreOk;
}

int Store::Parse(std::shared_ptr<Backing> backing, std::string path, bool temporary, std::unique_ptr<Store>& out) {
  uint8_t header[kDirectoryHeaderBytes];
  if (!backing->Read(0, header, sizeof header)) return kStoreNotAStore;
  const uint32_t n = GetU32le(header);
  const uint64_t end = SlotOffset(n);
  if (n > kMaxSlots || end > backing->size()) return kStoreNotAStore;
  std::vector<uint8_t> raw(size_t(n) * kSlotBytes);
  if (!backing->Read(kDirectoryHeaderBytes, raw.data(), raw.size())) return kStoreNotAStore;

  std::unique_ptr<Store> store(new Store(std::move(backing), std::move(path), temporary));
  Backing& bytes = *store->backing_;
  store->slots_.assign(n, Slot{});
  // The used slots are the leading ones, each user's first slot: a user
  // named again further on at the same record (a delete stopped between
  // its two slot writes names the user it moves twice) is the same user,
  // and its later slots are to be freed, as is any slot past the first
  // free one that is not free. A user named again at another record is
  // damage: one of the two slots is wrong, and which cannot be told.
  bool stray = false;
  uint32_t i = 0;
  for (; i < n; ++i) {
    const uint8_t* p = raw.data() + size_t(i) * kSlotBytes;
    const auto user = int32_t(GetU32le(p));
    if (user == kFreeSlot) break;
    const uint64_t offset = GetU64le(p + 8);
    uint8_t header[kRecordHeaderBytes];
    if (offset < end || offset > bytes.size() || bytes.size() - offset < kRecordHeaderBytes ||
        !bytes.Read(offset, header, sizeof header)) {
      return kStoreBadRecord;
    }
    const uint32_t length = kRecordHeaderBytes + GetU16le(header + 8);
    if (length > kRecordHeaderBytes + kMaxReadRecordBytes || bytes.size() - offset < length) return kStoreBadRecord;
    if (const auto first = store->slotOf_.find(user); first != store->slotOf_.end()) {
      if (store->slots_[first->second].offset != offset) return kStoreBadRecord;
      stray = true;
      continue;
    }
    store->slotOf_.emplace(user, store->used_);
    store->slots_[store->used_++] = {user, offset, length};
    store->live_ += length;
  }
  for (; i < n && !stray; ++i) stray = int32_t(GetU32le(raw.data() + size_t(i) * kSlotBytes)) != kFreeSlot;

  // The records, which must not overlap, and the free bytes between them.
  std::vector<std::pair<uint64_t, uint64_t>> records;  // offset, end
  records.reserve(store->used_);
  for (uint32_t u = 0; u < store->used_; ++u) {
    const Slot& slot = store->slots_[u];
    records.emplace_back(slot.offset, slot.offset + slot.length);
  }
  std::sort(records.begin(), records.end());
  for (size_t r = 1; r < records.size(); ++r) {
    if (records[r].first < records[r - 1].second) return kStoreBadRecord;
  }
  store->strayed_ = stray;
  store->FindFreeSpace(end, records);
  // What the free bytes hold is not known until they are put right.
  store->unwiped_ = !store->free_.empty();
  out = std::move(store);
  return kStoreOk;
}

// Notes the bytes between the directory's end and the records, between the
// records and after the last one as free.
void Store::FindFreeSpace(uint64_t end, const std::vector<std::pair<uint64_t, uint64_t>>& records) {
  uint64_t at = end;
  for (const auto& [offset, recordEnd] : records) {
    if (offset > at) NoteFree(at, offset - at);
    at = recordEnd;
  }
  if (backing_->size() > at) NoteFree(at, backing_->size() - at);
}

int Store::PutRight(uint32_t leastSlots) {
  if (!backing_) return kStoreBadRecord;
  if (SlotCount() < leastSlots) {
    // A compacted copy with enough slots replaces the file: it holds
    // nothing else to put right.
    if (path_.empty()) return kStoreNotAStore;
    std::unique_ptr<Store> copy;
    if (const int rc = SaveCompacted(path_, leastSlots, &copy); rc != kStoreOk) {
      return rc == kStoreBadRecord ? rc : kStoreNotAStore;
    }
    TakeOver(*copy);
    return kStoreOk;
  }
  if (strayed_) {
    std::vector<uint8_t> raw(size_t(SlotCount()) * kSlotBytes);
    if (!backing_->Read(kDirectoryHeaderBytes, raw.data(), raw.size()) || !RewriteDirectory(raw)) {
      return kStoreUnwritable;
    }
    strayed_ = false;
  }
  // Free bytes at the end are cut off; the others, which may hold records
  // given up by a process stopped before it wiped them (or by an earlier
  // release), are wiped where they are not zeros already. Bytes that
  // cannot be wiped now are tried again by the next save to the file.
  if (!free_.empty()) {
    const auto last = std::prev(free_.end());
    if (last->first + last->second >= backing_->size() && backing_->Truncate(last->first)) ForgetFree(last->first);
  }
  WipeFreeBytes();
  // A file that has grown loose (written before its gaps were reused) is
  // compacted when it can be; bytes in memory are left as they are.
  if (!path_.empty()) CompactIfLoose();
  return kStoreOk;
}

bool Store::WipeFreeBytes() {
  bool wiped = true;
  for (const auto& [offset, n] : free_) wiped = WipeBytes(*backing_, offset, n, true) && wiped;
  unwiped_ = !wiped;
  return wiped;
}

// Brings the directory in the bytes, `raw` as read, to the slots: the used
// slots first, in order, then the rest freed from the last one down. Each
// used slot takes a user from the same place or one further on, so every
// user stays named in the leading slots at every step, and a write stopped
// half-way leaves a directory the next open brings here again.
bool Store::RewriteDirectory(const std::vector<uint8_t>& raw) {
  uint8_t bytes[kSlotBytes];
  for (uint32_t i = 0; i < used_; ++i) {
    EncodeSlot(bytes, slots_[i].user, slots_[i].offset);
    if (std::memcmp(bytes, raw.data() + size_t(i) * kSlotBytes, kSlotBytes) != 0 && !WriteSlot(i, slots_[i])) {
      return false;
    }
  }
  for (uint32_t i = SlotCount(); i-- > used_;) {
    if (int32_t(GetU32le(raw.data() + size_t(i) * kSlotBytes)) != kFreeSlot && !WriteSlot(i, slots_[i])) return false;
  }
  return true;
}

int Store::FromBytes(std::vector<uint8_t> bytes, std::unique_ptr<Store>& out) {
  std::unique_ptr<Store> store;
  if (const int rc = Parse(std::make_shared<MemoryBacking>(std::move(bytes)), {}, false, store); rc != kStoreOk) {
    return rc;
  }
  if (const int rc = store->PutRight(0); rc != kStoreOk) return rc;
  out = std::move(store);
  return kStoreOk;
}

int Store::Open(const std::string& name, std::unique_ptr<Store>& out, const Store* held) {
  // The store keeps the path of the file itself, which is what a
  // compaction replaces (never a link to it).
  std::string path;
  if (!ResolvePath(name, path)) return kStoreNotAStore;
  platform::ReplacementFile_RemoveDeadCopies(platform::Path_Folder(path));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kStoreNotAStore;
  ClosingFd file(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kStoreNotAStore;
  std::shared_ptr<Backing> backing;
  bool temporary = false;
  if (held && held->backing_ && held->backing_->IsFile(st)) {
    // The held store's own file: its descriptor, and so its lock, carry on.
    backing = held->backing_;
    temporary = held->temporary_;
  } else if (!LockStoreFile(file.fd, path)) {
    return kStoreUnwritable;
  } else {
    backing = AdoptFile(file, uint64_t(st.st_size));
  }
  return Parse(std::move(backing), path, temporary, out);
}

int Store::Read(uint32_t slot, StoredRecord& out) const {
  if (slot >= used_) return kStoreBadRecord;
  const Slot& s = slots_[slot];
  uint8_t header[kRecordHeaderBytes];
  if (!backing_->Read(s.offset, header, sizeof header)) return kStoreBadRecord;
  const auto user = int32_t(GetU32le(header));
  const uint16_t length = GetU16le(header + 8);
  if (user != s.user || length > kMaxReadRecordBytes) return kStoreBadRecord;
  out.data.resize(length);
  if (!backing_->Read(s.offset + kRecordHeaderBytes, out.data.data(), length)) return kStoreBadRecord;
  if (Crc16_CcittFalse(out.data.data(), length) != GetU16le(header + 10)) return kStoreBadRecord;
  out.userId = user;
  out.group = int32_t(GetU32le(header + 4));
  return kStoreOk;
}

int Store::ReadUser(int32_t userId, StoredRecord& out) const {
  const auto found = slotOf_.find(userId);
  return found == slotOf_.end() ? kStoreBadRecord : Read(found->second, out);
}

bool Store::WriteSlot(uint32_t slot, const Slot& value) {
  uint8_t bytes[kSlotBytes];
  EncodeSlot(bytes, value.user, value.offset);
  return backing_->Write(SlotOffset(slot), bytes, sizeof bytes);
}

int Store::Put(int32_t userId, int32_t group, const uint8_t* data, size_t n) {
  if (!backing_ || n > kMaxStoredRecordBytes || userId == kFreeSlot) return kStoreBadRecord;
  const auto found = slotOf_.find(userId);
  const bool own = found != slotOf_.end();
  const uint32_t slot = own ? found->second : used_;
  if (slot >= SlotCount()) return kStoreBadRecord;

  std::vector<uint8_t> record;
  EncodeRecord(record, userId, group, data, n);
  if (!own) slotOf_.emplace(userId, slot);
  // The record goes into free bytes (a gap another record left, or the
  // end) before the slot names it, so an interrupted write leaves at worst
  // free bytes that are not wiped; the record it replaces is wiped once no
  // slot names it.
  const Slot next{userId, TakeFree(record.size()), uint32_t(record.size())};
  bool stored = false;
  try {
    stored = backing_->Write(next.offset, record.data(), record.size()) && WriteSlot(slot, next);
  } catch (const std::bad_alloc&) {  // memory the store's bytes could not grow into
  }
  if (!stored) {
    WriteSlot(slot, slots_[slot]);
    GiveBack(next.offset, next.length);
    if (!own) slotOf_.erase(userId);
    return kStoreBadRecord;
  }
  const Slot old = slots_[slot];
  slots_[slot] = next;
  live_ += next.length;
  bool wiped = true;
  if (own) {
    live_ -= old.length;
    wiped = GiveBack(old.offset, old.length);
  } else {
    ++used_;
  }
  CompactIfLoose();
  // A compaction leaves no free bytes, the old record's included.
  return wiped || !unwiped_ ? kStoreOk : kStoreUnwritable;
}

int Store::Remove(int32_t userId) {
  const auto found = slotOf_.find(userId);
  if (found == slotOf_.end()) return kStoreOk;
  const uint32_t slot = found->second;
  const uint32_t last = used_ - 1;
  const Slot gone = slots_[slot];
  const Slot moved = slots_[last];
  // The last slot is copied into the freed one before it is itself freed,
  // so an interrupted write leaves at worst the moved user named twice,
  // never lost.
  if (slot != last && !WriteSlot(slot, moved)) {
    WriteSlot(slot, gone);
    return kStoreBadRecord;
  }
  if (!WriteSlot(last, Slot{})) {
    WriteSlot(last, moved);
    if (slot != last) WriteSlot(slot, gone);
    return kStoreBadRecord;
  }
  slotOf_.erase(found);
  if (slot != last) {
    slots_[slot] = moved;
    slotOf_.find(moved.user)->second = slot;
  }
  slots_[last] = Slot{};
  --used_;
  // Nothing of the user stays in the bytes.
  live_ -= gone.length;
  const bool wiped = GiveBack(gone.offset, gone.length);
  CompactIfLoose();
  return wiped || !unwiped_ ? kStoreOk : kStoreUnwritable;
}

uint64_t Store::TakeFree(uint64_t n) {
  const auto fit = freeBySize_.lower_bound({n, 0});
  if (fit == freeBySize_.end()) return backing_->size();
  const auto [length, offset] = *fit;
  ForgetFree(offset);
  if (length > n) NoteFree(offset + n, length - n);
  return offset;
}

bool Store::GiveBack(uint64_t offset, uint64_t n) {
  const bool wiped = WipeBytes(*backing_, offset, n, false);
  // One gap with the free bytes on either side.
  if (const auto after = free_.find(offset + n); after != free_.end()) {
    n += after->second;
    ForgetFree(after->first);
  }
  if (auto before = free_.lower_bound(offset); before != free_.begin()) {
    --before;
    if (before->first + before->second == offset) {
      offset = before->first;
      n += before->second;
      ForgetFree(offset);
    }
  }
  if (offset + n >= backing_->size() && backing_->Truncate(offset)) return true;
  NoteFree(offset, n);
  if (!wiped) unwiped_ = true;
  return wiped;
}

void Store::NoteFree(uint64_t offset, uint64_t n) {
  // Bytes left out for want of memory are only lost to reuse until the
  // store is compacted or opened again.
  try {
    free_.emplace(offset, n);
    try {
      freeBySize_.emplace(n, offset);
    } catch (const std::bad_alloc&) {
      free_.erase(offset);
    }
  } catch (const std::bad_alloc&) {
  }
}

void Store::ForgetFree(uint64_t offset) {
  const auto at = free_.find(offset);
  if (at == free_.end()) return;
  freeBySize_.erase({at->second, offset});
  free_.erase(at);
}

uint64_t Store::CompactedBytes() const { return SlotOffset(SlotCount()) + live_; }

void Store::CompactIfLoose() {
  // Not while another store shares the bytes (a reload of this store's
  // file, which may yet fail and leave this one in use).
  if (backing_.use_count() > 1 || backing_->size() <= 2 * CompactedBytes() + kLooseBytes) return;
  // A file is compacted by way of a copy renamed over it, so only while its
  // path still names it; what fails leaves the store as it was.
  try {
    std::unique_ptr<Store> copy;
    if (path_.empty()) {
      auto bytes = std::make_shared<MemoryBacking>(std::vector<uint8_t>{});
      if (WriteCompacted(*bytes, SlotCount()) != kStoreOk || Parse(bytes, {}, false, copy) != kStoreOk) return;
    } else {
      struct stat named {};
      if (stat(path_.c_str(), &named) != 0 || !backing_->IsFile(named)) return;
      if (SaveCompacted(path_, SlotCount(), &copy) != kStoreOk) return;
    }
    TakeOver(*copy);
  } catch (const std::bad_alloc&) {
  }
}

void Store::TakeOver(Store& copy) {
  backing_ = std::move(copy.backing_);
  slots_.swap(copy.slots_);
  slotOf_.swap(copy.slotOf_);
  free_.swap(copy.free_);
  freeBySize_.swap(copy.freeBySize_);
  used_ = copy.used_;
  live_ = copy.live_;
  strayed_ = copy.strayed_;
  unwiped_ = copy.unwiped_;
}

int Store::SaveCompacted(const std::string& path, uint32_t slots, std::unique_ptr<Store>* saved) const {
  // Only a regular file is replaced (never a link, a folder, a FIFO or a
  // device, which is not even opened). A file at path that another store
  // holds is not replaced under it; its lock is kept until the copy has
  // taken its name, so no store opens it meanwhile. The copy itself is
  // locked from the start.
  platform::ReplacementFile_RemoveDeadCopies(platform::Path_Folder(path));
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kStoreUnwritable;
  ClosingFd target(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (target.fd >= 0) {
    if (fstat(target.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kStoreUnwritable;
    if (!(backing_ && backing_->IsFile(st)) && !LockStoreFile(target.fd, path)) return kStoreUnwritable;
  } else if (errno != ENOENT) {
    return kStoreUnwritable;
  }
  // The copy has no name until it is complete, where the filesystem
  // allows: a process killed before then leaves nothing of it.
  platform::ReplacementFile file(path, platform::ReplacementCopy::Unnamed);
  if (file.Fd() < 0) return kStoreUnwritable;
  ClosingFd copyFd(fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0));
  if (copyFd.fd < 0) return kStoreUnwritable;
  const auto copy = AdoptFile(copyFd, 0);
  if (const int rc = WriteCompacted(*copy, std::max(slots, SlotCount())); rc != kStoreOk) return rc;
  if (!file.Commit()) return kStoreUnwritable;
  if (!saved) return kStoreOk;
  return Parse(copy, path, false, *saved) == kStoreOk ? kStoreOk : kStoreNotAStore;
}

int Store::WriteCompacted(Backing& copy, uint32_t slots) const {
  if (!WriteFreeDirectory(copy, slots)) return kStoreUnwritable;
  std::vector<uint8_t> directory(size_t(used_) * kSlotBytes);
  StoredRecord record;
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < used_; ++i) {
    if (Read(i, record) != kStoreOk) return kStoreBadRecord;
    const uint64_t offset = copy.size();
    EncodeRecord(bytes, record.userId, record.group, record.data.data(), record.data.size());
    if (!copy.Write(offset, bytes.data(), bytes.size())) return kStoreUnwritable;
    EncodeSlot(directory.data() + size_t(i) * kSlotBytes, record.userId, offset);
  }
  if (!directory.empty() && !copy.Write(kDirectoryHeaderBytes, directory.data(), directory.size())) {
    return kStoreUnwritable;
  }
  return kStoreOk;
}

int Store::SaveTo(const std::string& name, uint32_t slots, std::unique_ptr<Store>& saved) {
  std::string path;
  if (!backing_ || !ResolvePath(name, path)) return kStoreUnwritable;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && backing_->IsFile(st)) {
    // The store's own file holds it already. The working file is no place
    // to keep it: that is emptied when given up, and by the next store
    // made in it.
    if (temporary_) return kStoreUnwritable;
    platform::ReplacementFile_RemoveDeadCopies(platform::Path_Folder(path));
    if (unwiped_ && !WipeFreeBytes()) return kStoreUnwritable;
    return Flush() ? kStoreOk : kStoreUnwritable;
  }
  return SaveCompacted(path, slots, &saved);
}

bool Store::Flush() { return backing_ && backing_->Flush(); }

size_t Store::MemoryBytes() const {
  return (backing_ ? backing_->MemoryBytes() : 0) + slots_.capacity() * sizeof(Slot) + MapMemoryBytes(slotOf_) +
         TreeMemoryBytes(free_) + TreeMemoryBytes(freeBySize_);
}

void Store::Close() {
  if (!backing_) return;
  if (temporary_ && backing_.use_count() == 1) backing_->Truncate(0);
  backing_.reset();
  slots_.clear();
  slotOf_.clear();
  free_.clear();
  freeBySize_.clear();
  used_ = 0;
  live_ = 0;
  strayed_ = false;
  unwiped_ = false;
}

}  // namespace tg::index
