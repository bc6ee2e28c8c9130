/*
 * Keeps the table of attached scanners and what the driver knows of each: device id, model name,
 * output size, serial and the stored record it is linked to. EnumerateAll asks the scanner source
 * for the count and probes each slot; Probe opens a channel, identifies the scanner, checks its
 * serial on the plain link, links it to a record through LoadRecordOf and MatchRecord, and writes
 * the entry before closing the channel. Fill copies an entry into a caller's record and probes
 * again when the slot is new, its signature changed or its status is bad. GetFirstDevice and
 * GetNextDevice walk the slots, and SlotForPort maps a port code to a slot by model-name prefix.
 * entries_, count_ and familyCounters_ are shared state that probing updates in slot order.
 */
#include "devices/device_list.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tg/legacy/optics_tables.hpp"

namespace tg::legacy {
namespace {

struct Model {
  const char* name;
  const char* line;
};

// Families not listed, kFamilyVeyraB among them, are named Veyra-B.
Model ModelOf(int family) {
  switch (family) {
    case kFamilyVeyraBW:
      return {"Veyra-BW", "Veyra-B"};
    case kFamilyVeyraD:
      return {"Veyra-D", "Veyra-D"};
    case kFamilyOstrin:
    case kFamilyOstrin1000:
      return {"Ostrin", "Ostrin"};
    case kFamilyVeyraA:
      return {"Veyra-A", "Veyra-A"};
    case kFamilyVeyraC:
      return {"Veyra-C", "Veyra-C"};
    case kFamilyVeyraE:
      return {"Veyra-E", "Veyra-E"};
    case kFamilyOstrinPro:
      return {"Ostrin-PRO", "Ostrin"};
    case kFamilyVeyraCPiv:
      return {"Veyra-C-PIV", "Veyra-C"};
    default:
      return {"Veyra-B", "Veyra-B"};
  }
}

// Compares only the prefix's length, so the line Veyra-C also matches Veyra-C-PIV and Veyra-C+1.
bool StartsWith(const char* text, const std::string& prefix) {
  return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

constexpr int kNotProbed = VANTY_ERR_NOT_NEGOTIATED;  // also: a stored record of another scanner
constexpr int kIdentityInvalid = VANTY_ERR_NO_DEVICE_KEY;
constexpr int kNoSlot = -1;   // no entry for a port code
constexpr int kNoEntry = -1;  // no probed or usable entry in a slot
// Linking looks at ids from kDeviceIdBase to base+10, eleven ids, while AssignId hands out only
// base to base+9, ten ids.
constexpr int kLinkSearchEnd = kDeviceIdBase + 10;
constexpr int kAssignEnd = kDeviceIdBase + 9;

}  // namespace

// 48 is the character '0', so n 2 gives a name such as Veyra-D+2; only n from 1 to 9 gives a
// digit.
std::string ModelName(int family, int n) {
  std::string name = ModelOf(family).name;
  if (n > 0) {
    name += '+';
    name += char(48 + n);
  }
  return name;
}

const char* ModelLine(int family) { return ModelOf(family).line; }

bool Family_IsRecordless(int family) {
  return family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyVeyraA ||
         family == kFamilyOstrinPro;
}

void DeviceList::Reset() {
  for (int i = 0; i < kDeviceListSize; ++i) {
    // kNotProbed makes ProbeAll and Fill probe each entry again.
    entries_[i].status = kNotProbed;
    entries_[i].signature = 0;
    entries_[i].linkedId = -1;
  }
}

int DeviceList::EnumerateAll(int* count) {
  // A count already known is returned without asking the scanner source again.
  if (count_ > 0) {
    *count = count_;
    return 0;
  }
  int found = 0, changed = 0;
  if (int s = scanners_.Enumerate(&found, &changed)) return s;
  // With no scanner found and nothing changed, the old entries and count_ stay.
  if (found > 0 || changed) {
    Reset();
    count_ = found;
    ProbeAll();
  }
  *count = found;
  return 0;
}

int DeviceList::ProbeAll() {
  bool allUsable = true;
  // Skips probing when every listed entry already has status 0.
  for (int i = 0; i < Listed(); ++i) allUsable = allUsable && entries_[i].status == 0;
  if (allUsable) return 0;
  bool anyFailed = false;
  for (int i = 0; i < Listed(); ++i) {
    VantyDeviceRecord record{};
    // Fill can return 0 while the probe left a bad status in the entry, so the check below reads
    // the status rather than Fill's result.
    if (int s = Fill(i, &record)) entries_[i].status = int16_t(s);
    anyFailed = anyFailed || entries_[i].status != 0;
  }
  return anyFailed ? kNotProbed : 0;
}

int DeviceList::Fill(int slot, VantyDeviceRecord* record) {
  if (slot < 0 || slot >= kDeviceListSize) return VANTY_ERR_NO_SCANNER;
  uint16_t signature = 0;
  if (scanners_.RowSignature(slot, &signature) != 0) return VANTY_ERR_NO_SCANNER;
  DeviceListEntry& e = entries_[slot];
  // Probes again when the slot is past the known count, the scanner source's signature changed, or
  // the last probe left a bad status.
  if (slot >= count_ || signature != e.signature || e.status != 0) {
    std::memset(familyCounters_, 0, sizeof familyCounters_);
    // Counts the families of the earlier slots, so Describe numbers this entry after them: with
    // slots 0 and 1 both Veyra-D, slot 1 is named Veyra-D+1.
    for (int i = 0; i < slot; ++i) {
      if (entries_[i].family < kFamilyCounters) ++familyCounters_[entries_[i].family];
    }
    // If the probe fails, the caller's record keeps this id; on success it is overwritten below.
    record->deviceId = kDeviceIdBase + slot;
    if (int s = Probe(slot)) return s;
    e.signature = signature;
    if (slot >= count_) count_ = slot + 1;
  }
  record->deviceId = e.deviceId;
  record->slot = e.slot;
  record->driverNumber = e.driverNumber;
  record->width = e.width;
  record->height = e.height;
  record->resolution = e.resolution;
  record->status = e.status;
  std::memcpy(record->serial, e.serial.data(), 16);
  std::memcpy(record->modelName, e.modelName, sizeof record->modelName);
  record->signature = e.signature;
  record->linkedId = e.linkedId;
  record->family = e.family;
  return 0;
}

int DeviceList::Probe(int slot) {
  // The scratch config describes an unkeyed link: plain cipher, no secret, stored-key derivation,
  // so the first serial check is made without any stored key.
  DeviceConfig scratch;
  int sensorWidth = 0, sensorHeight = 0;
  if (int s = scanners_.OpenAndIdentify(slot, scratch, &sensorWidth, &sensorHeight)) {
    // The channel is closed on failure as well as after a good probe.
    scanners_.CloseChannel();
    return s;
  }
  scratch.identity.identityValid = 1;
  scratch.identity.serialKnown = 0;
  scratch.portCode = slot;
  scratch.driverNumber = kDriverListSlot;
  scratch.secretSet = 0;
  scratch.negotiated = 1;
  scratch.protection = kProtectionNone;
  scratch.cipherMode = kCipherPlain;
  scratch.keyDerivation = kDeriveStoredKey;
  // VerifyAndLink must run while the channel is open, because Link refuses a closed channel.
  VerifyAndLink(slot, scratch);
  Describe(slot, scratch.identity, sensorWidth, sensorHeight);
  scanners_.CloseChannel();
  return 0;
}

// The entry's serial checked on the plain link and the entry linked to the
// stored record of its scanner (record-less families with a good serial
// need none); linking decides the serial and the status.
void DeviceList::VerifyAndLink(int slot, DeviceConfig& scratch) {
  DeviceListEntry& e = entries_[slot];
  const int first = scanners_.CheckSerial(scratch, e.serial.data());
  // A serial the scanner gives with data verified like one without.
  const bool verified = first == 0 || first == kStatusAcceptedWithData;
  e.status = int16_t(verified ? 0 : first);
  e.serialKnown = verified;
  if (verified) {
    scratch.identity.serialKnown = 1;
    scratch.identity.serial = e.serial;
  }
  e.linkedId = -1;
  // Record-less families with a verified serial leave linkedId at -1.
  if (verified && Family_IsRecordless(scratch.identity.family)) return;
  ConfigIdentity identity = scratch.identity;
  // Link works on a copy, so scratch.identity stays as probed, and MatchRecord may fill the copy's
  // serial from a stored record.
  if (Link(slot, identity) != 0) {
    // With no record linked, the serial is checked again without a secret, and a reply with data
    // again counts as success.
    scratch.secretSet = 0;
    const int again = scanners_.CheckSerial(scratch, e.serial.data());
    e.status = int16_t(again == kStatusAcceptedWithData ? 0 : again);
    e.serialKnown = e.status == 0;
  } else if (!verified && identity.serialKnown) {
    e.serial = identity.serial;
    e.serialKnown = 1;
    e.status = 0;
  }
}

// The entry's device id, model name (with the count of entries of its
// family before it), output size and resolution, family and variant.
void DeviceList::Describe(int slot, const ConfigIdentity& identity, int sensorWidth, int sensorHeight) {
  DeviceListEntry& e = entries_[slot];
  const int family = identity.family;
  e.deviceId = kDeviceIdBase + slot;
  e.slot = slot;
  e.driverNumber = kDriverListSlot;
  // Families outside the counter range get no +n suffix.
  const int n = family >= 0 && family < kFamilyCounters ? familyCounters_[family] : 0;
  const std::string name = ModelName(family, n);
  std::memset(e.modelName, 0, sizeof e.modelName);
  // Copies at most one byte less than the field, so the name always ends in a NUL.
  std::memcpy(e.modelName, name.data(), std::min(name.size(), sizeof e.modelName - 1));
  ResolutionRow row;
  // A special size for the sensor takes precedence, then the family's first resolution row; with
  // neither, all three are 0.
  if (Resolution_SpecialSize(family, sensorWidth, sensorHeight, &row) == 1 || Resolution_FirstRow(family, &row) == 0) {
    e.width = uint16_t(row.width);
    e.height = uint16_t(row.height);
    e.resolution = uint16_t(row.ppi);
  } else {
    e.width = e.height = e.resolution = 0;
  }
  e.family = uint8_t(family);
  e.variant = uint8_t(identity.variant);
}

int DeviceList::LoadRecordOf(int id, DeviceConfig& record) {
  const std::string current = records_.Name();
  // Records are always looked up under kDriverPorts100; the previous name is restored on success
  // and on failure.
  records_.SetName(Config_Name(id, kDriverPorts100, 0, -1));
  int s = records_.Load();
  if (s == 0) s = records_.Decode(record);
  records_.SetName(current);
  return s;
}

int DeviceList::MatchRecord(int id, ConfigIdentity& identity) {
  DeviceConfig record;
  if (int s = LoadRecordOf(id, record)) return s;
  const ConfigIdentity& stored = record.identity;
  // A different family or variant, or an invalid identity on either side, never matches.
  if (!stored.identityValid || !identity.identityValid || stored.variant != identity.variant ||
      stored.family != identity.family) {
    return kIdentityInvalid;
  }
  // Without a verified serial, the record's secret is used to ask the scanner for it; a record
  // without a secret cannot match.
  if (!identity.serialKnown) {
    if (!record.secretSet) return kNotProbed;
    uint8_t serial[16];
    const int s = scanners_.CheckSerial(record, serial);
    if (s != 0 && s != kStatusAcceptedWithData) {
      identity.serialKnown = 0;
      return s;
    }
    identity.serialKnown = 1;
    std::memcpy(identity.serial.data(), serial, 16);
    // A stored record with no serial matches once its secret has worked.
    if (!stored.serialKnown) return 0;
  } else if (!stored.serialKnown) {
    return kNotProbed;
  }
  // Both serials known: only equal serials match.
  return stored.serial == identity.serial ? 0 : kNotProbed;
}

int DeviceList::Link(int slot, ConfigIdentity& identity) {
  if (!scanners_.ChannelOpen() || slot < 0 || slot >= kDeviceListSize) return VANTY_ERR_NOT_LINKED;
  DeviceListEntry& e = entries_[slot];
  // An entry already linked stays linked without another search.
  if (e.linkedId >= 0) return 0;
  int last = kRecordMissing;
  const int own = kDeviceIdBase + slot;
  // The slot's own id is tried first (step -1), then base to base+10 with the own id skipped. The
  // first missing record ends the search, and the last result is returned.
  for (int step = -1; step <= kLinkSearchEnd - kDeviceIdBase; ++step) {
    const int id = step < 0 ? own : kDeviceIdBase + step;
    if (step >= 0 && id == own) continue;
    last = MatchRecord(id, identity);
    if (last == 0) {
      e.linkedId = id;
      if (matchesDefault) *matchesDefault = false;
      return 0;
    }
    if (last == kRecordMissing) break;
  }
  e.linkedId = -1;
  return last;
}

int DeviceList::AssignId(int slot, const ConfigIdentity& identity) {
  constexpr int kIds = kAssignEnd - kDeviceIdBase + 1;
  bool used[kIds] = {};
  // Ids already linked by any listed entry are never handed out again.
  for (int i = 0; i < Listed(); ++i) {
    const int id = entries_[i].linkedId;
    if (id >= kDeviceIdBase && id <= kAssignEnd) used[id - kDeviceIdBase] = true;
  }
  struct Candidate {
    bool record = false, sameModel = false, serial = false, key = false;
  };
  Candidate candidates[kIds];
  for (int k = 0; k < kIds; ++k) {
    if (used[k]) continue;
    DeviceConfig record;
    if (LoadRecordOf(kDeviceIdBase + k, record) != 0) continue;
    const ConfigIdentity& stored = record.identity;
    // A record with no valid identity, or one with this scanner's serial, is taken at once.
    const bool sameScanner =
        !stored.identityValid || (stored.serialKnown && identity.serialKnown && stored.serial == identity.serial);
    if (sameScanner) {
      entries_[slot].linkedId = kDeviceIdBase + k;
      return 0;
    }
    candidates[k] = {true, stored.variant == identity.variant && stored.family == identity.family,
                     stored.serialKnown != 0, record.secretSet != 0};
  }
  using Rule = bool (*)(const Candidate&);
  // Rules in order of preference: same model without serial or key, then any record without serial
  // or key, then any record without a serial, then an id with no serial at all (one without a
  // record counts here), then any unused id. kRecordMissing comes only when all ten ids are used.
  const Rule rules[] = {
      [](const Candidate& c) { return c.record && c.sameModel && !c.serial && !c.key; },
      [](const Candidate& c) { return c.record && !c.serial && !c.key; },
      [](const Candidate& c) { return c.record && !c.serial; },
      [](const Candidate& c) { return !c.serial; },
      [](const Candidate&) { return true; },
  };
  for (Rule rule : rules) {
    for (int k = 0; k < kIds; ++k) {
      if (!used[k] && rule(candidates[k])) {
        entries_[slot].linkedId = kDeviceIdBase + k;
        return 0;
      }
    }
  }
  return kRecordMissing;
}

int DeviceList::SlotForPort(int code, int driver, int* slot) const {
  // For kDriverListSlot the code is the slot itself, with no range check.
  if (driver == kDriverListSlot) {
    *slot = code;
    return 0;
  }
  int n = 0;
  const int* families = nullptr;
  int familyCount = 0;
  static constexpr int kLine100[] = {kFamilyVeyraB, kFamilyVeyraBW, kFamilyVeyraA, kFamilyVeyraC, kFamilyVeyraCPiv};
  static constexpr int kLine200[] = {kFamilyVeyraD, kFamilyVeyraE};
  static constexpr int kLine300[] = {kFamilyOstrin, kFamilyOstrin1000, kFamilyOstrinPro};
  if (driver == kDriverPorts100) {
    // kPortFirst means the first entry of the line (n 0). Other codes must be above kPorts100, so
    // n starts at 1.
    if (code != kPortFirst && code <= kPorts100) return kNoSlot;
    n = code == kPortFirst ? 0 : code - kPorts100;
    families = kLine100;
    familyCount = std::size(kLine100);
  } else if (driver == kDriverPorts200) {
    if (code < kPorts200) return kNoSlot;
    n = code - kPorts200;
    families = kLine200;
    familyCount = std::size(kLine200);
  } else if (driver == kDriverPorts300) {
    // The 300 line always uses n 0, whatever the code.
    families = kLine300;
    familyCount = std::size(kLine300);
  } else {
    return kNoSlot;
  }
  if (n < 0) return kNoSlot;
  for (int f = 0; f < familyCount; ++f) {
    // n 0 matches any entry of the line by its name prefix, and n above 0 matches the exact
    // numbered model. Families are tried in table order, and the lowest matching slot wins.
    const std::string prefix = n == 0 ? std::string(ModelLine(families[f])) : ModelName(families[f], n);
    for (int i = 0; i < Listed(); ++i) {
      if (StartsWith(entries_[i].modelName, prefix)) {
        *slot = i;
        return 0;
      }
    }
  }
  return kNoSlot;
}

int DeviceList::GetFirstDevice(VantyDeviceRecord* record) {
  if (!record) return VANTY_ERR_ARGUMENT;
  // Enumerates only when no count is known yet.
  if (count_ <= 0) {
    int count = 0;
    if (int s = EnumerateAll(&count)) return s;
  }
  if (count_ <= 0) return VANTY_ERR_NO_SCANNER;
  if (int s = Fill(0, record)) return s;
  // A filled entry with a bad status returns that status, with the record still filled.
  return record->status;
}

int DeviceList::GetNextDevice(VantyDeviceRecord* record) {
  if (!record) return VANTY_ERR_ARGUMENT;
  int last = VANTY_ERR_NO_SCANNER;
  // An id below the list's comes before slot 0; the id's arithmetic stays in range.
  const int after = record->deviceId < kDeviceIdBase ? -1 : std::min(record->deviceId - kDeviceIdBase, kDeviceListSize);
  for (int i = after; i + 1 < Listed(); ++i) {
    VantyDeviceRecord next{};
    last = Fill(i + 1, &next);
    // An entry that fills but has a bad status is skipped, and its status becomes the result if no
    // later slot is good.
    if (last == 0) last = next.status;
    if (last == 0) {
      *record = next;
      return 0;
    }
  }
  // VANTY_ERR_NO_SCANNER when no slot follows, otherwise the last failure seen.
  return last;
}

bool DeviceList::IsRecordless(int slot) const {
  return slot >= 0 && slot < Listed() && Family_IsRecordless(entries_[slot].family);
}

int DeviceList::Identity(int slot, ConfigIdentity* identity) const {
  // Only entries never probed have no identity; an entry whose serial check failed still reports
  // one, with serialKnown clear.
  if (slot < 0 || slot >= Listed() || entries_[slot].status == kNotProbed) return kNoEntry;
  const DeviceListEntry& e = entries_[slot];
  identity->identityValid = 1;
  identity->variant = e.variant;
  identity->family = e.family;
  identity->serialKnown = e.serialKnown;
  identity->serial = e.serial;
  return 0;
}

int DeviceList::Serial(int slot, uint8_t out[16]) const {
  // A serial is given only for entries with status 0.
  if (slot < 0 || slot >= Listed() || entries_[slot].status != 0) return kNoEntry;
  std::memcpy(out, entries_[slot].serial.data(), 16);
  return 0;
}

// Bounded by the table size, not the listed count, so a slot past the count can still report a
// stale link.
bool DeviceList::HasId(int slot) const { return slot >= 0 && slot < kDeviceListSize && entries_[slot].linkedId >= 0; }

int DeviceList::LinkedId(int slot) const { return slot >= 0 && slot < kDeviceListSize ? entries_[slot].linkedId : -1; }

void DeviceList::Unlink(int slot) {
  if (slot >= 0 && slot < kDeviceListSize) entries_[slot].linkedId = -1;
}

}  // namespace tg::legacy
