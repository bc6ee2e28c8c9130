/*
 * Switches empty-platen compensation on and off, takes the clean reference image and brackets
 * rolled captures, working through parameter exchanges and device calls. Turning compensation on
 * chooses a path by the scanner's background-store reply. A failed read takes the background from
 * captured frames. A state of 160 or more only prepares auto exposure. Any other state has the
 * scanner store and calibrate a background, which is then downloaded. The frame and scanner paths
 * switch the lights on while they work and write the earlier light bits back. ImagingState carries
 * the background states, the roll flags and the ImageStepsState the background steps fill.
 */
#include "capture/imaging.hpp"

#include <algorithm>

#include "tg/legacy/measure.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// A presence above this means a finger is on the platen.
constexpr int kFingerPresence = 20;
// The exposure target written while a background is taken.
constexpr int kBackgroundTarget = 220;
constexpr int kWhiteFrameState = 160;

// The read sends `sent` along, as the background-store read needs kBackgroundEmptyPlaten.
int Read(ImagingContext& ctx, int id, uint16_t* value, uint16_t sent = 0) {
  return Param_Configure(ctx.params, id, kParamRead, sent, value);
}
int Write(ImagingContext& ctx, int id, uint16_t value, uint16_t* reply = nullptr) {
  uint16_t ignored = 0;
  return Param_Configure(ctx.params, id, kParamWrite, value, reply ? reply : &ignored);
}

ImageSettingsContext Settings(ImagingContext& ctx) {
  // The lambda holds ctx by reference, so the returned context must not outlive ctx.
  return {&ctx.params, &ctx.state->steps, ctx.state->steps.scanner.family,
          [&ctx] { return ctx.device->SaveSettings(); }};
}

// A full frame with compensation off.
int TransferPlain(ImagingContext& ctx, std::vector<uint8_t>& frame) {
  ImageStepsState& st = ctx.state->steps;
  int status;
  {
    const CompensationSuspended off(st);
    status = ctx.device->TransferImage(VANTY_IMAGE_FULL, frame);
  }
  if (status == 0 && frame.size() != size_t(st.scanner.sensorWidth) * size_t(st.scanner.sensorHeight))
    return VANTY_ERR_CORRECTION;
  return status;
}

// The scanner cannot say whether it holds a background: take one from a
// frame, modelled when the platen was not empty.
int BackgroundFromFrames(ImagingContext& ctx, uint16_t bits) {
  ImageStepsState& st = ctx.state->steps;
  if ((bits & kLightsIllumination) == 0) {
    if (int s = Write(ctx, kParamLights, bits | kLightsIllumination)) return s;
  }
  std::vector<uint8_t> frame;
  int status = ctx.device->Capture();
  uint8_t presence = 0;
  if (status == 0) status = ctx.device->FingerPresence(&presence);
  if (status == 0 && presence > kFingerPresence) status = VANTY_ERR_EXPOSURE;
  if (status == 0) status = ctx.device->Capture();
  const bool checked = status == 0;
  // Any failure so far, a finger included, falls back to two captures without a presence check;
  // their frame may then need modelling.
  if (!checked) {
    status = ctx.device->Capture();
    if (status == 0) status = ctx.device->Capture();
  }
  // The lights go back before the transfer when the check passed, and after it otherwise.
  if (checked) Write(ctx, kParamLights, bits);
  if (status == 0) status = Write(ctx, kParamImageMode, kImageModeFull);
  if (status == 0) status = TransferPlain(ctx, frame);
  if (!checked) Write(ctx, kParamLights, bits);
  if (status != 0) {
    st.compensationOn = true;
    st.backgroundTaken = false;
    return status;
  }
  const int w = st.scanner.sensorWidth, h = st.scanner.sensorHeight;
  if (!checked && !Background_IsEmptyPlaten(st, frame.data(), w, h)) {
    std::vector<uint8_t> model(frame.size());
    // A frame that is not an empty platen is replaced by a synthetic model before it becomes the
    // background.
    Background_Synthetic(frame.data(), model.data(), w, h, 15);
    frame.swap(model);
  }
  Background_FromFrame(st, frame.data(), w, h);
  ImageSettingsContext settings = Settings(ctx);
  return Settings_SetWhiteLevel(settings, st.whiteLevel);
}

// The scanner takes the background itself: store the empty platen, then
// calibrate the exposure, then download what it stored.
int BackgroundFromScanner(ImagingContext& ctx, uint16_t bits) {
  ImagingState& is = *ctx.state;
  ImageStepsState& st = is.steps;
  if ((bits & kLightsIllumination) == 0) {
    if (int s = Write(ctx, kParamLights, bits | kLightsIllumination)) return s;
  }
  // Restores the lights and leaves compensation on with no background; the exposure failure below
  // restores only the lights.
  auto fail = [&](int status) {
    Write(ctx, kParamLights, bits);
    st.compensationOn = true;
    st.backgroundTaken = false;
    return status;
  };
  st.exposureTarget = kBackgroundTarget;
  Write(ctx, kParamExposureTarget, kBackgroundTarget);
  if (Family_BackgroundCapable(st.scanner.family)) {
    int ok = 0;
    int s = ctx.device->CheckExposure(&ok);
    // Exposure set-up runs only when the check reports the exposure as not right.
    if (s == 0 && !ok) s = ctx.device->ExposureSetup();
    if (s != 0) {
      Write(ctx, kParamLights, bits);
      return s;
    }
  }
  Write(ctx, kParamImageMode, kImageModeFull);
  uint16_t reply = 0;
  if (int s = Write(ctx, kParamBackgroundStore, kBackgroundEmptyPlaten, &reply)) return fail(s);
  is.backgroundState = reply & 0xFF;
  const int calibrated = Write(ctx, kParamBackgroundStore, kBackgroundCalibrate, &reply);
  if (calibrated == 0) is.secondState = reply & 0xFF;
  // A scanner without the calibrate step answers kStatusParameterUnknown, which is tolerated;
  // secondState then keeps its old value.
  if (calibrated != 0 && calibrated != kStatusParameterUnknown) return fail(calibrated);
  Write(ctx, kParamLights, bits);
  int state = is.backgroundState;
  // Its status is ignored: the method succeeds even when nothing could be downloaded.
  Background_Ensure(st, ctx.params, ctx.readStored, &state, ctx.byteOrder);
  st.compensationOn = true;  // with the background the scanner stored, or none yet
  return 0;
}

}  // namespace

int Imaging_SetCompensation(ImagingContext& ctx, bool on) {
  ImagingState& is = *ctx.state;
  ImageStepsState& st = is.steps;
  if (!on) {
    st.compensationOn = false;
    st.backgroundTaken = false;
    return ctx.device->SaveSettings();
  }
  if (st.backgroundTaken) return 0;
  uint16_t bits = 0, state = 0;
  if (int s = Read(ctx, kParamLights, &bits)) return s;
  int status = 0;
  // A failed read means the scanner cannot report a background state.
  if (Read(ctx, kParamBackgroundStore, &state, kBackgroundEmptyPlaten) != 0) {
    status = BackgroundFromFrames(ctx, bits);
  } else if ((state & 0xFF) >= kWhiteFrameState) {
    is.backgroundState = state & 0xFF;
    st.compensationOn = true;
    // No background is taken here. If auto exposure reads as off, it is switched on at target 220
    // in full mode, and the earlier image mode is put back. An unreadable setting is left alone.
    st.backgroundTaken = false;
    uint16_t autoExposure = 1;
    if (Read(ctx, kParamAutoExposure, &autoExposure) == 0 && autoExposure == 0) {
      uint16_t mode = kImageModeFull;
      Read(ctx, kParamImageMode, &mode);
      Write(ctx, kParamImageMode, kImageModeFull);
      st.exposureTarget = kBackgroundTarget;
      Write(ctx, kParamExposureTarget, kBackgroundTarget);
      Write(ctx, kParamAutoExposure, 1);
      Write(ctx, kParamImageMode, mode);
    }
  } else {
    is.backgroundState = state & 0xFF;
    status = BackgroundFromScanner(ctx, bits);
  }
  if (status != 0) return status;
  return ctx.device->SaveSettings();
}

int Imaging_SetCleanImage(ImagingContext& ctx) {
  ImageStepsState& st = ctx.state->steps;
  if (int s = Imaging_SetCompensation(ctx, true)) return s;
  uint16_t bits = 0, mode = kImageModeFull;
  if (int s = Read(ctx, kParamLights, &bits)) return s;
  if ((bits & kLightsIllumination) == 0) {
    if (int s = Write(ctx, kParamLights, bits | kLightsIllumination)) return s;
  }
  Read(ctx, kParamImageMode, &mode);
  if (mode != kImageModeFull) Write(ctx, kParamImageMode, kImageModeFull);
  auto restore = [&] {
    Write(ctx, kParamLights, bits);
    if (mode != kImageModeFull) Write(ctx, kParamImageMode, mode);
  };
  int status = ctx.device->Capture();
  uint8_t presence = 0;
  if (status == 0) status = ctx.device->FingerPresence(&presence);
  // A finger on the platen ends the method here with kStatusFingerOnPlaten, after the lights and
  // image mode are restored.
  if (status == 0 && presence > kFingerPresence) status = kStatusFingerOnPlaten;
  if (status == 0) status = ctx.device->Capture();
  std::vector<uint8_t> frame;
  if (status == 0) {
    st.cleanLevel = 0;  // the new reference is not offset by the old one
    status = ctx.device->TransferImage(VANTY_IMAGE_FULL, frame);
    if (status == 0 && frame.size() != size_t(st.scanner.sensorWidth) * size_t(st.scanner.sensorHeight))
      status = VANTY_ERR_CORRECTION;
  }
  if (status != 0) {
    restore();
    return status;
  }
  const int mean = Frame_Mean(frame);
  // Within 20 of the white level, the clean level snaps to it: with white level 200, a mean of 185
  // gives 200 and a mean of 150 gives 150.
  st.cleanLevel = mean >= st.whiteLevel - 20 ? st.whiteLevel : mean;
  st.cleanImage = std::move(frame);
  st.backgroundTaken = true;
  st.compensationOn = true;
  ImageSettingsContext settings = Settings(ctx);
  // Its status is ignored, and restore still runs.
  Settings_SetWhiteLevel(settings, st.whiteLevel);
  restore();
  return 0;
}

int Imaging_StartRolled(ImagingContext& ctx) {
  ImagingState& is = *ctx.state;
  const int family = is.steps.scanner.family;
  if (family != kFamilyOstrin && family != kFamilyOstrin1000) return VANTY_ERR_STATE;
  is.rollMode = false;
  // Remembers whether a clean level existed, so Imaging_StopRolled knows whether to drop the one
  // taken for the roll.
  is.cleanBeforeRoll = is.steps.cleanLevel != 0;
  // Roll mode stays off while the clean image is taken; its result is ignored, and rolling starts
  // either way.
  Imaging_SetCleanImage(ctx);
  is.rollMode = true;
  Roll_Start(is.roll);
  return 0;
}

int Imaging_StopRolled(ImagingContext& ctx) {
  ImagingState& is = *ctx.state;
  is.rollMode = false;
  // A clean level set only for rolling is cleared; the clean image itself stays.
  if (!is.cleanBeforeRoll) is.steps.cleanLevel = 0;
  return 0;
}

int Imaging_ScalePresence(int family, int presence) {
  if (family == kFamilyVeyraC || family == kFamilyVeyraE || family == kFamilyVeyraCPiv) {
    // Scaled by 2.2 and capped: 50 gives 110, and 120 gives 264, capped at 255.
    return std::min(255, presence * 22 / 10);
  }
  return presence;
}

int Imaging_CheckExposure(ImagingContext& ctx, int* ok) {
  const CompensationSuspended off(ctx.state->steps);
  return ctx.device->CheckExposure(ok);
}

int Imaging_ExposureSetup(ImagingContext& ctx) {
  ImageStepsState& st = ctx.state->steps;
  int status;
  {
    const CompensationSuspended off(st);
    status = ctx.device->ExposureSetup();
  }
  // Compensation is switched on for capable families whatever the set-up returned.
  if (Family_BackgroundCapable(st.scanner.family)) st.compensationOn = true;
  return status;
}

}  // namespace tg::legacy
