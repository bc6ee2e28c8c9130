// The records the interface fills for a current scanner from its cached
// device data: VantyScannerInfo from UsbDeviceInfo, and the device record of
// VANTY_GetFirstDevice. Pure functions of the cache.
#pragma once

#include <array>
#include <cstdint>

#include "tg/usb/vanty_state.hpp"
#include "vanty.h"

namespace tg::usb {

inline constexpr const char* kCurrentModelName = "Palvo";
inline constexpr const char* kDriverVersionText = "4.5";
inline constexpr int kRecordSide = 500;
// The version word of a device record unless standard firmware reports its own.
inline constexpr uint32_t kDefaultVersionWord = 32;
// SensorVersion's hardware and firmware words of standard firmware.
inline constexpr uint16_t kStandardFirmwareWord = 0xAAAA;
inline constexpr char kBootTag = 'B';
inline constexpr char kFirmwareTag = 'T';

// The hardware version: the big-endian device field as a number.
uint16_t DeviceInfo_HardwareVersion(const UsbDeviceInfo& info);
// 'B', device bytes 9, 8 and 6, as a little-endian word.
uint32_t DeviceInfo_BootWord(const UsbDeviceInfo& info);
// 'T', device bytes 13, 12 and 10, as a little-endian word.
uint32_t DeviceInfo_FirmwareWord(const UsbDeviceInfo& info);
// Device byte 13 * 256 + 'T'.
uint16_t DeviceInfo_SensorFirmwareWord(const UsbDeviceInfo& info);

// Fills every field of the record that this path writes (bytes 17 and 39
// are left as they are).
void ScannerInfo_Fill(const UsbDeviceInfo& info, VantyScannerInfo& out);

// One "%02X" pair of serial characters; a pair that does not start with a
// hexadecimal digit reads as 0, and a second character that is not one ends
// the number after the first.
uint8_t SerialPair_Value(uint8_t high, uint8_t low);

// The device record of the current scanner from the cache: id 0, driver 5,
// 500 x 500 at 500 ppi, the serial as hexadecimal pairs (first pair in byte
// 15 of the field), model name, serial character sum and model code. The
// version fields are FillDeviceVersionFields's.
void DeviceRecord_FillCurrent(const DeviceDataCache& device, VantyDeviceRecord& out);

}  // namespace tg::usb
