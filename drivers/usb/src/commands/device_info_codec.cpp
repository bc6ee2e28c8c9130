#include "tg/usb/device_info_codec.hpp"

#include <cstring>

namespace tg::usb {
namespace {

void PutU64(uint8_t* p, uint64_t v) {
  PutU32le(p, static_cast<uint32_t>(v));
  PutU32le(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

void DeviceInfo_Write(const UsbDeviceInfo& info, uint8_t* out) {
  out[0] = info.protocolVariant;
  out[1] = info.modelCode;
  std::memcpy(out + 2, info.hardwareVersion, 2);
  std::memcpy(out + 4, info.reserved4, 2);
  std::memcpy(out + 6, info.bootVersion, 4);
  std::memcpy(out + 10, info.firmwareVersion, 4);
  out[14] = info.productionDay;
  out[15] = info.productionMonth;
  PutU16le(out + 16, info.productionYear);
  out[18] = info.sensingElementType;
  for (int i = 0; i < 10; ++i) PutU16le(out + 19 + 2 * i, info.sensorValues[i]);
  out[39] = info.opticsByte;
  PutU64(out + 40, info.valueA);
  PutU64(out + 48, info.valueB);
}

bool DeviceInfo_Read(ByteReader& r, UsbDeviceInfo& out) {
  UsbDeviceInfo v{};
  r.U8(v.protocolVariant);
  r.U8(v.modelCode);
  r.Bytes(v.hardwareVersion, 2);
  r.Bytes(v.reserved4, 2);
  r.Bytes(v.bootVersion, 4);
  r.Bytes(v.firmwareVersion, 4);
  r.U8(v.productionDay);
  r.U8(v.productionMonth);
  uint16_t word = 0;
  r.U16le(word);
  v.productionYear = word;
  r.U8(v.sensingElementType);
  for (int i = 0; i < 10; ++i) {
    r.U16le(word);
    v.sensorValues[i] = word;
  }
  r.U8(v.opticsByte);
  uint64_t a = 0, b = 0;
  r.U64le(a);
  r.U64le(b);
  v.valueA = a;
  v.valueB = b;
  if (!r.Ok()) return false;
  out = v;
  return true;
}

}  // namespace tg::usb
