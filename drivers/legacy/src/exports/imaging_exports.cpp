// The capture, transfer, rolled-capture and image-setting calls of the
// legacy driver's VANTY_* interface, over the process-wide driver.
#include "interface/imaging_calls.hpp"
#include "vanty.h"

using tg::legacy::ImagingCalls_Process;

extern "C" {

VANTY_API int VANTY_CaptureImage(void) { return tg::legacy::Call_CaptureImage(ImagingCalls_Process()); }
VANTY_API int VANTY_TransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return tg::legacy::Call_TransferImage(ImagingCalls_Process(), challenge, out, type);
}
VANTY_API int VANTY_GrabAndTransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return tg::legacy::Call_GrabAndTransferImage(ImagingCalls_Process(), challenge, out, type);
}
VANTY_API int VANTY_TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        uint8_t type) {
  return tg::legacy::Call_TransferImageNormal(ImagingCalls_Process(), challenge, out, width, height, type);
}
VANTY_API int VANTY_FingerPresence(uint8_t* presence) {
  return tg::legacy::Call_FingerPresence(ImagingCalls_Process(), presence);
}
VANTY_API int VANTY_StartCaptureImageRolled(void) {
  return tg::legacy::Call_StartCaptureImageRolled(ImagingCalls_Process());
}
VANTY_API int VANTY_StopCaptureImageRolled(void) {
  return tg::legacy::Call_StopCaptureImageRolled(ImagingCalls_Process());
}
VANTY_API int VANTY_TransferImageRolled(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        int* contrast) {
  return tg::legacy::Call_TransferImageRolled(ImagingCalls_Process(), challenge, out, width, height, contrast);
}
VANTY_API int VANTY_GetBackgroundCompensation(int* on) {
  return tg::legacy::Call_GetBackgroundCompensation(ImagingCalls_Process(), on);
}
VANTY_API int VANTY_SetBackgroundCompensation(int on) {
  return tg::legacy::Call_SetBackgroundCompensation(ImagingCalls_Process(), on);
}
VANTY_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white) {
  return tg::legacy::Call_GetBackgroundCompensationWhite(ImagingCalls_Process(), white);
}
VANTY_API int VANTY_SetBackgroundCompensationWhite(uint8_t white) {
  return tg::legacy::Call_SetBackgroundCompensationWhite(ImagingCalls_Process(), white);
}
VANTY_API int VANTY_GetContrastLevel(int* level) {
  return tg::legacy::Call_GetContrastLevel(ImagingCalls_Process(), level);
}
VANTY_API int VANTY_SetContrastLevel(int level) {
  return tg::legacy::Call_SetContrastLevel(ImagingCalls_Process(), level);
}
VANTY_API int VANTY_SetCleanImage(void) { return tg::legacy::Call_SetCleanImage(ImagingCalls_Process()); }
VANTY_API int VANTY_CheckExposure(int* ok) { return tg::legacy::Call_CheckExposure(ImagingCalls_Process(), ok); }
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user) {
  return tg::legacy::Call_ExposureSetup(ImagingCalls_Process(), callback, user);
}
VANTY_API int VANTY_SetExposureTarget(int target) {
  return tg::legacy::Call_SetExposureTarget(ImagingCalls_Process(), target);
}
VANTY_API int VANTY_GetExposureTarget(uint8_t* target) {
  return tg::legacy::Call_GetExposureTarget(ImagingCalls_Process(), target);
}

VANTY_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  return tg::legacy::Call_GetLastImageNormal(ImagingCalls_Process(), out, width, height, dpi);
}
VANTY_API int VANTY_ContrastImage(uint8_t block, uint8_t* map) {
  return tg::legacy::Call_ContrastImage(ImagingCalls_Process(), block, map);
}
VANTY_API int VANTY_CaptureImageArray(uint16_t mode, int* size) {
  return tg::legacy::Call_CaptureImageArray(ImagingCalls_Process(), mode, size);
}
VANTY_API int VANTY_TransferImageArray(uint8_t* out, int length) {
  return tg::legacy::Call_TransferImageArray(ImagingCalls_Process(), out, length);
}
VANTY_API int VANTY_GetOutputDPI(int* dpi) { return tg::legacy::Call_GetOutputDPI(ImagingCalls_Process(), dpi); }
VANTY_API int VANTY_SetOutputDPI(int dpi) { return tg::legacy::Call_SetOutputDPI(ImagingCalls_Process(), dpi); }
VANTY_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  return tg::legacy::Call_GetSensingElementType(ImagingCalls_Process(), type, width, height, halfWidth, secondHeight);
}
VANTY_API int VANTY_SensorReset(uint8_t kind, uint16_t* out) {
  return tg::legacy::Call_SensorReset(ImagingCalls_Process(), kind, out);
}

}  // extern "C"
