#include "tg/legacy/driver_keys.hpp"

#include <string>

#include "tg/platform/settings.hpp"

namespace tg::legacy {
namespace {

// The values of earlier releases, as the settings' defaults (ASCII
// "Vanty-Link-Key-1" and "Vanty-Firmware-1").
constexpr CipherKey kDefaultKeyValue = {'V', 'a', 'n', 't', 'y', '-', 'L', 'i', 'n', 'k', '-', 'K', 'e', 'y', '-', '1'};
constexpr CipherKey kFirmwareKeyValue = {'V', 'a', 'n', 't', 'y', '-', 'F', 'i',
                                         'r', 'm', 'w', 'a', 'r', 'e', '-', '1'};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

CipherKey FromSetting(const char* name, const CipherKey& fallback) {
  const std::optional<std::string> text = platform::Settings_Get(name);
  if (!text) return fallback;
  return DriverKey_Parse(*text).value_or(fallback);
}

}  // namespace

std::optional<CipherKey> DriverKey_Parse(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  CipherKey key{};
  for (size_t i = 0; i < 16; ++i) {
    const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = uint8_t(hi << 4 | lo);
  }
  return key;
}

CipherKey DriverKey_Default() { return FromSetting(kDefaultKeySetting, kDefaultKeyValue); }

CipherKey DriverKey_Firmware() { return FromSetting(kFirmwareKeySetting, kFirmwareKeyValue); }

}  // namespace tg::legacy
