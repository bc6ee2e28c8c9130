// The legacy fallbacks of the current path: binding, the caller's selection,
// and the open, enumeration and device-record sequences in legacy mode.
#include "tg/usb/vanty_legacy.hpp"

#include "interface/vanty_internal.hpp"
#include "tg/usb/logger.hpp"

namespace tg::usb {
namespace {

constexpr int kLegacyMissing = -1;
// The driver number handed on with a selected scanner.
constexpr int kLegacyDriverNumber = 5;
// Device ids of the legacy driver's device list: 900 + slot. Codes from
// 1000 up are the legacy driver's configuration ids.
constexpr int kFirstListedId = 900;
constexpr int kFirstConfigurationId = 1000;

// Before the legacy driver is used: the caller's selection restarts its
// session on that scanner. The legacy VANTY_Init's status.
int ApplySelection(LegacyBinding& legacy) {
  if (legacy.selectedId < 0) return 0;
  const LegacyApi& api = legacy.api;
  const int id = legacy.selectedId;
  api.VANTY_End();
  if (legacy.driverNumber != 0)
    api.VANTY_SetBlobEx(id, kLegacyDriverNumber);
  else if (id >= kFirstListedId && id < kFirstConfigurationId)
    // The device id of a legacy device record selects its slot.
    api.VANTY_SetBlobEx(id - kFirstListedId, kLegacyDriverNumber);
  else
    api.VANTY_SetBlob(id);
  return api.VANTY_Init();
}

int BindAndSelect(LegacyBinding& legacy) {
  if (const int r = LoadLegacyDriver(legacy); r != 0) return r;
  return ApplySelection(legacy);
}

// The version fields of a record the legacy driver described, over a
// channel opened for the query unless the open legacy channel is used.
int Describe(VantyState& s, bool openHere, bool openFailureInRecord, VantyDeviceRecord* record) {
  if (openHere) {
    if (const int r = Channel_Open(s); r != kVantyOk) {
      if (openFailureInRecord) record->status = static_cast<int16_t>(r);
      return r;
    }
  }
  const int r = FillDeviceVersionFields(s, record->family, *record);
  if (openHere) Channel_Close(s);
  return r;
}

}  // namespace

int Legacy_CountedScanners(const UsbScannerCounts& counts) { return counts.previousScanners + counts.olderScanners; }

int LoadLegacyDriver(LegacyBinding& legacy) {
  if (legacy.bound) return 0;
  const std::string path = LegacyFile_Choose(Legacy_Folders());
  if (path.empty()) {
    ZELK_LOG(kWarning, "No legacy scanner driver installed");
    return kLegacyMissing;
  }
  if (LegacyApi_Load(path, legacy.api) != 0) return kLegacyMissing;
  if (const int r = legacy.api.VANTY_Init(); r != 0) return r;
  legacy.bound = true;
  int dpi = 0;
  return legacy.api.VANTY_GetOutputDPI(&dpi);
}

int Legacy_Open(VantyState& s) {
  LegacyBinding& legacy = s.legacy;
  legacy.mode = false;
  if (BindAndSelect(legacy) != 0 || legacy.api.VANTY_OpenChannel() != 0) return kVantyNoScanner;
  legacy.mode = true;
  if (legacy.deviceCount == 0) {
    UsbScannerCounts counts;
    CountScannersOnUsb(&counts);
    legacy.deviceCount = Legacy_CountedScanners(counts);
  }
  return kVantyOk;
}

int Legacy_Enumerate(VantyState& s, const UsbScannerCounts& counts, int* count) {
  LegacyBinding& legacy = s.legacy;
  *count = 0;
  if (Legacy_CountedScanners(counts) == 0) return kVantyOk;
  legacy.deviceCount = 0;
  // A legacy driver that cannot be bound or started counts no scanner.
  if (BindAndSelect(legacy) != 0) return kVantyOk;
  const int r = legacy.api.VANTY_EnumerateAll(count);
  legacy.deviceCount = *count;
  return r;
}

int Legacy_FirstDevice(VantyState& s, const UsbScannerCounts& counts, VantyDeviceRecord* record) {
  LegacyBinding& legacy = s.legacy;
  if (legacy.deviceCount == 0) {
    if (Legacy_CountedScanners(counts) == 0) return kVantyNoScanner;
    legacy.deviceCount = Legacy_CountedScanners(counts);
    if (LoadLegacyDriver(legacy) != 0) return kLegacyMissing;
    if (const int r = ApplySelection(legacy); r != 0) return r;
  }
  if (legacy.deviceCount <= 0) return kVantyNoScanner;
  if (LoadLegacyDriver(legacy) != 0) return kLegacyMissing;
  // The open legacy channel describes itself; any other query selects the
  // first scanner afresh over a channel of its own.
  const bool openHere = !(legacy.mode && legacy.selectedId == -1);
  if (openHere) legacy.selectedId = -1;
  if (const int r = legacy.api.VANTY_GetFirstDevice(record); r != 0) {
    record->status = static_cast<int16_t>(r);
    return r;
  }
  return Describe(s, openHere, true, record);
}

int Legacy_NextDevice(VantyState& s, VantyDeviceRecord* record) {
  LegacyBinding& legacy = s.legacy;
  legacy.selectedId = -1;
  if (LoadLegacyDriver(legacy) != 0) return kLegacyMissing;
  if (const int r = legacy.api.VANTY_GetNextDevice(record); r != 0) return r;
  return Describe(s, true, false, record);
}

int Legacy_CloseChannel(LegacyBinding& legacy) {
  legacy.mode = false;
  return legacy.api.VANTY_CloseStandbyChannel ? legacy.api.VANTY_CloseStandbyChannel() : kVantyOk;
}

int Legacy_End(LegacyBinding& legacy) {
  // A legacy channel that does not close keeps the legacy session: a later
  // VANTY_End ends it.
  if (legacy.mode) {
    if (const int r = Legacy_CloseChannel(legacy); r != kVantyOk) return r;
  }
  if (legacy.bound) {
    legacy.bound = false;
    legacy.api.VANTY_End();
  }
  return kVantyOk;
}

}  // namespace tg::usb
