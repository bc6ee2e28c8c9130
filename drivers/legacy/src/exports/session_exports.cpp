// The session, configuration and device-list calls of the legacy driver's
// VANTY_* interface, over the process-wide driver.
#include <cstring>
#include <string>

#include "exports/deliverable.hpp"
#include "tg/platform/version_probe.hpp"
#include "vanty.h"

namespace {

tg::legacy::LegacyDriver& D() { return *tg::legacy::Driver().driver; }

}  // namespace

extern "C" {

VANTY_API int VANTY_Init(void) { return D().Init(); }
VANTY_API int VANTY_End(void) { return D().End(); }
VANTY_API int VANTY_OpenChannel(void) { return D().OpenChannel(); }
VANTY_API int VANTY_CloseChannel(void) { return D().CloseChannel(); }
VANTY_API int VANTY_CloseStandbyChannel(void) { return D().CloseStandbyChannel(); }
VANTY_API int VANTY_SetBlob(int code) { return D().SetBlob(code); }
VANTY_API int VANTY_SetBlobEx(int codeOrSlot, int driverNumber) { return D().SetBlobEx(codeOrSlot, driverNumber); }
VANTY_API int VANTY_GetBlob(uint32_t* out) { return D().GetBlob(out); }
VANTY_API int VANTY_SetActiveScanner(int id) { return D().SetActiveScanner(id); }
VANTY_API int VANTY_HostConfig(int portCode, int timeoutMs) { return D().HostConfig(portCode, timeoutMs); }
VANTY_API int VANTY_HostConfigEx(int portCode, int timeoutMs, int driverNumber) {
  return D().HostConfigEx(portCode, timeoutMs, driverNumber);
}
VANTY_API int VANTY_GetHostConfigData(VantyHostConfig* config) { return D().GetHostConfigData(config); }
VANTY_API int VANTY_GetDriverNum(int* driverNumber) { return D().GetDriverNum(driverNumber); }
VANTY_API int VANTY_EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                          uint16_t* cipher, uint16_t* key) {
  return D().EncryptionNegoziation(modeMask, cipherMask, keyMask, mode, cipher, key);
}
VANTY_API int VANTY_SharedSecret(const uint8_t secret[16]) { return D().SharedSecret(secret); }
VANTY_API int VANTY_SerialNumberRequest(uint8_t serial[16]) { return D().SerialNumberRequest(serial); }
VANTY_API int VANTY_GetScannerInfo(VantyScannerInfo* info) { return D().GetScannerInfo(info); }
VANTY_API int VANTY_GetLastError(void) { return D().GetLastError(); }
VANTY_API int VANTY_GetLastErrorString(char* text) { return D().GetLastErrorString(text); }
VANTY_API int VANTY_SetIP(void) { return tg::legacy::kStatusNotSupported; }
VANTY_API int VANTY_RandomString(uint8_t* buffer, int length) { return D().RandomString(buffer, length); }
VANTY_API int VANTY_EnableParallelism(int) { return 0; }
VANTY_API int VANTY_SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  return D().SensorVersion(hardware, firmwareWord);
}
VANTY_API int VANTY_SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                       uint8_t* month, uint16_t* year) {
  return D().SensorVersionPlomt(hardware, boot, firmware, day, month, year);
}
VANTY_API int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  return D().ForceSensingElementType(type, height, width, halfHeight, halfWidth);
}
VANTY_API int VANTY_EnumerateAll(int* count) { return D().EnumerateAll(count); }
VANTY_API int VANTY_GetFirstDevice(VantyDeviceRecord* record) { return D().GetFirstDevice(record); }
VANTY_API int VANTY_GetNextDevice(VantyDeviceRecord* record) { return D().GetNextDevice(record); }

// The version text of the 32-bit build's file, else of this one's; empty
// when neither carries one. At most 63 characters and a NUL.
VANTY_API int VANTY_Version(char* text) {
  if (!text) return 0;
  static const int anchor = 0;
  std::string version;
  if (tg::platform::VersionProbe_FileVersion("vanty_legacy_32.dll", &anchor, version) != tg::platform::kVersionOk &&
      tg::platform::VersionProbe_FileVersion("vanty_legacy_64.dll", &anchor, version) != tg::platform::kVersionOk) {
    version.clear();
  }
  std::memcpy(text, version.c_str(), version.size() + 1);
  return 0;
}

}  // extern "C"
