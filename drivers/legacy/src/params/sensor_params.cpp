/*
 * Parameter reads and writes of legacy scanners pass through Param_Configure, which adjusts values
 * by element type and protocol variant around one device exchange, wraps two background-store
 * values in an empty-platen check or an exposure calibration, and keeps image mode, saved gain and
 * capture multiplier in the shared ParamState. The calibration and the settings helpers call back
 * into Param_Configure through Read and Write, so their own exchanges get the same adjustments.
 * The geometry helpers bound the sizes a scanner reports, and the Settings functions keep white
 * level and exposure target in the steps state, saving through the context's save callback.
 */
#include "params/sensor_params.hpp"

#include <algorithm>
#include <cstdlib>

#include "tg/legacy/background.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// Added to the link time-out only for the background store on the grab variant and subtracted
// again after the exchange, so a base of 1000 ms becomes 4000 ms for that one call.
constexpr int kBackgroundTimeoutExtraMs = 3000;
// A write of 100 goes out as 380 - 100 = 280, and a reply of 280 comes back as 100: the same
// subtraction undoes itself.
constexpr int kMirrorBase = 380;   // kElement336x400 mirrors the exposure value around this
constexpr int kTargetOffset = 30;  // kElement2048x1328 takes the exposure target 30 lower
// A presence of exactly 20 still counts as an empty platen; 21 refuses the background store.
constexpr int kEmptyPlatenPresence = 20;
constexpr int kCalibrationRounds = 6;

// Both wrappers go through Param_Configure, so offsets, mirroring and hooks also apply to the
// calibration's and the settings' exchanges; Write drops the reply.
int Read(ParamContext& ctx, int id, uint16_t* value) { return Param_Configure(ctx, id, kParamRead, 0, value); }
int Write(ParamContext& ctx, int id, uint16_t value) {
  uint16_t reply = 0;
  return Param_Configure(ctx, id, kParamWrite, value, &reply);
}

// kElement2048x1328 doubles the gain in image mode 4 and puts it back in mode 1.
int ImageModeHook(ParamContext& ctx, uint16_t mode) {
  // Runs before the image-mode exchange and talks to the device directly, so the gain skips
  // Param_Configure's handling. Only a switch from full mode doubles: lastImageMode is set after
  // the exchange, so writing mode 4 twice doubles once.
  ParamState& st = *ctx.state;
  if (mode == kImageModeDoubleGain && st.lastImageMode == kImageModeFull) {
    uint16_t gain = 0;
    if (int s = ctx.device->Exchange(kParamGain, kParamRead, 0, &gain)) return s;
    st.savedGain = gain;
    uint16_t reply = 0;
    // A gain of 40 becomes 2 * 40 - 2 = 78; the value read before it is kept in savedGain for the
    // way back.
    return ctx.device->Exchange(kParamGain, kParamWrite, uint16_t(2 * gain - 2), &reply);
  }
  if (mode == kImageModeFull && st.lastImageMode == kImageModeDoubleGain) {
    uint16_t reply = 0;
    // Puts back the gain saved on the way into double-gain mode; the 1 ms pause runs even when
    // this write failed, and the write's status is returned after it.
    const int s = ctx.device->Exchange(kParamGain, kParamWrite, st.savedGain, &reply);
    ctx.clock->SleepMs(1);
    return s;
  }
  return 0;
}

// Captures, asks for finger presence and, only when the platen reads as empty, captures once more;
// any failing step's status is returned and the background value is then never sent.
int EmptyPlatenCheck(ParamContext& ctx) {
  if (int s = ctx.device->Capture()) return s;
  uint8_t presence = 0;
  if (int s = ctx.device->FingerPresence(&presence)) return s;
  if (presence > kEmptyPlatenPresence) return VANTY_ERR_EXPOSURE;
  return ctx.device->Capture();
}

// The mean of the bytes from one eighth to seven eighths of the image.
int CentralMean(const std::vector<uint8_t>& image) {
  // For an 800-byte frame this averages bytes 100..699, 600 in all; an empty image gives from = to
  // = 0 and returns 0.
  const size_t from = image.size() / 8, to = image.size() - image.size() / 8;
  if (to <= from) return 0;
  uint64_t sum = 0;
  for (size_t i = from; i < to; ++i) sum += image[i];
  return int(sum / (to - from));
}

int CaptureMean(ParamContext& ctx, std::vector<uint8_t>& image, int* mean) {
  if (int s = ctx.device->Capture()) return s;
  if (int s = ctx.device->TransferFullImage(image)) return s;
  *mean = CentralMean(image);
  return 0;
}

// A binary search of the exposure value for a full image whose central mean
// lies just below the target.
int CalibrateExposure(ParamContext& ctx) {
  // Automatic exposure is switched off only when it was on; restore puts it back together with the
  // starting integration time, and restore's own failures are ignored.
  uint16_t autoExposure = 0;
  if (int s = Read(ctx, kParamAutoExposure, &autoExposure)) return s;
  if (autoExposure != 0) {
    if (int s = Write(ctx, kParamAutoExposure, 0)) return s;
  }
  // Goes through Param_Configure, so on kElement2048x1328 this also runs the image-mode hook and,
  // over USB, the companion write.
  if (int s = Write(ctx, kParamImageMode, kImageModeFull)) return s;
  uint16_t exposure = 0;
  if (int s = Read(ctx, kParamIntegrationTime, &exposure)) return s;
  const int target = Param_CalibrationTarget(ctx.link.elementType);
  auto restore = [&] {
    Write(ctx, kParamAutoExposure, autoExposure);
    Write(ctx, kParamIntegrationTime, exposure);
  };
  std::vector<uint8_t> image;
  // The search covers one eighth to one half of the starting exposure. From 800, with a mean of
  // half the exposure and target 85, it tries 250, 174, 136 and 155, stopping at 155 whose mean of
  // 77 lies in 75..85.
  int lo = exposure / 8, hi = exposure / 2, mean = 0;
  for (int round = 0; round < kCalibrationRounds; ++round) {
    const int m = lo + (hi - lo) / 2;
    int s = Write(ctx, kParamIntegrationTime, uint16_t(m));
    if (s == 0) s = CaptureMean(ctx, image, &mean);
    if (s != 0) {
      restore();
      return s;
    }
    // A mean in target - 10..target ends the search; a darker frame moves the range up, a brighter
    // one moves it down.
    if (mean < target - 10) {
      lo = m + 1;
    } else if (mean > target) {
      hi = m - 1;
    } else {
      break;
    }
    // Ends the search once the range is one value wide or empty; a starting exposure of 0 ends
    // here after one round, with lo 1 and hi 0.
    if (lo >= hi) break;
  }
  // A last frame at the final value tried, still set on the scanner, decides the result; restore
  // then sets the starting exposure back, so the value found is not kept.
  const int last = CaptureMean(ctx, image, &mean);
  restore();
  if (last != 0) return last;
  // Only a frame still brighter than target + 10 fails; one darker than the window, as when six
  // rounds run out climbing, is accepted.
  return mean > target + 10 ? VANTY_ERR_EXPOSURE : 0;
}

}  // namespace

int Param_CalibrationTarget(int elementType) {
  switch (elementType) {
    case kElement872x560:
    case kElement1188x780:
      return 85;
    case kElement312x372Flipped:
    case kElement336x400:
      return 55;
    case kElement2048x1328:
      return 40;
    default:
      return 25;
  }
}

// Cleared first, so every failure return leaves 0 in *out.
int Param_Configure(ParamContext& ctx, int id, int op, uint16_t value, uint16_t* out) {
  *out = 0;
  const ParamLinkInfo& link = ctx.link;
  ParamState& st = *ctx.state;
  const bool element20 = link.elementType == kElement2048x1328;
  const bool grab = link.protocolVariant == kVariantGrab;
  uint16_t sent = value;
  bool mirrored = false;

  if (element20 && op == kParamWrite) {
    // Sent 30 lower and the reply is raised 30 at the end, so a write of 200 sends 170 and reports
    // 200.
    if (id == kParamExposureTarget) sent = uint16_t(value - kTargetOffset);
    if (id == kParamImageMode) {
      // The gain hook and, over USB, the companion write run before the image mode itself; the
      // companion gets 1 for any mode but full and 0 for full. A failure of either returns before
      // the mode is sent.
      if (int s = ImageModeHook(ctx, value)) return s;
      if (link.usbLink) {
        uint16_t reply = 0;
        if (int s =
                ctx.device->Exchange(kParamImageModeCompanion, kParamWrite, value != kImageModeFull ? 1 : 0, &reply))
          return s;
      }
    }
  }
  // Covers reads as well as writes of the background store.
  const bool longTimeout = grab && id == kParamBackgroundStore;
  if (grab && link.elementType == kElement336x400 && op == kParamWrite && id == kParamIntegrationTime) {
    sent = uint16_t(kMirrorBase - value);
    mirrored = true;
  }
  // Raised before the empty-platen check and the calibration so their exchanges run with the
  // longer time-out too; every return after this point goes through lowerTimeout, including failed
  // checks and a failed exchange.
  if (longTimeout) ctx.device->SetLinkTimeoutMs(ctx.device->LinkTimeoutMs() + kBackgroundTimeoutExtraMs);
  auto lowerTimeout = [&] {
    if (longTimeout) ctx.device->SetLinkTimeoutMs(ctx.device->LinkTimeoutMs() - kBackgroundTimeoutExtraMs);
  };
  // Only the exact values kBackgroundEmptyPlaten and kBackgroundCalibrate run a check; other
  // values with that bit set are sent without one. A failed check returns its status and the
  // background value is never written.
  if (!mirrored && id == kParamBackgroundStore && op == kParamWrite && (value & kBackgroundEmptyPlaten) != 0) {
    int check = 0;
    if (value == kBackgroundEmptyPlaten) check = EmptyPlatenCheck(ctx);
    if (value == kBackgroundCalibrate) check = CalibrateExposure(ctx);
    if (check != 0) {
      lowerTimeout();
      return check;
    }
  }

  uint16_t reply = 0;
  const int status = ctx.device->Exchange(id, op, sent, &reply);
  lowerTimeout();
  if (status != 0) return status;
  // Stores the value written, not the scanner's reply.
  if (Variant_Chunked(link.protocolVariant) && op == kParamWrite && id == kParamCaptureMultiplier)
    st.captureMultiplier = value;
  if (grab && id == kParamIntegrationTime) {
    // The 300 ms pause follows reads as well as writes of the integration time on that driver.
    if (link.driverNumber == kDriverPorts300) ctx.clock->SleepMs(300);
    if (link.elementType == kElement336x400) reply = uint16_t(kMirrorBase - reply);
  }
  if (element20 && id == kParamExposureTarget) reply = uint16_t(reply + kTargetOffset);
  // Set from the reply on reads too, so ImageModeHook compares against the mode the scanner last
  // reported.
  if (element20 && id == kParamImageMode) st.lastImageMode = reply;
  *out = reply;
  return 0;
}

// The pixel product is taken in 64 bits; 5001 x 1200 = 6,001,200 is refused though each side is in
// range. Reduced sizes of 0 pass, negative ones or ones above the full size do not.
int Sensor_CheckGeometry(const SensorSize& g) {
  const bool full = g.width >= 100 && g.width <= 6000 && g.height >= 100 && g.height <= 3000 &&
                    int64_t(g.width) * g.height <= kSensorMaxPixels;
  const bool reduced =
      g.secondWidth >= 0 && g.secondWidth <= g.width && g.secondHeight >= 0 && g.secondHeight <= g.height;
  return full && reduced ? 0 : VANTY_ERR_SENSOR_SIZE;
}

int Sensor_ForceElementType(ParamContext& ctx, int elementType, SensorSize* geometry) {
  uint16_t height = 0, width = 0;
  if (Param_Configure(ctx, kParamSensorHeight, kParamRead, 0, &height) != 0 ||
      Param_Configure(ctx, kParamSensorWidth, kParamRead, 0, &width) != 0)
    return VANTY_ERR_SENSOR_SIZE;
  // The reduced sizes are halves of what the scanner reports: 560 x 872 gives 280 x 436. geometry
  // is written only after the check, so a failed read or a bad size leaves it as it was.
  const SensorSize forced{elementType, height, width, height / 2, width / 2};
  if (Sensor_CheckGeometry(forced) != 0) return VANTY_ERR_SENSOR_SIZE;
  *geometry = forced;
  return 0;
}

ReportedGeometry Sensor_Reported(const SensorSize& g) {
  // 870 becomes 872 and its half 436; the reported half width comes from the rounded width, not
  // from secondWidth.
  const int width = (g.width + 3) / 4 * 4;
  return {g.elementType, width, g.height, width / 2, g.secondHeight};
}

bool Family_BackgroundCapable(int family) {
  return family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyOstrinPro ||
         family == kFamilyVeyraCPiv;
}

int Settings_SetContrastLevel(ImageSettingsContext& ctx, int level) {
  // An out-of-range level returns before the tables are touched or anything is saved; a failed
  // save is returned after the tables were rebuilt.
  if (level < -2 || level > 2) return VANTY_ERR_ARGUMENT;
  Contrast_BuildTables(*ctx.steps, level);
  return ctx.save();
}

int Settings_SetWhiteLevel(ImageSettingsContext& ctx, int white) {
  ImageStepsState& st = *ctx.steps;
  // Only the low byte counts: 0x1E6 gives 230, and 150 is raised to 200.
  const int level = ctx.family == kFamilyOstrinPro ? 255 : std::max(200, white & 0xFF);
  if (level != st.whiteLevel) {
    st.whiteLevel = level;
    // A failed save returns before the tables are rebuilt; an unchanged level skips the save but
    // still rebuilds with the stored contrast level.
    if (int s = ctx.save()) return s;
  }
  Contrast_BuildTables(st, st.contrastLevel);
  return 0;
}

uint8_t Settings_WhiteLevel(ImageSettingsContext& ctx) {
  ImageStepsState& st = *ctx.steps;
  // Raised in the state only; nothing is saved here.
  if (st.whiteLevel < 200) st.whiteLevel = 200;
  return uint8_t(st.whiteLevel);
}

int Settings_SetExposureTarget(ImageSettingsContext& ctx, int target) {
  const int t = target & 0xFF;
  // 0x100 has a low byte of 0 and is refused before anything changes.
  if (t == 0) return VANTY_ERR_ARGUMENT;
  ImageStepsState& st = *ctx.steps;
  if (st.compensationOn) {
    // The requested value becomes the white level, and the scanner gets the element type's default
    // target in its place.
    if (int s = Settings_SetWhiteLevel(ctx, t)) return s;
    st.exposureTarget = Exposure_DefaultTarget(ctx.params->link.elementType);
  } else {
    st.exposureTarget = t;
  }
  if (int s = ctx.save()) return s;
  // The scanner write never fails the call. When it fails and the target lies more than 10 from
  // 190 (230 is 40 away), automatic exposure is switched off, and that write's result is ignored
  // too.
  if (Write(*ctx.params, kParamExposureTarget, uint16_t(st.exposureTarget)) != 0 &&
      std::abs(st.exposureTarget - 190) > 10)
    Write(*ctx.params, kParamAutoExposure, 0);
  return 0;
}

uint8_t Settings_ExposureTarget(ImageSettingsContext& ctx) {
  ImageStepsState& st = *ctx.steps;
  if (st.compensationOn) return Settings_WhiteLevel(ctx);
  uint16_t value = 0;
  // A failed read falls back to the stored target.
  int target = Read(*ctx.params, kParamExposureTarget, &value) == 0 ? value : st.exposureTarget;
  const bool capable = Family_BackgroundCapable(ctx.family);
  const int lo = capable ? 200 : 150, hi = capable ? 240 : 230;
  // The replacement is written back to the scanner but not to the stored target, and the write's
  // result is ignored.
  if (target < lo || target > hi) {
    target = capable ? 220 : 190;
    Write(*ctx.params, kParamExposureTarget, uint16_t(target));
  }
  return uint8_t(target);
}

}  // namespace tg::legacy
