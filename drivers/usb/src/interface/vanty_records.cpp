#include "tg/usb/vanty_records.hpp"

#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/common/hex.hpp"

namespace tg::usb {
namespace {

constexpr uint64_t kValueScale = 1024;
constexpr size_t kSerialPairs = 8;
constexpr size_t kSerialFieldSize = 16;

uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

}  // namespace

uint16_t DeviceInfo_HardwareVersion(const UsbDeviceInfo& info) { return GetU16be(info.hardwareVersion); }

uint32_t DeviceInfo_BootWord(const UsbDeviceInfo& info) {
  const uint8_t* b = info.bootVersion;  // device bytes 6-9
  return Word(kBootTag, b[3], b[2], b[0]);
}

uint32_t DeviceInfo_FirmwareWord(const UsbDeviceInfo& info) {
  const uint8_t* f = info.firmwareVersion;  // device bytes 10-13
  return Word(kFirmwareTag, f[3], f[2], f[0]);
}

uint16_t DeviceInfo_SensorFirmwareWord(const UsbDeviceInfo& info) {
  return static_cast<uint16_t>(info.firmwareVersion[3] * 256 + kFirmwareTag);
}

void ScannerInfo_Fill(const UsbDeviceInfo& info, VantyScannerInfo& out) {
  uint16_t s[10];  // the packed record's values, aligned
  std::memcpy(s, info.sensorValues, sizeof(s));
  out.protocolVariant = info.protocolVariant;
  out.modelCode = info.modelCode;
  out.hardwareVersion = DeviceInfo_HardwareVersion(info);
  out.bootVersion = DeviceInfo_BootWord(info);
  out.firmwareVersion = DeviceInfo_FirmwareWord(info);
  out.productionDay = info.productionDay;
  out.productionMonth = info.productionMonth;
  out.productionYear = info.productionYear;
  out.sensingElementType = info.sensingElementType;
  // The device keeps width before height; the record height before width.
  out.sensorHeight = s[1];
  out.sensorWidth = s[0];
  out.secondHeight = s[3];
  out.secondWidth = s[2];
  for (int i = 0; i < 6; ++i) out.optics[i] = s[4 + i];
  out.opticsByte = info.opticsByte;
  out.valueA = static_cast<uint32_t>(info.valueA / kValueScale);
  out.valueB = static_cast<uint32_t>(info.valueB / kValueScale);
}

uint8_t SerialPair_Value(uint8_t high, uint8_t low) {
  const int h = HexDigit_Value(high);
  if (h < 0) return 0;
  const int l = HexDigit_Value(low);
  return static_cast<uint8_t>(l < 0 ? h : h * 16 + l);
}

void DeviceRecord_FillCurrent(const DeviceDataCache& device, VantyDeviceRecord& out) {
  out.deviceId = 0;
  out.slot = 0;
  out.driverNumber = kVantyDriverNumber;
  out.width = out.height = out.resolution = kRecordSide;
  std::memset(out.serial, 0, sizeof(out.serial));
  uint16_t sum = 0;
  for (size_t i = 0; i < kSerialPairs; ++i)
    out.serial[kSerialFieldSize - 1 - i] = SerialPair_Value(device.serial[2 * i], device.serial[2 * i + 1]);
  for (uint8_t c : device.serial) sum = static_cast<uint16_t>(sum + c);
  std::memset(out.modelName, 0, sizeof(out.modelName));
  std::strcpy(out.modelName, kCurrentModelName);
  out.signature = sum;
  out.linkedId = 0;
  out.family = device.info.modelCode;
}

}  // namespace tg::usb
