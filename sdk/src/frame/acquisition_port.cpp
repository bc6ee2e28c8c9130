#include "tg/sdk/frame/acquisition_port.hpp"

#include "qorvi.h"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {
namespace {

const AcquisitionPort kLinked = {QORVISCAN_InitScanner,
                                 QORVISCAN_ReleaseScanner,
                                 QORVISCAN_UnloadScanDLL,
                                 QORVISCAN_SetLanguage,
                                 QORVISCAN_GrabFingerprint,
                                 QORVISCAN_GrabFingerprintCallBack,
                                 QORVISCAN_GrabFingerprintSimple,
                                 QORVISCAN_EnableAcquisitionRollMode,
                                 QORVISCAN_SetVANTYFakeDetection,
                                 QORVISCAN_CleanImageOnStart,
                                 QORVISCAN_SetAcquisitionDPI,
                                 QORVISCAN_GetLastImageNormal,
                                 QORVISCAN_GetRandom,
                                 QORVISCAN_GetVANTYPresence,
                                 QORVISCAN_ResumeVANTY,
                                 QORVISCAN_StandbyVANTY,
                                 QORVISCAN_EnumerateScanners,
                                 QORVISCAN_GetNextScanner,
                                 QORVISCAN_GetActiveDeviceInfo,
                                 QORVISCAN_SetActiveScanner,
                                 QORVISCAN_SetFingerprintLedColor,
                                 QORVISCAN_EnlightIndicationLed,
                                 QORVISCAN_SetVANTYConfig,
                                 QORVISCAN_GetVANTYConfig,
                                 QORVISCAN_GetAcquisitionTarget,
                                 QORVISCAN_SetAcquisitionTarget,
                                 QORVISCAN_MOB};
const AcquisitionPort* gPort = &kLinked;

}  // namespace

const AcquisitionPort& Acquisition_LinkedPort() { return kLinked; }
const AcquisitionPort& Acquisition_Port() { return *gPort; }
void Acquisition_SetPort(const AcquisitionPort* port) { gPort = port ? port : &kLinked; }

int AutoDetection_CheckExit() {
  SdkState& s = Sdk_State();
  if (!s.autoDetectionExitPending) return QORVI_OK;
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (s.scannerBusy) return QORVI_SCANNER_BUSY;
  s.autoDetectionExitPending = 0;
  const AcquisitionPort& port = Acquisition_Port();
  int status = port.initScanner();
  if (status == 0) {
    uint8_t light = kSwitchOff, switch2 = kSwitchOff, switch3 = kSwitchOff;
    status = port.setVantyConfig(nullptr, &light, &switch2, &switch3);
  }
  if (status == 0) {
    const uint8_t colours[kLedCount] = {};
    status = port.setFingerprintLedColor(colours);
  }
  const int release = port.releaseScanner();
  return status != 0 ? status : release;
}

}  // namespace tg::sdk
