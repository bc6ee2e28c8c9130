/*
 * Supplies the driver's default and firmware keys from the machine settings, parsing each as 16
 * hex-encoded bytes and falling back to the built-in values. Each call reads the setting again, so
 * a changed setting takes effect on the next call without any cache.
 */
#include "cipher/driver_keys.hpp"

#include <string>

#include "tg/common/hex.hpp"
#include "tg/platform/settings.hpp"

namespace tg::legacy {
namespace {

// The values of earlier releases, as the settings' defaults (ASCII
// "Vanty-Link-Key-1" and "Vanty-Firmware-1").
constexpr CipherKey kDefaultKeyValue = {'V', 'a', 'n', 't', 'y', '-', 'L', 'i', 'n', 'k', '-', 'K', 'e', 'y', '-', '1'};
constexpr CipherKey kFirmwareKeyValue = {'V', 'a', 'n', 't', 'y', '-', 'F', 'i',
                                         'r', 'm', 'w', 'a', 'r', 'e', '-', '1'};

// A missing setting and a setting that fails to parse both give the fallback, so callers never see
// an error from this lookup.
CipherKey FromSetting(const char* name, const CipherKey& fallback) {
  const std::optional<std::string> text = platform::Settings_Get(name);
  if (!text) return fallback;
  return DriverKey_Parse(*text).value_or(fallback);
}

}  // namespace

std::optional<CipherKey> DriverKey_Parse(std::string_view text) {
  CipherKey key{};
  // On a failed parse, the partly filled key is discarded rather than returned.
  if (!Hex_ParseBytes(text, key)) return std::nullopt;
  return key;
}

CipherKey DriverKey_Default() { return FromSetting(kDefaultKeySetting, kDefaultKeyValue); }

CipherKey DriverKey_Firmware() { return FromSetting(kFirmwareKeySetting, kFirmwareKeyValue); }

}  // namespace tg::legacy
