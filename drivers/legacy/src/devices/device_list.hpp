// The legacy driver's list of the scanners it can reach: up to 20 entries,
// one per row of the link's table of attached scanners, with device ids
// 900 + slot. Each entry is probed once (opened, identified, its serial
// verified, linked to the stored record of the same physical scanner) and
// described by a VantyDeviceRecord.
//
// The link table can hold more rows than the list: every loop over the list
// stops at min(count, 20), and slots of 20 or more are no scanner (118).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/device_config.hpp"
#include "records/record_store.hpp"
#include "vanty.h"

namespace tg::legacy {

inline constexpr int kDeviceListSize = 20;
inline constexpr int kFamilyCounters = 17;

// The model name of a family with the suffix "+" and the character 48 + n
// for n > 0 (n: entries of the same family before this one).
std::string ModelName(int family, int n);

// The model line a family's name is matched by ("Veyra-B" for "Veyra-BW").
const char* ModelLine(int family);

// Families whose configuration comes from the list, never from a record.
bool Family_IsRecordless(int family);

struct DeviceListEntry {
  int32_t deviceId = 0;
  int32_t slot = 0;
  uint16_t driverNumber = kDriverListSlot;
  uint16_t width = 0, height = 0, resolution = 0;
  int16_t status = VANTY_ERR_NOT_NEGOTIATED;  // until probed
  std::array<uint8_t, 16> serial{};
  char modelName[16] = {};
  uint16_t signature = 0;
  int32_t linkedId = -1;
  uint8_t family = 0;
  uint8_t variant = 0;
  uint8_t serialKnown = 0;
};

// What the list needs of the link and the scanner. The driver implements it
// over the link, the identity read and the serial check; tests fake it.
class ListScanners {
 public:
  virtual ~ListScanners() = default;
  // The link table: scanners found and whether it changed since last time.
  virtual int Enumerate(int* count, int* changed) = 0;
  // The signature of a table row: 0, or 118 for an unused row.
  virtual int RowSignature(int slot, uint16_t* signature) = 0;
  // Opens the row and reads the identity into config (variant, family) and
  // the sensor size; on failure the channel is closed.
  virtual int OpenAndIdentify(int slot, DeviceConfig& config, int* sensorWidth, int* sensorHeight) = 0;
  // The serial check on the open channel with config's keys: 0, 40 or a failure.
  virtual int CheckSerial(const DeviceConfig& config, uint8_t serial[16]) = 0;
  virtual bool ChannelOpen() = 0;
  virtual void CloseChannel() = 0;
};

class DeviceList {
 public:
  DeviceList(ListScanners& scanners, RecordStore& records) : scanners_(scanners), records_(records) {}

  // The number of table rows; the list is built by the first call that
  // finds scanners or a changed table.
  int EnumerateAll(int* count);
  int GetFirstDevice(VantyDeviceRecord* record);
  int GetNextDevice(VantyDeviceRecord* record);

  void Reset();
  int ProbeAll();
  int Fill(int slot, VantyDeviceRecord* record);
  int Probe(int slot);
  int Link(int slot, ConfigIdentity& identity);
  int AssignId(int slot, const ConfigIdentity& identity);
  int SlotForPort(int code, int driver, int* slot) const;

  bool IsRecordless(int slot) const;
  // 0 and the identity of a probed entry; -1 for no such entry.
  int Identity(int slot, ConfigIdentity* identity) const;
  int Serial(int slot, uint8_t out[16]) const;
  bool HasId(int slot) const;
  int LinkedId(int slot) const;
  void Unlink(int slot);
  int Count() const { return count_; }
  // Entries the loops visit: min(count, 20).
  int Listed() const { return count_ < kDeviceListSize ? (count_ > 0 ? count_ : 0) : kDeviceListSize; }
  const DeviceListEntry& Entry(int slot) const { return entries_[slot]; }

  // Cleared when an entry is linked to a record (the session's flag that the
  // selected record equals the default record).
  bool* matchesDefault = nullptr;

 private:
  void VerifyAndLink(int slot, DeviceConfig& scratch);
  void Describe(int slot, const ConfigIdentity& identity, int sensorWidth, int sensorHeight);
  int LoadRecordOf(int id, DeviceConfig& record);
  int MatchRecord(int id, ConfigIdentity& identity);

  ListScanners& scanners_;
  RecordStore& records_;
  DeviceListEntry entries_[kDeviceListSize];
  int count_ = 0;
  int familyCounters_[kFamilyCounters] = {};
};

}  // namespace tg::legacy
