// Queries on current scanners: scanner information, versions, frame
// geometry, the serial number and the version fields of a device record.
#include <algorithm>
#include <cstring>

#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"
#include "tg/usb/vanty_records.hpp"

namespace tg::usb {
namespace {

constexpr size_t kSerialOut = 16;
constexpr int kCeLabelBuffer = 20;      // the label is cut to 19 characters
constexpr size_t kLabelLimit = 16;      // labels shorter than this become the serial
constexpr size_t kSerialTailFirst = 6;  // serial characters 6-15 when no label can be read
constexpr size_t kSerialTailLength = 10;
constexpr uint8_t kSerialTextModel = 10;  // models from this code carry a serial text
constexpr char kPrintableFirst = 0x20, kPrintableLast = 0x7E;
constexpr size_t kSerialTextLimit = 11;

int ScannerInfo(VantyState& s, VantyScannerInfo* out) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  if (s.device.info.protocolVariant == 0) ZELKUSB_GetDeviceInfo(s.channel, &s.device.info);
  if (s.device.info.protocolVariant == 0) return kVantyNoDeviceInfo;
  ScannerInfo_Fill(s.device.info, *out);
  return kVantyOk;
}

int ElementType(VantyState& s, int* width, int* height, int* halfWidth, int* halfHeight) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  const int w = int(std::min<uint32_t>(s.device.WindowWidth(), INT32_MAX));
  const int h = int(std::min<uint32_t>(s.device.WindowHeight(), INT32_MAX));
  *width = w;
  *height = h;
  *halfWidth = w / 2;
  *halfHeight = h / 2;
  return kVantyOk;
}

// The queries of a device record go to the legacy driver in legacy mode.
int SerialOf(VantyState& s, uint8_t out[16]) {
  return s.legacy.mode ? s.legacy.api.VANTY_SerialNumberRequest(out) : Serial_Request(s, out);
}

int SensorVersionOf(VantyState& s, uint16_t* hardware, uint16_t* firmwareWord) {
  return s.legacy.mode ? s.legacy.api.VANTY_SensorVersion(hardware, firmwareWord)
                       : Versions_Sensor(s, hardware, firmwareWord);
}

int PlomtVersionOf(VantyState& s, uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                   uint16_t* year) {
  return s.legacy.mode ? s.legacy.api.VANTY_SensorVersionPlomt(hardware, boot, firmware, day, month, year)
                       : Versions_Plomt(s, hardware, boot, firmware, day, month, year);
}

bool AllZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

void WriteSerialText(VantyState& s, uint8_t modelCode, VantyDeviceRecord& record) {
  std::memset(record.serialText, 0, sizeof(record.serialText));
  uint8_t text[kSerialOut + 1] = {};
  if (modelCode < kSerialTextModel || SerialOf(s, text) != kVantyOk) return;
  const size_t n = strnlen(reinterpret_cast<const char*>(text), kSerialOut);
  if (text[0] < kPrintableFirst || text[0] > kPrintableLast || n > kSerialTextLimit) return;
  std::memcpy(record.serialText, text, n);
}

}  // namespace

int DeviceInfo_Ensure(VantyState& s) {
  if (s.device.info.protocolVariant != 0) return kVantyOk;
  if (const int r = ZELKUSB_GetDeviceInfo(s.channel, &s.device.info); r != ZELKUSB_OK) return r;
  return s.device.info.protocolVariant != 0 ? kVantyOk : kVantyNoDeviceInfo;
}

int Serial_Request(VantyState& s, uint8_t out[16]) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  std::memset(out, 0, kSerialOut);
  char label[kCeLabelBuffer] = {};
  if (ZELKUSB_GetEtichettaCE(s.channel, label, kCeLabelBuffer) == ZELKUSB_OK) {
    // The label counts when it is set (an unset one reads as empty) and short enough.
    const size_t n = strnlen(label, sizeof(label));
    if (n > 0 && n < kLabelLimit) std::memcpy(out, label, n);
  } else {
    std::memcpy(out, s.device.serial.data() + kSerialTailFirst, kSerialTailLength);
  }
  return AllZero(out, kSerialOut) ? kVantyNoSerial : kVantyOk;
}

int Versions_Sensor(VantyState& s, uint16_t* hardware, uint16_t* firmwareWord) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  *hardware = DeviceInfo_HardwareVersion(s.device.info);
  *firmwareWord = DeviceInfo_SensorFirmwareWord(s.device.info);
  return kVantyOk;
}

int Versions_Plomt(VantyState& s, uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                   uint16_t* year) {
  if (!Channel_IsOpen(s)) return kVantyNoChannel;
  const UsbDeviceInfo& info = s.device.info;
  *hardware = DeviceInfo_HardwareVersion(info);
  *boot = DeviceInfo_BootWord(info);
  *firmware = DeviceInfo_FirmwareWord(info);
  *day = info.productionDay;
  *month = info.productionMonth;
  *year = info.productionYear;
  return kVantyOk;
}

int FillDeviceVersionFields(VantyState& s, uint8_t modelCode, VantyDeviceRecord& record) {
  WriteSerialText(s, modelCode, record);
  record.versionWord = kDefaultVersionWord;
  record.status = 0;
  uint16_t hardware = 0, firmwareWord = 0;
  if (const int r = SensorVersionOf(s, &hardware, &firmwareWord); r != kVantyOk) return r;
  if (hardware != kStandardFirmwareWord || firmwareWord != kStandardFirmwareWord) return kVantyOk;
  uint32_t boot = 0, firmware = 0;
  uint8_t day = 0, month = 0;
  uint16_t year = 0;
  if (const int r = PlomtVersionOf(s, &hardware, &boot, &firmware, &day, &month, &year); r != kVantyOk) {
    record.status = static_cast<int16_t>(r);
    return r;
  }
  record.versionWord = firmware;
  if (day == 0 || month == 0 || year == 0) record.status = kVantyIncompleteDate;
  return kVantyOk;
}

}  // namespace tg::usb

using tg::usb::kVantyRefused;
using tg::usb::Vanty_Run;
using tg::usb::VantyState;

extern "C" VANTY_API int VANTY_GetScannerInfo(VantyScannerInfo* info) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetScannerInfo, info);
  if (!info) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::ScannerInfo(s, info); });
}

extern "C" VANTY_API int VANTY_SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SensorVersion, hardware, firmwareWord);
  if (!hardware || !firmwareWord) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::Versions_Sensor(s, hardware, firmwareWord); });
}

extern "C" VANTY_API int VANTY_SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                                  uint8_t* month, uint16_t* year) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SensorVersionPlomt, hardware, boot, firmware, day, month, year);
  if (!hardware || !boot || !firmware || !day || !month || !year) return kVantyRefused;
  return Vanty_Run(
      [&](VantyState& s) { return tg::usb::Versions_Plomt(s, hardware, boot, firmware, day, month, year); });
}

// The element type is not known on current scanners and is left as it is.
extern "C" VANTY_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth,
                                                     int* secondHeight) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetSensingElementType, type, width, height, halfWidth, secondHeight);
  if (!width || !height || !halfWidth || !secondHeight) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::ElementType(s, width, height, halfWidth, secondHeight); });
}

extern "C" VANTY_API int VANTY_SerialNumberRequest(uint8_t serial[16]) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SerialNumberRequest, serial);
  if (!serial) return kVantyRefused;
  return Vanty_Run([&](VantyState& s) { return tg::usb::Serial_Request(s, serial); });
}
