// The scanners on the machine: VANTY_EnumerateAll, VANTY_GetFirstDevice and
// VANTY_GetNextDevice. The USB tree count decides whether a current scanner
// is tried or the legacy driver is asked.
#include <cstring>

#include "interface/vanty_internal.hpp"
#include "tg/usb/status.hpp"
#include "tg/usb/vanty_legacy.hpp"
#include "tg/usb/vanty_records.hpp"

namespace tg::usb {
namespace {

void CloseForEnumeration(VantyState& s) {
  if (s.legacy.mode) Legacy_CloseChannel(s.legacy);
  if (s.channel) Channel_CloseLink(s);
}

// A scanner that is there but could not be counted or opened for lack of
// memory is not reported absent: the enumeration answers that failure.
int EnumerateAll(VantyState& s, int* count) {
  CloseForEnumeration(s);
  *count = 0;
  UsbScannerCounts counts;
  if (const int r = CountScannersOnUsb(&counts); r != ZELKUSB_OK) return r;
  if (!s.initialised) {
    if (const int r = Session_Start(s); r != kVantyOk) return r;
  }
  if (counts.currentScanners > 0 || counts.newerScanners > 0) {
    UsbLink* link = nullptr;
    const int opened = ZELKUSB_OpenDevice(&link, nullptr);
    if (opened == ZELKUSB_OK) {
      ZELKUSB_CloseDevice(link);
      *count = 1;
      return kVantyOk;
    }
    if (Status_IsNoMemory(opened)) return opened;
  }
  return Legacy_Enumerate(s, counts, count);
}

int FirstDevice(VantyState& s, VantyDeviceRecord* record) {
  std::memset(record, 0, sizeof(*record));
  UsbScannerCounts counts;
  if (const int r = CountScannersOnUsb(&counts); r != ZELKUSB_OK) return r;
  if (counts.currentScanners == 0) return Legacy_FirstDevice(s, counts, record);
  const bool openedHere = !Channel_IsOpen(s);
  if (openedHere) {
    if (const int r = Channel_Open(s); r != kVantyOk) return r;
  }
  // The open reports no device data it could not read; a record is not
  // described without the device information.
  if (const int r = DeviceInfo_Ensure(s); r != kVantyOk) {
    if (openedHere) Channel_CloseLink(s);
    return r;
  }
  DeviceRecord_FillCurrent(s.device, *record);
  const int r = FillDeviceVersionFields(s, s.device.info.modelCode, *record);
  if (openedHere) Channel_CloseLink(s);
  return r;
}

int NextDevice(VantyState& s, VantyDeviceRecord* record) {
  const int32_t id = record->deviceId;
  std::memset(record, 0, sizeof(*record));
  record->deviceId = id;
  UsbScannerCounts counts;
  if (const int r = CountScannersOnUsb(&counts); r != ZELKUSB_OK) return r;
  if (counts.currentScanners > 0 || s.legacy.deviceCount == 0) return kVantyNoScanner;
  return Legacy_NextDevice(s, record);
}

}  // namespace
}  // namespace tg::usb

using tg::usb::kVantyRefused;
using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_EnumerateAll(int* count) {
  if (!count) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::EnumerateAll(s, count); });
}

extern "C" VANTY_API int VANTY_GetFirstDevice(VantyDeviceRecord* record) {
  if (!record) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::FirstDevice(s, record); });
}

extern "C" VANTY_API int VANTY_GetNextDevice(VantyDeviceRecord* record) {
  if (!record) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::NextDevice(s, record); });
}
