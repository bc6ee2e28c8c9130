// UsbDeviceInfo on the wire: 56 bytes in the record's own order, numbers
// little-endian except the hardware version (kept big-endian as it stands).
#pragma once

#include "tg/common/byte_reader.hpp"
#include "zelkusb.h"

namespace tg::usb {

static_assert(sizeof(UsbDeviceInfo) == 56, "UsbDeviceInfo is the scanner's 56-byte record");

// Writes the 56 bytes of info at out.
void DeviceInfo_Write(const UsbDeviceInfo& info, uint8_t* out);

// Reads 56 bytes field by field; false (and out untouched) when fewer remain.
bool DeviceInfo_Read(ByteReader& r, UsbDeviceInfo& out);

}  // namespace tg::usb
