// The exported device, scanner-list and grab functions.
#include "export_boundary.hpp"
#include "tg/acquisition/device_calls.hpp"
#include "tg/acquisition/grab_loop.hpp"
#include "tg/acquisition/scanner_list.hpp"

namespace acq = tg::acquisition;
using acq::Export_OutsideGrab;
using acq::LibraryState;

namespace {

acq::GrabRequest Request(QorviscanWorkContext* context, int mode, uint16_t presenceThreshold,
                         const QorviscanAnalysisParams* params, float* quality, float stable, float timeout) {
  acq::GrabRequest r;
  // The SDK's records, whose layout this library shares.
  r.context = reinterpret_cast<tg::analysis::FingerWorkContext*>(context);
  r.params = reinterpret_cast<const tg::analysis::AnalysisParams*>(params);
  r.mode = mode;
  r.presenceThreshold = presenceThreshold;
  r.qualityOut = quality;
  r.stableSeconds = stable;
  r.timeoutSeconds = timeout;
  return r;
}

}  // namespace

QORVISCAN_API int QORVISCAN_GrabFingerprint(QorviscanWorkContext* context, void* parent, int x, int y, int mode,
                                            uint16_t presenceThreshold, const QorviscanAnalysisParams* params,
                                            float* quality, float stableSeconds, float timeoutSeconds) {
  return Export_OutsideGrab([&](LibraryState& lib) {
    acq::GrabDialogPlacement placement;
    placement.parent = parent;
    placement.x = x;
    placement.y = y;
    return acq::Grab_Fingerprint(
        lib, Request(context, mode, presenceThreshold, params, quality, stableSeconds, timeoutSeconds), placement);
  });
}

QORVISCAN_API int QORVISCAN_GrabFingerprintCallBack(QorviscanWorkContext* context, int mode, uint16_t presenceThreshold,
                                                    const QorviscanAnalysisParams* params, float* quality,
                                                    float stableSeconds, float timeoutSeconds, GrabCallback callback) {
  return Export_OutsideGrab([&](LibraryState& lib) {
    return acq::Grab_WithCallback(
        lib, Request(context, mode, presenceThreshold, params, quality, stableSeconds, timeoutSeconds), callback);
  });
}

QORVISCAN_API int QORVISCAN_GrabFingerprintSimple(QorviscanWorkContext* context, int mode, uint16_t presenceThreshold,
                                                  const QorviscanAnalysisParams* params, const char* appName,
                                                  int* quality100, int timeoutSeconds) {
  return Export_OutsideGrab([&](LibraryState& lib) {
    const acq::GrabRequest r = Request(context, mode, presenceThreshold, params, nullptr, 0.0f, float(timeoutSeconds));
    return acq::Grab_Simple(lib, r, appName, quality100);
  });
}

QORVISCAN_API int QORVISCAN_SetAcquisitionDPI(int dpi) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::SetAcquisitionDpi(lib, dpi); });
}

QORVISCAN_API int QORVISCAN_GetLastImageNormal(uint8_t* buffer, int* width, int* height, int dpi) {
  return Export_OutsideGrab(
      [&](LibraryState& lib) { return acq::GetLastImageNormal(lib, buffer, width, height, dpi); });
}

QORVISCAN_API int QORVISCAN_GetRandom(uint8_t* buffer, int length) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::GetRandom(lib, buffer, length); });
}

QORVISCAN_API int QORVISCAN_GetVANTYPresence(uint8_t* presence) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::GetPresence(lib, presence); });
}

QORVISCAN_API int QORVISCAN_ResumeVANTY(void) {
  return Export_OutsideGrab([](LibraryState& lib) { return acq::ResumeScanner(lib); });
}

QORVISCAN_API int QORVISCAN_StandbyVANTY(void) {
  return Export_OutsideGrab([](LibraryState& lib) { return acq::StandbyScanner(lib); });
}

QORVISCAN_API int QORVISCAN_EnumerateScanners(int* count) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::EnumerateScanners(lib, count); });
}

QORVISCAN_API int QORVISCAN_GetNextScanner(QorviscanDeviceInfo* info) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::GetNextScanner(lib, info); });
}

QORVISCAN_API int QORVISCAN_GetActiveDeviceInfo(QorviscanDeviceInfo* info) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::GetActiveDeviceInfo(lib, info); });
}

QORVISCAN_API int QORVISCAN_GetActiveScanner(int* id) {
  return acq::Export_Run([&](LibraryState& lib) {
    if (!id) return int(QORVISCAN_INVALID_ARGUMENT);
    *id = lib.channel.activeScannerId;
    return int(QORVISCAN_OK);
  });
}

QORVISCAN_API int QORVISCAN_SetActiveScanner(int id) {
  return Export_OutsideGrab([&](LibraryState& lib) { return acq::SetActiveScanner(lib, id); });
}
