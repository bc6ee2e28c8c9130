// SdkPort: the recognition SDK's device, grab and image calls that the SDK
// scanner class makes, one method per call with the SDK's arguments and
// statuses. RealSdkPort calls the SDK; tests hand the scanner a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qorvi.h"

namespace tg::enrollment {

// A preview callback of a callback grab: presence, quality, frame; answers
// 1 to capture now, 2 to cancel, 0 to go on.
using GrabFrameFn = std::function<int(int presence, int quality, uint8_t* pixels, uint16_t width, uint16_t height)>;

class SdkPort {
 public:
  virtual ~SdkPort() = default;
  virtual int Dev_SetActive(int scannerId) = 0;
  virtual int Dev_Enumerate(int* count) = 0;
  virtual int Dev_GetNext(QorviDeviceInfo* info) = 0;
  virtual int Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) = 0;
  virtual int Dev_ActivateCleaning(int clean, int showButton) = 0;
  virtual int Dev_EnterAutoDetection() = 0;
  virtual int Dev_Presence(uint8_t* percent) = 0;
  virtual int Dev_ExitAutoDetection() = 0;
  virtual int Dev_Standby() = 0;
  virtual int Dev_SetFakeDetection(int on, int reserved) = 0;
  virtual int Dev_EnlightIndicationLed(int mask) = 0;
  virtual int Dev_SetFingerprintLedColor(const uint8_t* colours) = 0;
  virtual int Fing_MuteAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) = 0;
  virtual int Fing_AcquireSupervised(void* parent, int x, int y, float* quality) = 0;
  // The supervised callback grab; onFrame runs on the calling thread's grab.
  virtual int Fing_CallBackAcquireSupervised(float* quality, const GrabFrameFn& onFrame) = 0;
  virtual int Fing_EnableAcquisitionRollMode(int on, int windowKind) = 0;
  // The current image at 500 dpi (Qorvi_Fing_SaveToMemory of kind 2 into
  // the port's buffer), copied out row after row.
  virtual int SaveCurrentImage(std::vector<uint8_t>* pixels, int* width, int* height) = 0;
};

// The SDK of the process, through a buffer of its own.
std::unique_ptr<SdkPort> MakeRealSdkPort();

}  // namespace tg::enrollment
