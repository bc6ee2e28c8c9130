// The capture, transfer, rolled-capture and image-setting calls of the
// legacy driver's VANTY_* interface over a driver (the process's, or a
// test's).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "capture/imaging.hpp"
#include "interface/legacy_driver.hpp"

namespace tg::legacy {

// What the image calls keep for one driver: the image steps, the roll, the
// parameter state, the last raw frame and the type it was transferred as.
struct ImagingCalls {
  explicit ImagingCalls(LegacyDriver& driver, ParamState& params) : d(driver), paramState(params) {}
  LegacyDriver& d;
  ParamState& paramState;
  ImagingState state;
  PhaseRecord phase;
  // The last frame as received. It holds a frame only from a successful
  // transfer until the next transfer into it starts: a failed transfer
  // leaves nothing (rawHeld false, rawType 0), a refused one leaves it as it was.
  std::vector<uint8_t> raw;
  bool rawHeld = false;
  std::vector<uint8_t> input;  // an oriented frame for the correction
  int rawType = 0;             // the type of the last transferred image; a capture forgets it
  ChannelBalance balance;      // the channel balance the exposure set-up found
};

int Call_CaptureImage(ImagingCalls& c);
int Call_TransferImage(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int type);
// Variants other than 2 capture and transfer; variant 2 grabs the plain
// image with the driver's own nonce.
int Call_GrabAndTransferImage(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int type);
int Call_TransferImageNormal(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int* width, int* height, int type);
int Call_FingerPresence(ImagingCalls& c, uint8_t* presence);
int Call_StartCaptureImageRolled(ImagingCalls& c);
int Call_StopCaptureImageRolled(ImagingCalls& c);
int Call_TransferImageRolled(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int* width, int* height,
                             int* contrast);
int Call_GetContrastLevel(ImagingCalls& c, int* level);
int Call_SetContrastLevel(ImagingCalls& c, int level);
int Call_GetBackgroundCompensationWhite(ImagingCalls& c, uint8_t* white);
int Call_SetBackgroundCompensationWhite(ImagingCalls& c, uint8_t white);
int Call_GetBackgroundCompensation(ImagingCalls& c, int* on);
int Call_SetBackgroundCompensation(ImagingCalls& c, int on);
int Call_SetCleanImage(ImagingCalls& c);
int Call_CheckExposure(ImagingCalls& c, int* ok);
int Call_ExposureSetup(ImagingCalls& c, ExposureCallback callback, int user);
int Call_GetExposureTarget(ImagingCalls& c, uint8_t* target);
int Call_GetLastImageNormal(ImagingCalls& c, uint8_t* out, int* width, int* height, int dpi);
int Call_ContrastImage(ImagingCalls& c, uint8_t block, uint8_t* map);
int Call_CaptureImageArray(ImagingCalls& c, uint16_t mode, int* size);
int Call_TransferImageArray(ImagingCalls& c, uint8_t* out, int n);
int Call_GetOutputDPI(ImagingCalls& c, int* dpi);
int Call_SetOutputDPI(ImagingCalls& c, int dpi);
int Call_GetSensingElementType(ImagingCalls& c, int* type, int* width, int* height, int* halfWidth, int* secondHeight);
int Call_SensorReset(ImagingCalls& c, uint8_t kind, uint16_t* out);
int Call_SetExposureTarget(ImagingCalls& c, int target);

// The driver's image-setting hooks over the image calls calls() gives (at
// each use, so the process's calls can be made after the driver).
ImageSettingHooks ImagingCalls_Hooks(std::function<ImagingCalls&()> calls);

}  // namespace tg::legacy
