// Exports that only legacy scanners serve. In legacy mode they go to the
// legacy driver; on a current scanner they answer 0 and write nothing, and
// rolled capture is refused (VANTY_ERR_STATE).
#include "interface/legacy_forward.hpp"
#include "interface/vanty_internal.hpp"

namespace {
constexpr int kOk = tg::usb::kVantyOk;
constexpr int kNotForThisScanner = tg::usb::kVantyWrongState;
}  // namespace

extern "C" {

VANTY_API int VANTY_SetActiveScanner(int id) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetActiveScanner, id);
  return kOk;
}
VANTY_API int VANTY_GetBlob(uint32_t* out) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetBlob, out);
  return kOk;
}
VANTY_API int VANTY_MOB_EncryptedInput(uint16_t sub) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_MOB_EncryptedInput, sub);
  return kOk;
}
VANTY_API int VANTY_MOB_EncryptedOutput(uint16_t sub) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_MOB_EncryptedOutput, sub);
  return kOk;
}
VANTY_API int VANTY_MOB(uint16_t sub, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                        const uint8_t* nonce) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_MOB, sub, length, data, outLength, out, nonce);
  return kOk;
}
VANTY_API int VANTY_PKCS11(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                           int extraMs) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_PKCS11, command, length, data, outLength, out, extraMs);
  return kOk;
}
VANTY_API int VANTY_HostConfig(int port, int timeoutMs) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_HostConfig, port, timeoutMs);
  return kOk;
}
VANTY_API int VANTY_SensingElementConfiguration(uint8_t id, uint8_t op, uint8_t value, uint8_t extra, uint8_t* out,
                                                uint8_t* out2) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SensingElementConfiguration, id, op, value, extra, out, out2);
  return kOk;
}
VANTY_API int VANTY_SensorReset(uint8_t kind, uint16_t* out) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SensorReset, kind, out);
  return kOk;
}
VANTY_API int VANTY_CodeTransfer(int direction, int kind, int address, int length, void* buffer, int* moved,
                                 int unused) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_CodeTransfer, direction, kind, address, length, buffer, moved, unused);
  return kOk;
}
VANTY_API int VANTY_ExecuteFrom(int address) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_ExecuteFrom, address);
  return kOk;
}
VANTY_API int VANTY_EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                          uint16_t* cipher, uint16_t* key) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_EncryptionNegoziation, modeMask, cipherMask, keyMask, mode, cipher, key);
  return kOk;
}
VANTY_API int VANTY_SharedSecret(const uint8_t* secret) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SharedSecret, secret);
  return kOk;
}
VANTY_API int VANTY_GetLastError(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetLastError);
  return kOk;
}
VANTY_API int VANTY_ResetPlomtConfigStore(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_ResetPlomtConfigStore);
  return kOk;
}
VANTY_API int VANTY_WritePlomtSetupData(int a, int b, int c, int d) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_WritePlomtSetupData, a, b, c, d);
  return kOk;
}
VANTY_API int VANTY_UpgradePlomtFirmware(uint32_t length, uint8_t* image, int kind) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_UpgradePlomtFirmware, length, image, kind);
  return kOk;
}
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_ExposureSetup, callback, user);
  return kOk;
}
VANTY_API int VANTY_HostConfigEx(int port, int timeoutMs, int driver) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_HostConfigEx, port, timeoutMs, driver);
  return kOk;
}
VANTY_API int VANTY_SetIP(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetIP);
  return kOk;
}
VANTY_API int VANTY_GetPlomtConfigStore(uint8_t* buffer, uint16_t* length) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetPlomtConfigStore, buffer, length);
  return kOk;
}
VANTY_API int VANTY_GetExposureTarget(uint8_t* target) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetExposureTarget, target);
  return kOk;
}
VANTY_API int VANTY_GetLastErrorString(char* text) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_GetLastErrorString, text);
  return kOk;
}
VANTY_API int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  TG_FORWARD_IN_LEGACY_MODE(ForceSensingElementType, type, height, width, halfHeight, halfWidth);
  return kOk;
}
VANTY_API int VANTY_SetExposureTarget(int target) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_SetExposureTarget, target);
  return kOk;
}

VANTY_API int VANTY_StartCaptureImageRolled(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_StartCaptureImageRolled);
  return kNotForThisScanner;
}
VANTY_API int VANTY_StopCaptureImageRolled(void) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_StopCaptureImageRolled);
  return kNotForThisScanner;
}
VANTY_API int VANTY_TransferImageRolled(const uint8_t* challenge, uint8_t* out, int* width, int* height,
                                        int* contrast) {
  TG_FORWARD_IN_LEGACY_MODE(VANTY_TransferImageRolled, challenge, out, width, height, contrast);
  return kNotForThisScanner;
}

}  // extern "C"
