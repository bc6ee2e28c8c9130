#include "tg/authenticator/database.hpp"

namespace tg::authenticator {
namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void Entry_Encode(const UserEntry& e, uint8_t* out) {
  Put32(out, uint32_t(e.userId));
  Put32(out + 4, uint32_t(e.appId));
  out[8] = e.grabValue;
  out[9] = e.qualityKey;
  out[10] = e.ridgeKey;
  out[11] = 0;
  Put32(out + 12, e.slot);
  Put16(out + 16, e.fullLength);
  Put16(out + 18, e.prunedLength);
  Put16(out + 20, e.secretLength);
  out[22] = e.learning;
  out[23] = 0;
}

UserEntry Entry_Decode(const uint8_t* in) {
  UserEntry e;
  e.userId = int32_t(Get32(in));
  e.appId = int32_t(Get32(in + 4));
  e.grabValue = in[8];
  e.qualityKey = in[9];
  e.ridgeKey = in[10];
  e.slot = Get32(in + 12);
  e.fullLength = Get16(in + 16);
  e.prunedLength = Get16(in + 18);
  e.secretLength = Get16(in + 20);
  e.learning = in[22];
  return e;
}

int Database::find(int32_t userId, int32_t appId) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].userId == userId && entries[i].appId == appId) return int(i);
  }
  return -1;
}

const std::string* Database::nameOf(int32_t appId) const {
  for (const AppName& a : names) {
    if (a.appId == appId) return &a.name;
  }
  return nullptr;
}

void Database::removeEntry(size_t i) {
  const uint32_t slot = entries[i].slot;
  Secret_Wipe(slots[slot].secret);
  slots.erase(slots.begin() + slot);
  entries.erase(entries.begin() + ptrdiff_t(i));
  for (UserEntry& e : entries) {
    if (e.slot > slot) --e.slot;
  }
}

void Database::makeRoom() {
  const size_t n = entries.size();
  if (n < capacity) return;
  const size_t step = capacity == 0 ? 10 : n < 100 ? 10 : n < 1000 ? 100 : 1000;
  capacity += step;
  entries.reserve(capacity);
  slots.reserve(capacity);
}

int Threshold_Acceptance(ThresholdMode mode, uint8_t lower, uint8_t higher) {
  switch (mode) {
    case ThresholdMode::kLower:
      return lower ? lower : kDefaultThreshold;
    case ThresholdMode::kHigher:
      return higher ? higher : kDefaultThreshold;
    case ThresholdMode::kDefault:
      break;
  }
  return kDefaultThreshold;
}

}  // namespace tg::authenticator
