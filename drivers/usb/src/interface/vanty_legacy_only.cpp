// Exports that only legacy scanners serve. On a current scanner they answer
// 0 and write nothing; rolled capture is refused (VANTY_ERR_STATE).
#include "interface/vanty_internal.hpp"

namespace {
constexpr int kOk = tg::usb::kVantyOk;
constexpr int kNotForThisScanner = tg::usb::kVantyWrongState;
}  // namespace

extern "C" {

VANTY_API int VANTY_SetActiveScanner(int) { return kOk; }
VANTY_API int VANTY_GetBlob(uint32_t*) { return kOk; }
VANTY_API int VANTY_MOB_EncryptedInput(uint16_t) { return kOk; }
VANTY_API int VANTY_MOB_EncryptedOutput(uint16_t) { return kOk; }
VANTY_API int VANTY_MOB(uint16_t, uint32_t, const uint8_t*, uint32_t*, uint8_t*, const uint8_t*) { return kOk; }
VANTY_API int VANTY_PKCS11(uint16_t, uint32_t, const uint8_t*, uint32_t*, uint8_t*, int) { return kOk; }
VANTY_API int VANTY_HostConfig(int, int) { return kOk; }
VANTY_API int VANTY_SensingElementConfiguration(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*, uint8_t*) { return kOk; }
VANTY_API int VANTY_SensorReset(uint8_t, uint16_t*) { return kOk; }
VANTY_API int VANTY_CodeTransfer(int, int, int, int, void*, int*, int) { return kOk; }
VANTY_API int VANTY_ExecuteFrom(int) { return kOk; }
VANTY_API int VANTY_EncryptionNegoziation(uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t*, uint16_t*) { return kOk; }
VANTY_API int VANTY_SharedSecret(const uint8_t*) { return kOk; }
VANTY_API int VANTY_GetLastError(void) { return kOk; }
VANTY_API int VANTY_ResetPlomtConfigStore(void) { return kOk; }
VANTY_API int VANTY_WritePlomtSetupData(int, int, int, int) { return kOk; }
VANTY_API int VANTY_UpgradePlomtFirmware(uint32_t, uint8_t*, int) { return kOk; }
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback, int) { return kOk; }
VANTY_API int VANTY_HostConfigEx(int, int, int) { return kOk; }
VANTY_API int VANTY_SetIP(void) { return kOk; }
VANTY_API int VANTY_GetPlomtConfigStore(uint8_t*, uint16_t*) { return kOk; }
VANTY_API int VANTY_GetExposureTarget(uint8_t*) { return kOk; }
VANTY_API int VANTY_GetLastErrorString(char*) { return kOk; }
VANTY_API int ForceSensingElementType(uint8_t, int*, int*, int*, int*) { return kOk; }
VANTY_API int VANTY_SetExposureTarget(int) { return kOk; }

VANTY_API int VANTY_StartCaptureImageRolled(void) { return kNotForThisScanner; }
VANTY_API int VANTY_StopCaptureImageRolled(void) { return kNotForThisScanner; }
VANTY_API int VANTY_TransferImageRolled(const uint8_t*, uint8_t*, int*, int*, int*) { return kNotForThisScanner; }

}  // extern "C"
