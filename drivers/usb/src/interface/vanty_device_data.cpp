// RefreshDeviceData: the device data of the scanner just opened, read into
// the cache, and the warp maps built from its corners. A scanner opened again
// with the same serial keeps the cache (and the maps) of its last open.
#include <algorithm>

#include "interface/vanty_internal.hpp"
#include "tg/usb/image_correction.hpp"
#include "tg/usb/logger.hpp"

namespace tg::usb {
namespace {

using Serial = std::array<uint8_t, 16>;

bool AllZero(const Serial& serial) {
  return std::all_of(serial.begin(), serial.end(), [](uint8_t b) { return b == 0; });
}

// Command 1 with one retry; the status of the second attempt counts.
int ReadSerialRetried(UsbLink* link, Serial& out) {
  if (ZELKUSB_GetSerialNumber(link, out.data()) == ZELKUSB_OK) return ZELKUSB_OK;
  return ZELKUSB_GetSerialNumber(link, out.data());
}

bool CacheValidFor(const DeviceDataCache& d, const Serial& serial) {
  return serial == d.serial && d.WindowWidth() != 0 && d.WindowHeight() != 0 && d.extendedType != 0;
}

// Reads one item; a failure zeroes it and is remembered as the last failure.
template <typename Read, typename Zero>
void ReadItem(int& lastFailure, Read read, Zero zero) {
  if (const int r = read(); r != ZELKUSB_OK) {
    zero();
    lastFailure = r;
  }
}

void ReadExtended(UsbLink* link, DeviceDataCache& d, int& lastFailure) {
  UsbDeviceInfoEx ex{0, 0, d.extendedData.data()};
  const int r = ZELKUSB_GetDeviceInfoEx(link, kExtendedInfoLimit, &ex);
  if (r != ZELKUSB_OK) {
    d.extendedType = 0;
    d.extendedLength = 0;
    std::fill(d.extendedData.begin(), d.extendedData.end(), 0);
    lastFailure = r;
    return;
  }
  d.extendedType = ex.type;
  d.extendedLength = ex.length;
}

// Corners from the warp command, else from the tagged extended information.
int ReadCorners(UsbLink* link, const DeviceDataCache& d, WarpCorners& corners) {
  float warp[8] = {};
  const int r = ZELKUSB_GetWarp(link, warp);
  if (r == ZELKUSB_OK) {
    corners = WarpCorners_FromWarp(warp);
  } else {
    ZELK_LOG(kWarning, "Warp corners not available (status %d): taken from the device information", r);
    corners = WarpCorners_FromTags(d.extendedData.data(), std::min<size_t>(d.extendedLength, d.extendedData.size()));
  }
  return r;
}

// Step 2: every item of the device data, each into its cache.
int ReadDeviceData(UsbLink* link, DeviceDataCache& d, int& lastFailure) {
  ReadItem(
      lastFailure, [&] { return ZELKUSB_GetDeviceInfo(link, &d.info); }, [&] { d.info = UsbDeviceInfo{}; });
  ReadItem(
      lastFailure, [&] { return ZELKUSB_GetSerialNumber(link, d.serial.data()); }, [&] { d.serial.fill(0); });
  ReadItem(
      lastFailure, [&] { return ZELKUSB_GetImageWindow(link, d.window.data()); }, [&] { d.window.fill(0); });
  ReadExtended(link, d, lastFailure);
  WarpCorners corners;
  const int warp = ReadCorners(link, d, corners);
  // The maps are built at the first correction: a channel that only reads
  // raw frames or records never pays for them.
  Correction_SetCorners(Correction_Module(), corners, int(std::min<uint32_t>(d.WindowWidth(), INT32_MAX)),
                        int(std::min<uint32_t>(d.WindowHeight(), INT32_MAX)));
  return warp;
}

}  // namespace

void DeviceData_Clear(DeviceDataCache& device) {
  device.info = UsbDeviceInfo{};
  device.serial.fill(0);
  device.window.fill(0);
  device.extendedType = 0;
  device.extendedLength = 0;
  std::fill(device.extendedData.begin(), device.extendedData.end(), 0);
}

int RefreshDeviceData(VantyState& s) {
  DeviceDataCache& d = s.device;
  int lastFailure = ZELKUSB_OK;
  if (!AllZero(d.serial)) {
    Serial now{};
    const int r = ReadSerialRetried(s.channel, now);
    if (r == ZELKUSB_OK && CacheValidFor(d, now)) return r;
    if (r != ZELKUSB_OK) lastFailure = r;
  }
  const int warp = ReadDeviceData(s.channel, d, lastFailure);
  const int serial = ZELKUSB_GetSerialNumber(s.channel, d.serial.data());
  if (serial != ZELKUSB_OK) return serial;
  if (warp != ZELKUSB_OK) return warp;
  return lastFailure;
}

}  // namespace tg::usb
