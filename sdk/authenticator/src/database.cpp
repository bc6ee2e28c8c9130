/*
 * Packs a user's table entry into a fixed little-endian record and keeps the in-memory database
 * consistent. Entries point into slots by index, removal keeps slot numbers dense, and capacity
 * grows in steps. Also picks the acceptance threshold from the stored lower and higher values.
 */
#include "tg/authenticator/database.hpp"

#include "tg/common/byte_reader.hpp"

namespace tg::authenticator {

// Writes 24 bytes; bytes 11 and 23 are zero padding that decoding ignores.
void Entry_Encode(const UserEntry& e, uint8_t* out) {
  PutU32le(out, uint32_t(e.userId));
  PutU32le(out + 4, uint32_t(e.appId));
  out[8] = e.grabValue;
  out[9] = e.qualityKey;
  out[10] = e.ridgeKey;
  out[11] = 0;
  PutU32le(out + 12, e.slot);
  PutU16le(out + 16, e.fullLength);
  PutU16le(out + 18, e.prunedLength);
  PutU16le(out + 20, e.secretLength);
  out[22] = e.learning;
  out[23] = 0;
}

UserEntry Entry_Decode(const uint8_t* in) {
  UserEntry e;
  e.userId = int32_t(GetU32le(in));
  e.appId = int32_t(GetU32le(in + 4));
  e.grabValue = in[8];
  e.qualityKey = in[9];
  e.ridgeKey = in[10];
  e.slot = GetU32le(in + 12);
  e.fullLength = GetU16le(in + 16);
  e.prunedLength = GetU16le(in + 18);
  e.secretLength = GetU16le(in + 20);
  e.learning = in[22];
  return e;
}

int Database::Find(int32_t userId, int32_t appId) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].userId == userId && entries[i].appId == appId) return int(i);
  }
  return -1;
}

const std::string* Database::NameOf(int32_t appId) const {
  for (const AppName& a : names) {
    if (a.appId == appId) return &a.name;
  }
  return nullptr;
}

// Erasing slot s shifts every later slot down one, so entries above s are renumbered to keep slots
// 0..count-1 in step; the secret is wiped before its bytes go.
void Database::RemoveEntry(size_t i) {
  const uint32_t slot = entries[i].slot;
  Secret_Wipe(slots[slot].secret);
  slots.erase(slots.begin() + slot);
  entries.erase(entries.begin() + ptrdiff_t(i));
  for (UserEntry& e : entries) {
    if (e.slot > slot) --e.slot;
  }
}

void Database::MakeRoom() {
  const size_t n = entries.size();
  if (n < capacity) return;
  // The step is 10 below 100 entries, 100 below 1000, then 1000: 150 entries at capacity 150 give
  // capacity 250.
  const size_t step = capacity == 0 ? 10 : n < 100 ? 10 : n < 1000 ? 100 : 1000;
  capacity += step;
  entries.reserve(capacity);
  slots.reserve(capacity);
}

int Threshold_Acceptance(ThresholdMode mode, uint8_t lower, uint8_t higher) {
  switch (mode) {
    case ThresholdMode::kLower:
      // A stored zero means unset and falls back to the default.
      return lower ? lower : kDefaultThreshold;
    case ThresholdMode::kHigher:
      return higher ? higher : kDefaultThreshold;
    case ThresholdMode::kDefault:
      break;
  }
  return kDefaultThreshold;
}

}  // namespace tg::authenticator
