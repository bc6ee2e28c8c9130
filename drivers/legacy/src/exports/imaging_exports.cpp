// The capture, transfer, rolled-capture and image-setting calls of the
// legacy driver's VANTY_* interface, over the process-wide driver.
#include "exports/export_call.hpp"
#include "vanty.h"

using namespace tg::legacy;

extern "C" {

VANTY_API int VANTY_CaptureImage(void) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_CaptureImage(c); });
}
VANTY_API int VANTY_TransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_TransferImage(c, challenge, out, type); });
}
VANTY_API int VANTY_GrabAndTransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GrabAndTransferImage(c, challenge, out, type); });
}
VANTY_API int VANTY_TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        uint8_t type) {
  return Export_Imaging(
      [&](ImagingCalls& c) { return Call_TransferImageNormal(c, challenge, out, width, height, type); });
}
VANTY_API int VANTY_FingerPresence(uint8_t* presence) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_FingerPresence(c, presence); });
}
VANTY_API int VANTY_StartCaptureImageRolled(void) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_StartCaptureImageRolled(c); });
}
VANTY_API int VANTY_StopCaptureImageRolled(void) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_StopCaptureImageRolled(c); });
}
VANTY_API int VANTY_TransferImageRolled(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        int* contrast) {
  return Export_Imaging(
      [&](ImagingCalls& c) { return Call_TransferImageRolled(c, challenge, out, width, height, contrast); });
}
VANTY_API int VANTY_GetBackgroundCompensation(int* on) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetBackgroundCompensation(c, on); });
}
VANTY_API int VANTY_SetBackgroundCompensation(int on) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetBackgroundCompensation(c, on); });
}
VANTY_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetBackgroundCompensationWhite(c, white); });
}
VANTY_API int VANTY_SetBackgroundCompensationWhite(uint8_t white) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetBackgroundCompensationWhite(c, white); });
}
VANTY_API int VANTY_GetContrastLevel(int* level) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetContrastLevel(c, level); });
}
VANTY_API int VANTY_SetContrastLevel(int level) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetContrastLevel(c, level); });
}
VANTY_API int VANTY_SetCleanImage(void) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetCleanImage(c); });
}
VANTY_API int VANTY_CheckExposure(int* ok) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_CheckExposure(c, ok); });
}
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_ExposureSetup(c, callback, user); });
}
VANTY_API int VANTY_SetExposureTarget(int target) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetExposureTarget(c, target); });
}
VANTY_API int VANTY_GetExposureTarget(uint8_t* target) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetExposureTarget(c, target); });
}

VANTY_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetLastImageNormal(c, out, width, height, dpi); });
}
VANTY_API int VANTY_ContrastImage(uint8_t block, uint8_t* map) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_ContrastImage(c, block, map); });
}
VANTY_API int VANTY_CaptureImageArray(uint16_t mode, int* size) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_CaptureImageArray(c, mode, size); });
}
VANTY_API int VANTY_TransferImageArray(uint8_t* out, int length) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_TransferImageArray(c, out, length); });
}
VANTY_API int VANTY_GetOutputDPI(int* dpi) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_GetOutputDPI(c, dpi); });
}
VANTY_API int VANTY_SetOutputDPI(int dpi) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SetOutputDPI(c, dpi); });
}
VANTY_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  return Export_Imaging(
      [&](ImagingCalls& c) { return Call_GetSensingElementType(c, type, width, height, halfWidth, secondHeight); });
}
VANTY_API int VANTY_SensorReset(uint8_t kind, uint16_t* out) {
  return Export_Imaging([&](ImagingCalls& c) { return Call_SensorReset(c, kind, out); });
}

}  // extern "C"
