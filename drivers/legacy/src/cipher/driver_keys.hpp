// The two keys of the legacy driver that are not the scanner's own: the
// default key (records, new device keys, serial checks without a device key)
// and the firmware key (firmware images). Both are machine settings, 32
// hexadecimal digits, first byte first:
//
//   LegacyDefaultKey   default 56616E74792D4C696E6B2D4B65792D31
//   LegacyFirmwareKey  default 56616E74792D4669726D776172652D31
//
// The defaults are what every record file and scanner of earlier releases
// was made with; change a key only together with every scanner and record
// that uses it. Anyone who knows the value can read a record file (and the
// device key in it), so the value is never logged. The simulated scanner
// reads the same settings.
#pragma once

#include <optional>
#include <string_view>

#include "cipher/link_cipher.hpp"

namespace tg::legacy {

inline constexpr const char* kDefaultKeySetting = "LegacyDefaultKey";
inline constexpr const char* kFirmwareKeySetting = "LegacyFirmwareKey";

// 16 bytes from exactly 32 hex digits (either case); nothing otherwise.
std::optional<CipherKey> DriverKey_Parse(std::string_view text);

// The key from the settings, read afresh; the default value when the setting
// is missing or not 32 hex digits.
CipherKey DriverKey_Default();
CipherKey DriverKey_Firmware();

}  // namespace tg::legacy
