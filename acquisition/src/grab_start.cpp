// Preparing, starting and ending an acquisition.
#include "tg/acquisition/grab_start.hpp"

#include <cmath>

#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/acquisition/scanner_model.hpp"

namespace tg::acquisition {
namespace {

void LedsOff(LibraryState& lib) {
  if (!lib.channel.legacyModel) ShowStatusOnLeds(lib, 0);
}

// A start that fails after the light went on leaves LEDs and light off.
int AbortStart(LibraryState& lib, int driverStatus) {
  LedsOff(lib);
  SetLight(lib, QORVISCAN_SWITCH_OFF);
  RecordDriverError(lib, driverStatus);
  return driverStatus;
}

int ReadFrameSize(LibraryState& lib) {
  GrabState& g = lib.grab;
  if (IsSlapScanner(lib)) {
    g.frameWidth = kSlapFrameWidth;
    g.frameHeight = kSlapFrameHeight;
    g.finalDpi = kDefaultDpi;
    return QORVISCAN_OK;
  }
  ScannerFrame frame;
  const int status = ReadScannerInfo(lib, frame);
  if (status != QORVISCAN_OK) return status;
  g.frameWidth = frame.width;
  g.frameHeight = frame.height;
  g.finalDpi = frame.outputDpi;
  return QORVISCAN_OK;
}

// The analysis must never run into a private context without maps.
bool AllocatePrivateContext(LibraryState& lib) {
  if (!lib.buffers.Ensure()) return false;
  if (lib.grab.privateAllocated) return true;
  lib.grab.privateAllocated =
      analysis::WorkContext_Allocate(*lib.buffers.half, lib.buffers.halfImage.get(), *lib.heap) != 0;
  return lib.grab.privateAllocated;
}

void FreePrivateContext(LibraryState& lib) {
  if (!lib.grab.privateAllocated) return;
  analysis::WorkContext_Free(*lib.buffers.half, *lib.heap);
  lib.grab.privateAllocated = false;
}

int StartSlap(LibraryState& lib) {
  const GrabSettings& s = lib.settings;
  if (lib.slap->Start(Led_LampCodeOfMask(lib.leds.indicationMask), s.rollMode, s.rollWindowKind) != 0) {
    return QORVISCAN_CHANNEL_FAILED;
  }
  if (!s.rollMode && lib.slap->SetPreviewWindow() != 0) return QORVISCAN_CAPTURE_FAILED;
  Decision_Start(lib.grab.decision, lib.clock.NowMs());
  return QORVISCAN_OK;
}

int StartRolledCapture(LibraryState& lib) {
  const int status = Driver_Call(lib.driver.StartCaptureImageRolled);
  if (status != 0) {
    lib.settings.rollMode = false;
    RecordDriverError(lib, status);
    return QORVISCAN_ROLL_OR_LIST_END;
  }
  lib.channel.previewMode = QORVISCAN_PREVIEW_FULL;
  return QORVISCAN_OK;
}

uint16_t Decimation(const ChannelState& ch) {
  const uint16_t base = ch.previewMode == QORVISCAN_PREVIEW_HALF ? 2 : 1;
  return ch.largeSensor ? uint16_t(base * 2) : base;
}

// Challenge, decimation and first capture.
int StartFrames(LibraryState& lib) {
  GrabState& g = lib.grab;
  int status = Driver_Call(lib.driver.RandomString, g.challenge, int(kChallengeBytes));
  if (status != 0) return AbortStart(lib, status);
  g.decimation = Decimation(lib.channel);
  if (lib.channel.previewMode != QORVISCAN_PREVIEW_BLIND) {
    uint16_t result = 0;
    status = Driver_WriteSensor(lib, kParamDecimation, g.decimation, &result);
    if (status != 0) return AbortStart(lib, status);
  }
  status = Driver_Call(lib.driver.CaptureImage);
  if (status != 0) {
    AbortStart(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  return QORVISCAN_OK;
}

}  // namespace

int PrepareGrab(LibraryState& lib, const GrabRequest& r) {
  GrabState& g = lib.grab;
  g.context = r.context;
  g.mode = r.mode;
  g.decision = {};
  g.decision.presenceThreshold = r.presenceThreshold;
  g.decision.qualityThreshold = kStartQualityThreshold;
  g.params = *r.params;
  g.qualityOut = r.qualityOut;
  if (r.simple) {
    g.decision.stableSeconds = kSimpleStableSeconds;
    g.decision.timeoutSeconds = r.timeoutSeconds;
  } else {
    // fmax and fmin also turn a NaN argument into the other bound.
    g.decision.timeoutSeconds = std::fmax(r.timeoutSeconds, kMinTimeoutSeconds);
    g.decision.stableSeconds = std::fmin(r.stableSeconds, g.decision.timeoutSeconds);
  }
  analysis::WorkContext_Reset(*r.context);
  return OpenScannerChannel(lib);
}

int BeginAcquisition(LibraryState& lib) {
  int status = ReadFrameSize(lib);
  if (status != QORVISCAN_OK) return status;
  if (!AllocatePrivateContext(lib)) return QORVISCAN_START_FAILED;
  if (IsSlapScanner(lib)) return lib.slap ? StartSlap(lib) : QORVISCAN_CHANNEL_FAILED;
  if (!lib.channel.legacyModel) ShowStatusOnLeds(lib, Led_ColourOfStatus(kColourRed));
  if (lib.settings.rollMode && (status = StartRolledCapture(lib)) != QORVISCAN_OK) return status;
  Decision_Start(lib.grab.decision, lib.clock.NowMs());
  status = SetSwitches(lib, QORVISCAN_SWITCH_ON, QORVISCAN_SWITCH_OFF, QORVISCAN_SWITCH_OFF);
  if (status != QORVISCAN_OK) {
    LedsOff(lib);
    return status;
  }
  ApplyBackgroundRule(lib, false);
  status = StartFrames(lib);
  if (status != QORVISCAN_OK) return status;
  lib.grab.context->imageValid = 0;
  lib.leds.grabRunning = true;
  return QORVISCAN_OK;
}

int EndAcquisition(LibraryState& lib) {
  lib.leds.grabRunning = false;
  FreePrivateContext(lib);
  if (IsSlapScanner(lib)) return (lib.slap && lib.slap->Stop() != 0) ? QORVISCAN_CAPTURE_FAILED : QORVISCAN_OK;
  LedsOff(lib);
  // A failed roll stop is reported, but the light and the resolution are
  // still put back.
  const bool rollFailed = lib.settings.rollMode && Driver_Call(lib.driver.StopCaptureImageRolled) != 0;
  uint16_t result = 0;
  Driver_WriteSensor(lib, kParamDecimation, kFullResolution, &result);
  const int status = SetSwitches(lib, QORVISCAN_SWITCH_OFF, QORVISCAN_SWITCH_OFF, QORVISCAN_SWITCH_OFF);
  return rollFailed ? QORVISCAN_ROLL_OR_LIST_END : status;
}

}  // namespace tg::acquisition
