// The acquisition library as the SDK calls it: the 27 QORVISCAN_* functions
// the SDK uses, as a table of flat functions. The default table is the
// linked acquisition library (libqorvi.so links libqorviscan.so); tests
// install a recording fake.
#pragma once

#include <cstdint>

#include "qorviscan.h"

namespace tg::sdk {

// ConfigSwitchState values of the scanner switches.
inline constexpr uint8_t kSwitchOn = QORVISCAN_SWITCH_ON;
inline constexpr uint8_t kSwitchOff = QORVISCAN_SWITCH_OFF;
inline constexpr int kLedCount = QORVISCAN_LED_FINGERS;

// QorviscanStatus of a call the library does not support.
inline constexpr int kAcquisitionNotSupported = QORVISCAN_NOT_SUPPORTED;

struct AcquisitionPort {
  decltype(&::QORVISCAN_InitScanner) initScanner;
  decltype(&::QORVISCAN_ReleaseScanner) releaseScanner;
  decltype(&::QORVISCAN_UnloadScanDLL) unloadScanDll;
  decltype(&::QORVISCAN_SetLanguage) setLanguage;
  decltype(&::QORVISCAN_GrabFingerprint) grabFingerprint;
  decltype(&::QORVISCAN_GrabFingerprintCallBack) grabFingerprintCallBack;
  decltype(&::QORVISCAN_GrabFingerprintSimple) grabFingerprintSimple;
  decltype(&::QORVISCAN_EnableAcquisitionRollMode) enableAcquisitionRollMode;
  decltype(&::QORVISCAN_SetVANTYFakeDetection) setVantyFakeDetection;
  decltype(&::QORVISCAN_CleanImageOnStart) cleanImageOnStart;
  decltype(&::QORVISCAN_SetAcquisitionDPI) setAcquisitionDpi;
  // The last grabbed frame again at dpi, into buffer (1824 x 1708 bytes).
  decltype(&::QORVISCAN_GetLastImageNormal) getLastImageNormal;
  decltype(&::QORVISCAN_GetRandom) getRandom;
  decltype(&::QORVISCAN_GetVANTYPresence) getVantyPresence;
  decltype(&::QORVISCAN_ResumeVANTY) resumeVanty;
  decltype(&::QORVISCAN_StandbyVANTY) standbyVanty;
  decltype(&::QORVISCAN_EnumerateScanners) enumerateScanners;
  decltype(&::QORVISCAN_GetNextScanner) getNextScanner;
  decltype(&::QORVISCAN_GetActiveDeviceInfo) getActiveDeviceInfo;
  decltype(&::QORVISCAN_SetActiveScanner) setActiveScanner;
  decltype(&::QORVISCAN_SetFingerprintLedColor) setFingerprintLedColor;
  decltype(&::QORVISCAN_EnlightIndicationLed) enlightIndicationLed;
  // Null pointers leave their setting as it is.
  decltype(&::QORVISCAN_SetVANTYConfig) setVantyConfig;
  decltype(&::QORVISCAN_GetVANTYConfig) getVantyConfig;
  decltype(&::QORVISCAN_GetAcquisitionTarget) getAcquisitionTarget;
  decltype(&::QORVISCAN_SetAcquisitionTarget) setAcquisitionTarget;
  decltype(&::QORVISCAN_MOB) mob;
};

// The table of the linked acquisition library.
const AcquisitionPort& Acquisition_LinkedPort();

const AcquisitionPort& Acquisition_Port();

// Installs a table (kept by pointer); null restores the linked library.
void Acquisition_SetPort(const AcquisitionPort* port);

// CheckExitAutodetection: performs a pending exit from auto-detection.
// 0 when none is pending; else 20 without a session, 119 while the scanner
// is busy; then, clearing the pending flag, the bracket around "light and
// switches 2 and 3 off" and "all ten LED colours 0". The first failing
// status unchanged (after the release), else the release status.
int AutoDetection_CheckExit();

}  // namespace tg::sdk
