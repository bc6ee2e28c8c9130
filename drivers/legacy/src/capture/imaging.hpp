// Background compensation, the clean image, rolled capture and the exposure
// calls of legacy scanners: what the driver decides around the captures,
// transfers and parameter exchanges these calls make.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/capture_steps.hpp"
#include "rolled/roll.hpp"
#include "vanty.h"

namespace tg::legacy {

// The channel as these calls see it: parameters, captures and presence as
// in ParamDevice, and the transfers and exposure control of the driver.
class ImagingDevice : public ParamDevice {
 public:
  // The oriented frame of an image type, through the image steps as the
  // driver's compensation flags stand.
  virtual int TransferImage(int imageType, std::vector<uint8_t>& frame) = 0;
  int TransferFullImage(std::vector<uint8_t>& frame) override { return TransferImage(VANTY_IMAGE_FULL, frame); }
  virtual int CheckExposure(int* ok) = 0;
  virtual int ExposureSetup() = 0;
  // Writes the settings kept in the configuration record.
  virtual int SaveSettings() = 0;
};

struct ImagingState {
  ImageStepsState steps;
  RollState roll;
  bool rollMode = false;
  bool cleanBeforeRoll = false;  // the clean level outlives a roll only when it existed before
  int backgroundState = 0;       // the scanner's background state byte
  int secondState = 0;
};

struct ImagingContext {
  ImagingDevice* device = nullptr;
  ParamContext params;  // params.device is the same device
  ImagingState* state = nullptr;
  StoredBlockReader readStored;
  int byteOrder = 2;  // of the link, for the stored background's lengths
};

// Compensation off clears both background flags and saves the settings.
// On: nothing more with a background already taken; otherwise the
// background is taken from frames, from the scanner's store or left for the
// scanner to take, by what the scanner reports (see the implementation).
// Ends with the settings saved; their failure is returned.
int Imaging_SetCompensation(ImagingContext& ctx, bool on);

// Takes the reference frame of an empty platen: 7 when a finger lies on it.
int Imaging_SetCleanImage(ImagingContext& ctx);

// Rolled capture, families 3 and 4 only (else 103).
int Imaging_StartRolled(ImagingContext& ctx);
int Imaging_StopRolled(ImagingContext& ctx);

// Families 6, 7 and 9 report 2.2 times the scanner's presence (at most 255).
int Imaging_ScalePresence(int family, int presence);

// The exposure check runs with compensation suspended; the set-up with it
// off, switched on again afterwards when it was on or the family can take a
// background.
int Imaging_CheckExposure(ImagingContext& ctx, int* ok);
int Imaging_ExposureSetup(ImagingContext& ctx);

}  // namespace tg::legacy
