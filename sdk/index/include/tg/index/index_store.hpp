// The record store of the identification index: a slot directory and the
// users' multi-template records after it, in a file or in memory.
//
// Layout (little-endian):
//   u32 slot count N
//   N slots of 16 bytes: i32 user id (-1 free), 4 bytes 0xFF, u64 offset of
//     the user's record; the used slots are the leading ones
//   records: i32 user id, i32 group, u16 length L, u16 CRC-16/CCITT-FALSE
//     of the L data bytes, L data bytes; between them, free bytes (zeros)
// A user keeps its slot when stored again: the new record goes into free
// bytes (the smallest gap it fits, else the end), the slot points to it,
// and the old record is wiped. A user removed gives up its slot: the last
// used slot moves into its place and the last slot is freed, so the used
// slots stay the leading ones; then the user's record is wiped. A removal
// stopped between its two slot writes leaves the moved user named twice at
// the same record: a store opened is put right, once every record has been
// read, by keeping each user's first slot and freeing the others, and by
// wiping what free bytes still hold. Opening writes nothing, so a file
// refused stays as it was. Free bytes at the end are cut off; when the
// bytes grow beyond twice what a compacted copy holds and one record, the
// store is compacted (a file by way of a copy renamed over it).
//
// Saves never rewrite a file in place: a copy goes to a file in the
// target's folder that has no name (where the filesystem allows, else a
// temporary name), is flushed and renamed over the target, so a failed or
// interrupted save leaves the old file whole and, where it can, nothing
// else. Copies that dead processes left under a temporary name are removed
// from a folder whenever a store there is made, opened or saved. A store's
// own file is written in place, each write leaving it whole: a record
// before the slot that names it, a slot before the record it no longer
// names is wiped.
//
// A store's file is locked (flock) for as long as the store holds it, so
// two processes never append to one file: opening, creating or saving over
// a file another store holds gives kStoreUnwritable. A saved copy is locked
// from before it takes the target's name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tg::index {

inline constexpr uint32_t kDirectoryHeaderBytes = 4;
inline constexpr uint32_t kSlotBytes = 16;
inline constexpr uint32_t kRecordHeaderBytes = 12;
// Longest record data a store reads back, and the longest it takes: a
// record is never cut to fit.
inline constexpr uint32_t kMaxReadRecordBytes = 21000;
inline constexpr uint32_t kMaxStoredRecordBytes = 20480;
// More slots than this are not a store of ours.
inline constexpr uint32_t kMaxSlots = 1u << 24;
inline constexpr int32_t kFreeSlot = -1;

// Results.
inline constexpr int kStoreOk = 0;
inline constexpr int kStoreBadRecord = -1;  // unreadable record, no slot left, write failed
inline constexpr int kStoreNotAStore = 4;   // cannot be opened or read as a store
inline constexpr int kStoreUnwritable = 9;  // cannot be created or written, or in use elsewhere

struct StoredRecord {
  int32_t userId = 0;
  int32_t group = 0;
  std::vector<uint8_t> data;  // reused from record to record
};

// The bytes under a store.
class Backing {
 public:
  virtual ~Backing() = default;
  virtual bool Read(uint64_t offset, void* out, size_t n) = 0;
  virtual bool Write(uint64_t offset, const void* in, size_t n) = 0;
  virtual uint64_t size() const = 0;
  virtual bool Flush() = 0;
  // Cuts the bytes off at size.
  virtual bool Truncate(uint64_t size) = 0;
  // Bytes of memory it holds (the bytes themselves when they are in memory).
  virtual size_t MemoryBytes() const = 0;
  // True when the bytes are those of this file.
  virtual bool IsFile(const struct stat& file) const = 0;
};

class Store {
 public:
  // An empty store of `slots` free slots in memory.
  static std::unique_ptr<Store> CreateInMemory(uint32_t slots);
  // An empty store of `slots` free slots in the working file at path: made
  // 0600 (never through a link), locked, emptied. kStoreUnwritable when it
  // cannot be made or another store holds it.
  static int CreateTemporary(const std::string& path, uint32_t slots, std::unique_ptr<Store>& out);
  // The store in the file name names (links followed; the store keeps the
  // file's own path), opened for reading and writing and locked; nothing
  // is written to it until PutRight. The file of `held` (a store this one
  // takes over, which the caller then closes) is shared with it, lock and
  // all, and stays temporary when it was. kStoreNotAStore when the file
  // cannot be opened, is shorter than its directory or has more than
  // kMaxSlots slots; kStoreUnwritable when another store holds it;
  // kStoreBadRecord when a used slot points outside the file, a record's
  // length does, two records overlap or a user is named again at another
  // record.
  static int Open(const std::string& name, std::unique_ptr<Store>& out, const Store* held = nullptr);
  // The store held in bytes (checked and put right like a file; never
  // compacted).
  static int FromBytes(std::vector<uint8_t> bytes, std::unique_ptr<Store>& out);

  // Puts an opened store right, once its records have been read and found
  // sound: a store with fewer than leastSlots slots is replaced by a
  // compacted copy with leastSlots slots; otherwise the slots that name a
  // user again, and those past the first free one that are not free, are
  // freed, free bytes at the end are cut off and the others wiped (what
  // cannot be wiped is tried again by the next save to the file), and a
  // file grown loose is compacted when it can be. kStoreOk;
  // kStoreNotAStore when the copy with more slots cannot be made or read
  // back; kStoreBadRecord when a record is unreadable then;
  // kStoreUnwritable when the directory cannot be put right.
  int PutRight(uint32_t leastSlots);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  uint32_t SlotCount() const { return uint32_t(slots_.size()); }
  uint32_t UsedSlots() const { return used_; }
  int32_t SlotUser(uint32_t slot) const { return slots_[slot].user; }
  const std::string& Path() const { return path_; }  // empty in memory
  bool Temporary() const { return temporary_; }

  // The record of used slot `slot`: kStoreOk, or kStoreBadRecord when its
  // header lies outside the store, its length is above
  // kMaxReadRecordBytes or runs past the end, its user id is not the
  // slot's or its CRC does not agree.
  int Read(uint32_t slot, StoredRecord& out) const;
  // The record of the user's slot, read as above; kStoreBadRecord when the
  // user has no slot.
  int ReadUser(int32_t userId, StoredRecord& out) const;

  // Writes the user's record into free bytes and points its slot (its own,
  // or the first free one) at it; the user's old record is wiped.
  // kStoreBadRecord when data is longer than kMaxStoredRecordBytes, every
  // slot belongs to another user, or a write fails (the directory then
  // stays as it was); kStoreUnwritable when the record is stored but the
  // old one's bytes cannot be overwritten (the next save to the file tries
  // again).
  int Put(int32_t userId, int32_t group, const uint8_t* data, size_t n);

  // Whether the user has a slot.
  bool HasSlot(int32_t userId) const { return slotOf_.count(userId) != 0; }
  // Frees the user's slot (the last used slot moves into its place), writes
  // the directory and wipes the user's record. kStoreOk, also when the user
  // has no slot; kStoreBadRecord when the directory cannot be written (the
  // slots and the record then stay as they were); kStoreUnwritable when
  // the slot is freed but the record's bytes cannot be overwritten (the
  // next save to the file tries again).
  int Remove(int32_t userId);

  // Writes a compacted copy with max(slots, slotCount()) slots to path by
  // way of a copy in its folder (unnamed where the filesystem allows),
  // renamed over it once flushed: every used slot keeps its place with the
  // user's last record. With `saved`, the copy becomes that store, locked
  // throughout. kStoreOk; kStoreBadRecord when a record is unreadable;
  // kStoreUnwritable when the copy cannot be written, another store holds
  // the file at path, or path names something other than a regular file (a
  // link included); kStoreNotAStore when the copy cannot be read back as a
  // store. The file at path is whole either way.
  int SaveCompacted(const std::string& path, uint32_t slots, std::unique_ptr<Store>* saved = nullptr) const;

  // Saves the store to the file name names (links followed to the file
  // itself, which is replaced and the links kept). Its own file, whatever
  // path names it, is only flushed once what its free bytes may still hold
  // (a wipe that failed) is wiped (saved stays empty); any other receives a
  // compacted copy as by SaveCompacted, which becomes `saved`.
  // kStoreUnwritable, and nothing replaced, when name names something
  // other than a regular file, a loop of links, a file another store
  // holds, or a temporary store's own file (emptied when given up); other
  // results as SaveCompacted's.
  int SaveTo(const std::string& name, uint32_t slots, std::unique_ptr<Store>& saved);

  // Flushes the bytes to the disk.
  bool Flush();

  // Bytes of memory the store holds: its directory and, in memory, its bytes.
  size_t MemoryBytes() const;

  // Tests: called before each write to a store's file (or cut of it),
  // where a test can stop the process; false makes that write fail (EIO).
  using WriteHook = bool (*)();
  static void SetWriteHook(WriteHook hook);

  // Gives the store up and its file's lock; a temporary file is cut to zero
  // length first, unless a store that took it over still holds it.
  void Close();

 private:
  struct Slot {
    int32_t user = kFreeSlot;
    uint64_t offset = 0;
    uint32_t length = 0;  // of the record, header and data
  };
  Store(std::shared_ptr<Backing> backing, std::string path, bool temporary);
  static int Parse(std::shared_ptr<Backing> backing, std::string path, bool temporary, std::unique_ptr<Store>& out);
  bool WriteSlot(uint32_t slot, const Slot& value);
  bool RewriteDirectory(const std::vector<uint8_t>& raw);
  void FindFreeSpace(uint64_t end, const std::vector<std::pair<uint64_t, uint64_t>>& records);
  // Wipes what the free bytes hold where they are not zeros; false when a
  // write fails.
  bool WipeFreeBytes();
  // Free bytes for n bytes of record: the smallest gap they fit, else the
  // end.
  uint64_t TakeFree(uint64_t n);
  // Wipes n bytes no slot names any more and makes them free: cut off when
  // they end the bytes, else a gap with the free bytes on either side.
  // False when they could be neither wiped nor cut off.
  bool GiveBack(uint64_t offset, uint64_t n);
  void NoteFree(uint64_t offset, uint64_t n);
  void ForgetFree(uint64_t offset);
  // The size of a compacted copy: the directory and the used slots' records.
  uint64_t CompactedBytes() const;
  // Compacts the store when its bytes have grown beyond twice a compacted
  // copy's and a record.
  void CompactIfLoose();
  // Becomes the compacted copy, which gives up its bytes and slots.
  void TakeOver(Store& copy);
  int WriteCompacted(Backing& copy, uint32_t slots) const;

  std::shared_ptr<Backing> backing_;
  std::string path_;
  bool temporary_ = false;
  std::vector<Slot> slots_;
  uint32_t used_ = 0;
  std::unordered_map<int32_t, uint32_t> slotOf_;
  uint64_t live_ = 0;                                   // bytes of the used slots' records
  std::map<uint64_t, uint64_t> free_;                   // gaps: offset, length
  std::set<std::pair<uint64_t, uint64_t>> freeBySize_;  // the same: length, offset
  bool strayed_ = false;  // slots to free: a user named again, or past the first free slot
  bool unwiped_ = false;  // free bytes may still hold what they held
};

}  // namespace tg::index
