// The exported device and acquisition calls.
#include "qorvi.h"
#include "tg/sdk/device/device_calls.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

using namespace tg::sdk;

namespace {

constexpr float kPercent = 100.0f;

GrabCall DialogGrab(void* parent, int x, int y, int mode, float* quality) {
  GrabCall c;
  c.parent = parent;
  c.x = x;
  c.y = y;
  c.mode = mode;
  c.quality = quality;
  return c;
}

GrabCall CallbackGrab(int mode, float* quality, GrabCallback callback) {
  GrabCall c;
  c.kind = GrabKind::Callback;
  c.mode = mode;
  c.quality = quality;
  c.callback = callback;
  return c;
}

GrabCall Timed(GrabCall c, int presenceThreshold, float timeoutSec, float stableSec) {
  c.presenceThreshold = presenceThreshold;
  c.timeoutSeconds = timeoutSec;
  c.stableSeconds = stableSec;
  return c;
}

// The calls that take no other check than the session's.
template <typename F>
int WithSession(F&& body) {
  return Boundary_Status([&] { return Sdk_State().initialised ? body() : int(QORVI_NOT_INITIALISED); });
}

// The calls that also wait for the scanner.
template <typename F>
int WithScanner(F&& body) {
  return WithSession([&] { return Sdk_State().scannerBusy ? int(QORVI_SCANNER_BUSY) : body(); });
}

}  // namespace

QORVI_API QorviStatus Qorvi_Fing_AcquireAutomatic(void* parent, int x, int y, float* quality, int presenceThreshold,
                                                  float timeoutSec, float stableSec) {
  return Boundary_Status([&] {
    return Dev_Grab(
        Timed(DialogGrab(parent, x, y, QORVISCAN_MODE_AUTOMATIC, quality), presenceThreshold, timeoutSec, stableSec));
  });
}

QORVI_API QorviStatus Qorvi_Fing_AcquireSupervised(void* parent, int x, int y, float* quality) {
  return Boundary_Status([&] { return Dev_Grab(DialogGrab(parent, x, y, QORVISCAN_MODE_SUPERVISED, quality)); });
}

QORVI_API QorviStatus Qorvi_Fing_CallBackAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec,
                                                          float stableSec, GrabCallback callback) {
  return Boundary_Status([&] {
    return Dev_Grab(
        Timed(CallbackGrab(QORVISCAN_MODE_AUTOMATIC, quality, callback), presenceThreshold, timeoutSec, stableSec));
  });
}

QORVI_API QorviStatus Qorvi_Fing_CallBackAcquireSupervised(float* quality, GrabCallback callback) {
  return Boundary_Status([&] { return Dev_Grab(CallbackGrab(QORVISCAN_MODE_SUPERVISED, quality, callback)); });
}

QORVI_API QorviStatus Qorvi_Fing_MuteAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec,
                                                      float stableSec) {
  return Boundary_Status([&] {
    return Dev_Grab(
        Timed(DialogGrab(nullptr, -1, -1, QORVISCAN_MODE_SILENT, quality), presenceThreshold, timeoutSec, stableSec));
  });
}

QORVI_API QorviStatus Qorvi_Fing_MuteAcquireAutomaticFast(uint8_t* image, int* width, int* height, float* quality,
                                                          int presenceThreshold, float timeoutSec, float stableSec) {
  return Boundary_Status([&] {
    return Dev_MuteFast(
        image, width, height,
        Timed(DialogGrab(nullptr, -1, -1, QORVISCAN_MODE_SILENT, quality), presenceThreshold, timeoutSec, stableSec));
  });
}

QORVI_API QorviStatus Qorvi_Fing_EnableAcquisitionRollMode(int on, int windowKind) {
  return Boundary_Status([&] { return Dev_EnableRollMode(on, windowKind); });
}

QORVI_API float Qorvi_H_NormalizeQuality(int q) { return float(q) / kPercent; }

QORVI_API QorviStatus Qorvi_Dev_EnterAutoDetection(void) {
  return Boundary_Status([] { return Dev_EnterAutoDetection(); });
}

QORVI_API QorviStatus Qorvi_Dev_ExitAutoDetection(void) {
  return WithScanner([] {
    Sdk_State().autoDetectionExitPending = 1;
    return int(QORVI_OK);
  });
}

QORVI_API QorviStatus Qorvi_Dev_Enumerate(int* count) {
  return Boundary_Status([&] { return Dev_Enumerate(count); });
}

QORVI_API QorviStatus Qorvi_Dev_GetNext(QorviDeviceInfo* info) {
  return Boundary_Status([&] { return Dev_GetNext(info); });
}

QORVI_API QorviStatus Qorvi_Dev_GetActive(QorviDeviceInfo* info) {
  return Boundary_Status([&] { return Dev_GetActive(info); });
}

QORVI_API QorviStatus Qorvi_Dev_SetActive(int scannerId) {
  return Boundary_Status([&] { return Dev_SetActive(scannerId); });
}

QORVI_API QorviStatus Qorvi_Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Boundary_Status([&] { return Dev_SetConfig(previewMode, light, switch2, switch3); });
}

QORVI_API QorviStatus Qorvi_Dev_GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Boundary_Status([&] { return Dev_GetConfig(previewMode, light, switch2, switch3); });
}

QORVI_API QorviStatus Qorvi_Dev_Presence(uint8_t* percent) {
  return Boundary_Status([&] { return Dev_Presence(percent); });
}

QORVI_API QorviStatus Qorvi_Dev_Resume(void) {
  return Boundary_Status([] { return Dev_Resume(); });
}

QORVI_API QorviStatus Qorvi_Dev_Standby(void) {
  return Boundary_Status([] { return Dev_Standby(); });
}

QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionDPI(int dpi) {
  return Boundary_Status([&] { return Dev_SetAcquisitionDpi(dpi); });
}

QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionTarget(int target) {
  return WithScanner([&] { return Acquisition_Status(Acquisition_Port().setAcquisitionTarget(target)); });
}

QORVI_API QorviStatus Qorvi_H_VEYRA_GetAcquisitionTarget(int* target) {
  return WithSession([&] {
    if (!target) return int(QORVI_INVALID_PARAMETER);
    char value = 0;
    const int status = Acquisition_Port().getAcquisitionTarget(&value);
    if (status == 0) *target = value;
    return Acquisition_Status(status);
  });
}

QORVI_API QorviStatus Qorvi_Dev_SetFakeDetection(int on, int reserved) {
  return WithScanner(
      [&] { return Acquisition_Status(Acquisition_Port().setVantyFakeDetection(char(on != 0), char(reserved))); });
}

QORVI_API QorviStatus Qorvi_Dev_ActivateCleaning(int clean, int showButton) {
  return WithScanner([&] { return Acquisition_Port().cleanImageOnStart(clean, showButton); });
}

QORVI_API QorviStatus Qorvi_Dev_EnlightIndicationLed(int mask) {
  return WithScanner([&] { return Acquisition_Port().enlightIndicationLed(mask); });
}

QORVI_API QorviStatus Qorvi_Dev_SetFingerprintLedColor(const uint8_t* colours) {
  return WithSession([&] { return Acquisition_Port().setFingerprintLedColor(colours); });
}

QORVI_API QorviStatus Qorvi_Dev_ForceScannerConnection(void) {
  return WithSession([] { return int(QORVI_OK); });
}
