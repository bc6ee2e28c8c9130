// The device and acquisition calls over the acquisition library: the
// status mapping, the bracket of device access, the grabs into the current
// work context with the SDK's language, parameters and rotation, the busy
// flag, and the scanner records re-laid for the SDK's callers.
#pragma once

#include <cstdint>

#include "qorvi.h"
#include "qorviscan.h"

namespace tg::sdk {

// An acquisition status as the SDK returns it: 0, else 100 + n.
int Acquisition_Status(int status);

// A grab's status: 1 (cancelled) 16, 2 (time-out) 3, else as above.
int Acquisition_GrabStatus(int status);

// The SDK's record of a scanner, field by field from the library's (after
// zeroing), the model name ending within its field.
void DeviceInfo_Copy(const QorviscanDeviceInfo& from, QorviDeviceInfo& to);

// How a grab reaches the acquisition library.
enum class GrabKind {
  Dialog,    // QORVISCAN_GrabFingerprint (mode 6: silent)
  Callback,  // QORVISCAN_GrabFingerprintCallBack
};

struct GrabCall {
  GrabKind kind = GrabKind::Dialog;
  void* parent = nullptr;
  int x = -1, y = -1;
  int mode = QORVISCAN_MODE_AUTOMATIC;
  int presenceThreshold = 0;
  float timeoutSeconds = 0.0f, stableSeconds = 0.0f;
  float* quality = nullptr;
  GrabCallback callback = nullptr;
  // The grabbed image becomes the current image (turned when the rotation
  // asks for it); otherwise it is left in the context only.
  bool becomesCurrent = true;
};

// Dev_Grab: 20, 119, the bracket, the language, the grab with the busy flag
// held, the current image; the grab's status mapped.
int Dev_Grab(const GrabCall& call);

// Dev_GrabForApplication: the simple grab of the authenticator (no
// initialised check, the busy flag not taken).
int Dev_GrabForApplication(int mode, const char* appName, int presenceThreshold, int timeoutSeconds, int* quality100);

// Dev_GetRandom: scanner random bytes in a bracket; the library's status
// unchanged (100 + n when the bracket cannot start).
int Dev_GetRandom(uint8_t* buffer, int length);

// The exports' bodies.
int Dev_Presence(uint8_t* percent);
int Dev_EnterAutoDetection();
int Dev_Enumerate(int* count);
int Dev_GetNext(QorviDeviceInfo* info);
int Dev_GetActive(QorviDeviceInfo* info);
int Dev_SetActive(int scannerId);
int Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);
int Dev_GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);
int Dev_Resume();
int Dev_Standby();
int Dev_SetAcquisitionDpi(int dpi);
int Dev_EnableRollMode(int on, int windowKind);
int Dev_MuteFast(uint8_t* image, int* width, int* height, const GrabCall& call);

}  // namespace tg::sdk
