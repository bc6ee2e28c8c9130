/*
 * Writes and reads the enciphered user database file: a header run, the table run with its CRC,
 * one chunk run per slot in slot order holding pruned template, full template and secret, then a
 * trailer of name records, each after its length byte in clear. Every run is its own
 * Chain_Encipher call, so each starts a fresh chain, and every CRC covers the clear bytes and is
 * stored in clear. Decoding walks the same order through Reader and refuses any size, slot, CRC or
 * record that disagrees.
 */
#include "tg/authenticator/database_file.hpp"

#include <cstring>

#include "tg/authenticator/chained_cipher.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/common/crc16.hpp"

namespace tg::authenticator {
namespace {

constexpr size_t kCrcBytes = 2;
constexpr size_t kKeyGroupBytes = 8;
// Trailer record: length byte, application id, name, terminating zero.
constexpr size_t kNameRecordExtra = 6;

// Appends one enciphering run of clear and, when withCrc, its CRC in clear.
bool AppendRun(const AesBlock& aes, const uint8_t* clear, size_t n, bool withCrc, SecretBytes& out) {
  const size_t at = out.size();
  // The run takes whole enciphered blocks plus two CRC bytes; as SecretBytes, out wipes any block
  // it grows out of.
  out.resize(at + Chain_EncipheredBytes(n) + (withCrc ? kCrcBytes : 0));
  if (!Chain_Encipher(aes, clear, n, out.data() + at)) return false;
  if (withCrc) {
    PutU16le(out.data() + out.size() - kCrcBytes, Crc16_CcittFalse(clear, n));
  }
  return true;
}

// Reads the file front to back.
class Reader {
 public:
  Reader(const uint8_t* data, size_t n, const AesBlock& aes) : data_(data), n_(n), aes_(aes) {}
  bool AtEnd() const { return at_ >= n_; }
  size_t Left() const { return n_ - at_; }
  bool Byte(uint8_t& v) {
    if (AtEnd()) return false;
    v = data_[at_++];
    return true;
  }
  // One run of n clear bytes into out, with its CRC checked when withCrc.
  bool Run(size_t n, bool withCrc, SecretBytes& out) {
    const size_t stored = Chain_EncipheredBytes(n) + (withCrc ? kCrcBytes : 0);
    // Checked before deciphering, so a short file never makes the read pass n_.
    if (stored > Left()) return false;
    out.resize(n);
    if (!Chain_Decipher(aes_, data_ + at_, n, out.data())) return false;
    at_ += Chain_EncipheredBytes(n);
    if (withCrc) {
      const uint16_t crc = GetU16le(data_ + at_);
      at_ += kCrcBytes;
      if (crc != Crc16_CcittFalse(out.data(), n)) return false;
    }
    return true;
  }

 private:
  const uint8_t* data_;
  size_t n_;
  size_t at_ = 0;
  const AesBlock& aes_;
};

}  // namespace

bool FileKey_Acceptable(const uint8_t* key) {
  if (!key) return false;
  // Every 8-byte group needs a nonzero byte; a 32-byte key has four groups.
  for (size_t group = 0; group < kFileKeyBytes; group += kKeyGroupBytes) {
    bool any = false;
    for (size_t i = 0; i < kKeyGroupBytes; ++i) any = any || key[group + i] != 0;
    if (!any) return false;
  }
  return true;
}

int AuthFile_Encode(const Database& db, const AesBlock& aes, SecretBytes& out) {
  out.clear();
  const size_t count = db.entries.size();
  if (db.slots.size() != count) return kFileInvalid;

  uint8_t header[kHeaderBytes] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  PutU32le(header + 3, uint32_t(count));
  PutU32le(header + 7, uint32_t(db.sortMode));
  header[11] = db.lowerThreshold;
  header[12] = db.higherThreshold;
  if (!AppendRun(aes, header, sizeof header, false, out)) return kFileInvalid;

  SecretBytes clear(count * kEntryBytes);
  // ofSlot maps each slot to its entry, so chunks go out in slot order while the table keeps its
  // own order; a slot out of range or used twice is refused.
  std::vector<const UserEntry*> ofSlot(count, nullptr);
  for (size_t i = 0; i < count; ++i) {
    const UserEntry& e = db.entries[i];
    if (e.slot >= count || ofSlot[e.slot]) return kFileInvalid;
    ofSlot[e.slot] = &e;
    Entry_Encode(e, clear.data() + i * kEntryBytes);
  }
  if (!AppendRun(aes, clear.data(), clear.size(), true, out)) return kFileInvalid;

  for (size_t slot = 0; slot < count; ++slot) {
    const UserEntry& e = *ofSlot[slot];
    const UserSlot& s = db.slots[slot];
    // The lengths in the entry must match the vectors, because the reader cuts the chunk by them.
    if (s.pruned.size() != e.prunedLength || s.full.size() != e.fullLength || s.secret.size() != e.secretLength ||
        db.ChunkBytes(e) > kMaxChunkBytes) {
      return kFileInvalid;
    }
    clear.assign(s.pruned.begin(), s.pruned.end());
    clear.insert(clear.end(), s.full.begin(), s.full.end());
    clear.insert(clear.end(), s.secret.begin(), s.secret.end());
    if (!AppendRun(aes, clear.data(), clear.size(), true, out)) return kFileInvalid;
  }

  for (const AppName& a : db.names) {
    const size_t length = a.name.size();
    // A name at or over kNameLimit is left out, and the encode still succeeds.
    if (length >= kNameLimit) continue;
    clear.assign(length + kNameRecordExtra, 0);
    clear[0] = uint8_t(length);
    PutU32le(clear.data() + 1, uint32_t(a.appId));
    std::memcpy(clear.data() + 5, a.name.data(), length);
    // The length byte goes out in clear so the reader knows the record size before deciphering.
    out.push_back(uint8_t(length));
    if (!AppendRun(aes, clear.data(), clear.size(), false, out)) return kFileInvalid;
  }
  return kFileOk;
}

int AuthFile_Decode(const uint8_t* data, size_t n, const AesBlock& aes, Database& out) {
  Reader in(data, n, aes);
  SecretBytes clear;
  if (!in.Run(kHeaderBytes, false, clear) || std::memcmp(clear.data(), kMagic, sizeof kMagic) != 0) {
    return kFileInvalid;
  }
  const uint32_t count = GetU32le(clear.data() + 3);
  const uint32_t sortMode = GetU32le(clear.data() + 7);
  if (sortMode > uint32_t(kSortByQualityKey)) return kFileInvalid;
  // Each user takes at least its table entry and a chunk's CRC.
  if (count > in.Left() / (kEntryBytes + kCrcBytes)) return kFileInvalid;
  out.sortMode = int(sortMode);
  out.lowerThreshold = clear[11];
  out.higherThreshold = clear[12];

  // count is already bounded by the bytes left, so a header claiming far more users is refused
  // before this allocation.
  if (!in.Run(size_t(count) * kEntryBytes, true, clear)) return kFileInvalid;
  std::vector<int> entryOfSlot(count, -1);
  out.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const UserEntry e = Entry_Decode(clear.data() + i * kEntryBytes);
    if (e.slot >= count || entryOfSlot[e.slot] >= 0 || out.ChunkBytes(e) > kMaxChunkBytes) return kFileInvalid;
    entryOfSlot[e.slot] = int(i);
    out.entries[i] = e;
  }

  out.slots.resize(count);
  for (size_t slot = 0; slot < count; ++slot) {
    const UserEntry& e = out.entries[size_t(entryOfSlot[slot])];
    // Chunks come in slot order; the entry owning the slot gives the lengths that cut the clear
    // chunk into pruned, full and secret.
    if (!in.Run(out.ChunkBytes(e), true, clear)) return kFileInvalid;
    UserSlot& s = out.slots[slot];
    const uint8_t* p = clear.data();
    s.pruned.assign(p, p + e.prunedLength);
    p += e.prunedLength;
    s.full.assign(p, p + e.fullLength);
    p += e.fullLength;
    s.secret.assign(p, p + e.secretLength);
  }
  out.capacity = count;

  uint8_t length = 0;
  // Running out of bytes here ends the trailer normally, so a file cut between records still
  // decodes.
  while (in.Byte(length)) {
    // Only the length byte is skipped; the next byte is read as a new length.
    if (length >= kNameLimit) continue;
    // The record must repeat the length, end in a zero and hold no zero inside the name.
    if (!in.Run(length + kNameRecordExtra, false, clear) || clear[0] != length || clear[5 + length] != 0 ||
        std::memchr(clear.data() + 5, 0, length) != nullptr) {
      return kFileInvalid;
    }
    const int32_t appId = int32_t(GetU32le(clear.data() + 1));
    // The first name read for an application wins, and names already in out take part, since names
    // are appended.
    if (out.NameOf(appId)) continue;
    out.names.push_back({appId, std::string(reinterpret_cast<const char*>(clear.data() + 5), length)});
  }
  out.dirty = false;
  return kFileOk;
}

}  // namespace tg::authenticator
