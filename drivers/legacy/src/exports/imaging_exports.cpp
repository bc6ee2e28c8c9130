// The capture, transfer, rolled-capture and image-setting calls of the
// legacy driver's VANTY_* interface, over the process-wide driver.
#include "exports/deliverable.hpp"
#include "vanty.h"

using tg::legacy::Driver;

extern "C" {

VANTY_API int VANTY_CaptureImage(void) { return tg::legacy::Call_CaptureImage(*Driver().imaging); }
VANTY_API int VANTY_TransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return tg::legacy::Call_TransferImage(*Driver().imaging, challenge, out, type);
}
VANTY_API int VANTY_GrabAndTransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type) {
  return tg::legacy::Call_GrabAndTransferImage(*Driver().imaging, challenge, out, type);
}
VANTY_API int VANTY_TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        uint8_t type) {
  return tg::legacy::Call_TransferImageNormal(*Driver().imaging, challenge, out, width, height, type);
}
VANTY_API int VANTY_FingerPresence(uint8_t* presence) {
  return tg::legacy::Call_FingerPresence(*Driver().imaging, presence);
}
VANTY_API int VANTY_StartCaptureImageRolled(void) {
  return tg::legacy::Call_StartCaptureImageRolled(*Driver().imaging);
}
VANTY_API int VANTY_StopCaptureImageRolled(void) { return tg::legacy::Call_StopCaptureImageRolled(*Driver().imaging); }
VANTY_API int VANTY_TransferImageRolled(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        int* contrast) {
  return tg::legacy::Call_TransferImageRolled(*Driver().imaging, challenge, out, width, height, contrast);
}
VANTY_API int VANTY_GetBackgroundCompensation(int* on) {
  return tg::legacy::Call_GetBackgroundCompensation(*Driver().imaging, on);
}
VANTY_API int VANTY_SetBackgroundCompensation(int on) {
  return tg::legacy::Call_SetBackgroundCompensation(*Driver().imaging, on);
}
VANTY_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white) {
  return tg::legacy::Call_GetBackgroundCompensationWhite(*Driver().imaging, white);
}
VANTY_API int VANTY_SetBackgroundCompensationWhite(uint8_t white) {
  return tg::legacy::Call_SetBackgroundCompensationWhite(*Driver().imaging, white);
}
VANTY_API int VANTY_GetContrastLevel(int* level) { return tg::legacy::Call_GetContrastLevel(*Driver().imaging, level); }
VANTY_API int VANTY_SetContrastLevel(int level) { return tg::legacy::Call_SetContrastLevel(*Driver().imaging, level); }
VANTY_API int VANTY_SetCleanImage(void) { return tg::legacy::Call_SetCleanImage(*Driver().imaging); }
VANTY_API int VANTY_CheckExposure(int* ok) { return tg::legacy::Call_CheckExposure(*Driver().imaging, ok); }
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user) {
  return tg::legacy::Call_ExposureSetup(*Driver().imaging, callback, user);
}
VANTY_API int VANTY_SetExposureTarget(int target) {
  return tg::legacy::Call_SetExposureTarget(*Driver().imaging, target);
}
VANTY_API int VANTY_GetExposureTarget(uint8_t* target) {
  return tg::legacy::Call_GetExposureTarget(*Driver().imaging, target);
}

VANTY_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  return tg::legacy::Call_GetLastImageNormal(*Driver().imaging, out, width, height, dpi);
}
VANTY_API int VANTY_ContrastImage(uint8_t block, uint8_t* map) {
  return tg::legacy::Call_ContrastImage(*Driver().imaging, block, map);
}
VANTY_API int VANTY_CaptureImageArray(uint16_t mode, int* size) {
  return tg::legacy::Call_CaptureImageArray(*Driver().imaging, mode, size);
}
VANTY_API int VANTY_TransferImageArray(uint8_t* out, int length) {
  return tg::legacy::Call_TransferImageArray(*Driver().imaging, out, length);
}
VANTY_API int VANTY_GetOutputDPI(int* dpi) { return tg::legacy::Call_GetOutputDPI(*Driver().imaging, dpi); }
VANTY_API int VANTY_SetOutputDPI(int dpi) { return tg::legacy::Call_SetOutputDPI(*Driver().imaging, dpi); }
VANTY_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  return tg::legacy::Call_GetSensingElementType(*Driver().imaging, type, width, height, halfWidth, secondHeight);
}
VANTY_API int VANTY_SensorReset(uint8_t kind, uint16_t* out) {
  return tg::legacy::Call_SensorReset(*Driver().imaging, kind, out);
}

}  // extern "C"
