// The session, configuration and device-list calls of the legacy driver's
// VANTY_* interface, over the process-wide driver.
#include <cstring>
#include <new>
#include <string>

#include "exports/export_call.hpp"
#include "tg/platform/version_probe.hpp"
#include "vanty.h"

using tg::legacy::Export_Driver;
using tg::legacy::Export_Guard;
using tg::legacy::LegacyDriver;

extern "C" {

VANTY_API int VANTY_Init(void) {
  return Export_Driver([](LegacyDriver& d) { return d.Init(); });
}
VANTY_API int VANTY_End(void) {
  return Export_Driver([](LegacyDriver& d) { return d.End(); });
}
VANTY_API int VANTY_OpenChannel(void) {
  return Export_Driver([](LegacyDriver& d) { return d.OpenChannel(); });
}
VANTY_API int VANTY_CloseChannel(void) {
  return Export_Driver([](LegacyDriver& d) { return d.CloseChannel(); });
}
VANTY_API int VANTY_CloseStandbyChannel(void) {
  return Export_Driver([](LegacyDriver& d) { return d.CloseStandbyChannel(); });
}
VANTY_API int VANTY_SetBlob(int code) {
  return Export_Driver([&](LegacyDriver& d) { return d.SetBlob(code); });
}
VANTY_API int VANTY_SetBlobEx(int codeOrSlot, int driverNumber) {
  return Export_Driver([&](LegacyDriver& d) { return d.SetBlobEx(codeOrSlot, driverNumber); });
}
VANTY_API int VANTY_GetBlob(uint32_t* out) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetBlob(out); });
}
VANTY_API int VANTY_SetActiveScanner(int id) {
  return Export_Driver([&](LegacyDriver& d) { return d.SetActiveScanner(id); });
}
VANTY_API int VANTY_HostConfig(int portCode, int timeoutMs) {
  return Export_Driver([&](LegacyDriver& d) { return d.HostConfig(portCode, timeoutMs); });
}
VANTY_API int VANTY_HostConfigEx(int portCode, int timeoutMs, int driverNumber) {
  return Export_Driver([&](LegacyDriver& d) { return d.HostConfigEx(portCode, timeoutMs, driverNumber); });
}
VANTY_API int VANTY_GetHostConfigData(VantyHostConfig* config) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetHostConfigData(config); });
}
VANTY_API int VANTY_GetDriverNum(int* driverNumber) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetDriverNum(driverNumber); });
}
VANTY_API int VANTY_EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                          uint16_t* cipher, uint16_t* key) {
  return Export_Driver(
      [&](LegacyDriver& d) { return d.EncryptionNegoziation(modeMask, cipherMask, keyMask, mode, cipher, key); });
}
VANTY_API int VANTY_SharedSecret(const uint8_t secret[16]) {
  return Export_Driver([&](LegacyDriver& d) { return d.SharedSecret(secret); });
}
VANTY_API int VANTY_SerialNumberRequest(uint8_t serial[16]) {
  return Export_Driver([&](LegacyDriver& d) { return d.SerialNumberRequest(serial); });
}
VANTY_API int VANTY_GetScannerInfo(VantyScannerInfo* info) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetScannerInfo(info); });
}
VANTY_API int VANTY_GetLastError(void) {
  return Export_Driver([](LegacyDriver& d) { return d.GetLastError(); });
}
VANTY_API int VANTY_GetLastErrorString(char* text) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetLastErrorString(text); });
}
VANTY_API int VANTY_SetIP(void) {
  return Export_Guard([] { return tg::legacy::kStatusNotSupported; });
}
VANTY_API int VANTY_RandomString(uint8_t* buffer, int length) {
  return Export_Driver([&](LegacyDriver& d) { return d.RandomString(buffer, length); });
}
VANTY_API int VANTY_EnableParallelism(int) {
  return Export_Guard([] { return 0; });
}
VANTY_API int VANTY_SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  return Export_Driver([&](LegacyDriver& d) { return d.SensorVersion(hardware, firmwareWord); });
}
VANTY_API int VANTY_SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                       uint8_t* month, uint16_t* year) {
  return Export_Driver(
      [&](LegacyDriver& d) { return d.SensorVersionPlomt(hardware, boot, firmware, day, month, year); });
}
VANTY_API int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  return Export_Driver(
      [&](LegacyDriver& d) { return d.ForceSensingElementType(type, height, width, halfHeight, halfWidth); });
}
VANTY_API int VANTY_EnumerateAll(int* count) {
  return Export_Driver([&](LegacyDriver& d) { return d.EnumerateAll(count); });
}
VANTY_API int VANTY_GetFirstDevice(VantyDeviceRecord* record) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetFirstDevice(record); });
}
VANTY_API int VANTY_GetNextDevice(VantyDeviceRecord* record) {
  return Export_Driver([&](LegacyDriver& d) { return d.GetNextDevice(record); });
}

// The version text of the 32-bit build's file, else of this one's; empty
// when neither carries one. At most 63 characters and a NUL. A probe that
// runs out of memory fails the call: the text is not missing.
VANTY_API int VANTY_Version(char* text) {
  return Export_Guard([&] {
    if (!text) return 0;
    static const int anchor = 0;
    std::string version;
    const auto found = [&](const char* file) {
      const int status = tg::platform::VersionProbe_FileVersion(file, &anchor, version);
      if (status == tg::platform::kVersionNoMemory) throw std::bad_alloc();
      return status == tg::platform::kVersionOk;
    };
    if (!found("vanty_legacy_32.dll") && !found("vanty_legacy_64.dll")) version.clear();
    std::memcpy(text, version.c_str(), version.size() + 1);
    return 0;
  });
}

}  // extern "C"
