// Preview frames and the final image of a grab.
#include "tg/acquisition/grab_frames.hpp"

#include <algorithm>
#include <cstring>

#include "tg/acquisition/frame_analysis.hpp"
#include "tg/acquisition/frame_measures.hpp"
#include "tg/acquisition/leds.hpp"
#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition {
namespace {

using analysis::FingerWorkContext;

bool FitsContext(int width, int height) {
  return width > 0 && height > 0 && size_t(width) * size_t(height) <= kContextImageCapacity;
}

bool FrameIsBlind(const LibraryState& lib) { return lib.channel.previewMode == QORVISCAN_PREVIEW_BLIND; }

// A corrected frame into the context's image. The transfer has no capacity
// argument, so the driver is asked for the size first (a transfer without
// output) and a frame larger than the context, or larger than announced, is
// refused. whiteFirst: the storage the frame may cover starts white.
int TransferNormal(LibraryState& lib, uint8_t type, bool whiteFirst, int& width, int& height) {
  GrabState& g = lib.grab;
  int announcedWidth = 0, announcedHeight = 0;
  int status =
      Driver_Call(lib.driver.TransferImageNormal, g.challenge, nullptr, &announcedWidth, &announcedHeight, type);
  if (status == 0 && !FitsContext(announcedWidth, announcedHeight)) return QORVISCAN_CAPTURE_FAILED;
  const size_t announced = size_t(announcedWidth) * size_t(announcedHeight);
  if (status == 0) {
    if (whiteFirst) std::memset(g.context->image, kWhite, announced);
    status = Driver_Call(lib.driver.TransferImageNormal, g.challenge, g.context->image, &width, &height, type);
  }
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  const bool fits = width > 0 && height > 0 && size_t(width) * size_t(height) <= announced;
  return fits ? QORVISCAN_OK : QORVISCAN_CAPTURE_FAILED;
}

int TransferRolled(LibraryState& lib, int& width, int& height, int& progress) {
  GrabState& g = lib.grab;
  const int status =
      Driver_Call(lib.driver.TransferImageRolled, g.challenge, g.context->image, &width, &height, &progress);
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  return FitsContext(width, height) ? QORVISCAN_OK : QORVISCAN_CAPTURE_FAILED;
}

// Legacy models take switch 3 on and off with every frame.
int ToggleSwitch3(LibraryState& lib) {
  const uint8_t state = lib.leds.legacyToggle ? QORVISCAN_SWITCH_ON : QORVISCAN_SWITCH_OFF;
  lib.leds.legacyToggle = !lib.leds.legacyToggle;
  uint16_t value = 0;
  Switches_Value(lib.leds.switchCache, nullptr, nullptr, &state, value);
  return WriteSwitches(lib, value) == QORVISCAN_OK ? QORVISCAN_OK : QORVISCAN_CAPTURE_FAILED;
}

// Blind frames carry only the scanner's block-contrast map.
int BlindFrame(LibraryState& lib, FrameReport& f) {
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  std::memset(ctx.image, 0, size_t(g.frameWidth) * size_t(g.frameHeight));
  uint8_t* map = lib.buffers.contrastMap.get();
  const int status = Driver_Call(lib.driver.ContrastImage, kBlindBlock, map);
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  const int mapWidth = std::max(Blind_MapSide(g.frameWidth), 0);
  const int mapHeight = std::max(Blind_MapSide(g.frameHeight), 0);
  const BlindValues v = Blind_Values(map, mapWidth, mapHeight, g.frameWidth, lib.channel.largeSensor);
  std::memcpy(ctx.image, map, size_t(mapWidth) * size_t(mapHeight));
  ctx.width = uint16_t(g.frameWidth);
  ctx.height = uint16_t(g.frameHeight);
  ctx.imageValid = ctx.fromAcquisition = 1;
  ctx.meanEnergy = uint8_t(v.qualityValue);
  f.quality = kPercent * v.qualityValue / kByteMax;
  f.presence = kPercent * v.presenceValue / kByteMax;
  f.width = mapWidth;
  f.height = mapHeight;
  return QORVISCAN_OK;
}

// Full frames are analysed at half size, Half frames (decimated by the
// scanner) as they come.
void AnalysePreview(LibraryState& lib, FrameReport& f) {
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  FingerWorkContext& half = *lib.buffers.half;
  const bool full = lib.channel.previewMode == QORVISCAN_PREVIEW_FULL;
  FingerWorkContext& analysed = full ? half : ctx;
  uint32_t area = 0;
  if (full) {
    if (HalveImage(ctx, half, kHalfImageCapacity)) AnalyzeImageBlocks(half, g.params, *lib.buffers.scratch, kEveryMap);
    ctx.imageQuality = half.imageQuality;
    ctx.meanEnergy = half.meanEnergy;
    ctx.regionArea = 4 * half.regionArea;
    area = ctx.regionArea;
  } else {
    AnalyzeImageBlocks(ctx, g.params, *lib.buffers.scratch, kEveryMap);
    const uint32_t mode = lib.channel.previewMode;
    area = mode * mode * ctx.regionArea;
  }
  const Scores s = Preview_Scores(analysed, area, g.params.minGoodArea);
  f.presence = s.presence;
  f.quality = s.quality;
  ctx.imageValid = half.imageValid = 1;
  ctx.fromAcquisition = 1;
  half.fromAcquisition = 0;
  if (lib.settings.fakeDetection && ComputeLatentMeasure(analysed, g.latentMeasure) != kLatentMeasured) {
    g.latentMeasure = 0.0f;
  }
}

int ImageFrame(LibraryState& lib, FrameReport& f) {
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  int width = 0, height = 0, progress = 0;
  const int status = lib.settings.rollMode ? TransferRolled(lib, width, height, progress)
                                           : TransferNormal(lib, uint8_t(g.decimation), true, width, height);
  if (status != QORVISCAN_OK) return status;
  ctx.width = uint16_t(width);
  ctx.height = uint16_t(height);
  // The driver does not say at which resolution a preview frame comes; it is
  // taken as the final image's, so that the block size does not depend on
  // what the context held before.
  ctx.resolution = Frame_Resolution(g.finalDpi, width, height);
  AnalysePreview(lib, f);
  if (lib.settings.rollMode) f.presence = Roll_Presence(progress);
  f.width = width;
  f.height = height;
  return QORVISCAN_OK;
}

int DriverPreview(LibraryState& lib, FrameReport& f) {
  const int status = Driver_Call(lib.driver.CaptureImage);
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  if (lib.channel.legacyModel && ToggleSwitch3(lib) != QORVISCAN_OK) return QORVISCAN_CAPTURE_FAILED;
  return FrameIsBlind(lib) ? BlindFrame(lib, f) : ImageFrame(lib, f);
}

int SlapPreview(LibraryState& lib, FrameReport& f) {
  FingerWorkContext& ctx = *lib.grab.context;
  int v = 0;
  if (!lib.slap || lib.slap->CaptureFrame(ctx, v) != 0) return QORVISCAN_CAPTURE_FAILED;
  v = std::clamp(v, 0, kByteMax);
  f.presence = v * kPercent / kByteMax;
  f.quality = v * kPercent * kSlapPreviewQualityNum / (kByteMax * kSlapPreviewQualityDen);
  ctx.meanEnergy = uint8_t(v);
  f.width = ctx.width;
  f.height = ctx.height;
  return QORVISCAN_OK;
}

FrameFacts FactsOf(const LibraryState& lib, int presence, int quality) {
  return {presence, quality, lib.grab.context->meanEnergy, lib.grab.latentMeasure};
}

GateRules RulesOf(const LibraryState& lib) { return {lib.grab.mode, lib.settings.fakeDetection}; }

void Decide(LibraryState& lib, FrameReport& f) {
  const bool slap = IsSlapScanner(lib);
  const bool roll = lib.settings.rollMode;
  const RollFacts rollFacts{roll, slap, roll && slap && lib.slap && lib.slap->RollComplete()};
  f.decision = DecideAutoCapture(lib.grab.decision, RulesOf(lib), FactsOf(lib, f.presence, f.quality), rollFacts,
                                 lib.clock.NowMs());
  if (!roll) return;
  if (slap) {
    f.rollReady = f.quality >= kSlapRollReadyQuality;
  } else {
    const int column = Roll_Column(f.image, lib.grab.context->width);
    f.rollReady = column > 0 && column < f.width;
  }
}

// The final image's analysis and the latent gate.
int AnalyseFinal(LibraryState& lib, FrameReport& f) {
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  AnalyzeImageBlocks(ctx, g.params, *lib.buffers.scratch, kEveryMap);
  const float quality = ctx.meanEnergy != 0 ? float(ctx.imageQuality) / float(kPercent) : 0.0f;
  if (g.qualityOut) *g.qualityOut = quality;
  f.image = ctx.image;
  f.width = ctx.width;
  f.height = ctx.height;
  f.presence = kPercent * ctx.meanEnergy / kByteMax;
  f.quality = ctx.imageQuality;
  if (lib.settings.fakeDetection && !FrameIsBlind(lib) &&
      ComputeLatentMeasure(ctx, g.latentMeasure) != kLatentMeasured) {
    g.latentMeasure = 0.0f;
  }
  return CheckCaptureGate(g.decision, RulesOf(lib), FactsOf(lib, f.presence, f.quality), false);
}

int SlapFinal(LibraryState& lib, FrameReport& f) {
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  const bool roll = lib.settings.rollMode;
  if (!lib.slap || (!roll && lib.slap->SetFullWindow() != 0)) return QORVISCAN_CAPTURE_FAILED;
  int v = 0;
  if (lib.slap->CaptureFrame(ctx, v) != 0) return QORVISCAN_CAPTURE_FAILED;
  v = std::clamp(v, 0, kByteMax);
  ctx.imageValid = 1;
  ctx.fromAcquisition = 0;
  ctx.resolution = kDefaultDpi;
  if (roll) return AnalyseFinal(lib, f);
  const float quality = float(v) / float(kByteMax) * kSlapQualityScale;
  if (g.qualityOut) *g.qualityOut = quality;
  ctx.meanEnergy = uint8_t(v);
  f.image = ctx.image;
  f.width = ctx.width;
  f.height = ctx.height;
  f.presence = v * kPercent / kByteMax;
  f.quality = int(quality * float(kPercent));
  return QORVISCAN_OK;
}

}  // namespace

int AcquirePreviewFrame(LibraryState& lib, FrameReport& f) {
  f = {};
  lib.grab.latentMeasure = 1.0f;
  const int status = IsSlapScanner(lib) ? SlapPreview(lib, f) : DriverPreview(lib, f);
  if (status != QORVISCAN_OK) return status;
  f.presence = std::min(f.presence, kPercent);
  f.quality = std::min(f.quality, kPercent);
  f.image = lib.grab.context->image;
  Decide(lib, f);
  return QORVISCAN_OK;
}

int AcquireFinalImage(LibraryState& lib, FrameReport& f) {
  f = {};
  if (IsSlapScanner(lib)) return SlapFinal(lib, f);
  GrabState& g = lib.grab;
  FingerWorkContext& ctx = *g.context;
  uint16_t result = 0;
  int status = Driver_WriteSensor(lib, kParamDecimation, kFullResolution, &result);
  if (status == 0) {
    ctx.width = uint16_t(g.frameWidth);
    ctx.height = uint16_t(g.frameHeight);
    status = Driver_Call(lib.driver.CaptureImage);
  }
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_CAPTURE_FAILED;
  }
  int width = 0, height = 0;
  if (TransferNormal(lib, uint8_t(kFullResolution), false, width, height) != QORVISCAN_OK) {
    return QORVISCAN_CAPTURE_FAILED;
  }
  ctx.width = uint16_t(width);
  ctx.height = uint16_t(height);
  ctx.imageValid = ctx.fromAcquisition = 1;
  ctx.resolution = Frame_Resolution(g.finalDpi, width, height);
  return AnalyseFinal(lib, f);
}

void UpdateStatusColour(LibraryState& lib, const FrameReport& f) {
  GrabState& g = lib.grab;
  const int colour =
      StatusColourOf(g.decision, RulesOf(lib), FactsOf(lib, f.presence, f.quality), lib.settings.rollMode, f.rollReady);
  if (colour == g.statusColour) return;
  g.statusColour = colour;
  // Legacy models have no status LEDs; the slap scanner has no driver channel.
  if (!lib.channel.legacyModel && !IsSlapScanner(lib)) ShowStatusOnLeds(lib, Led_ColourOfStatus(colour));
}

}  // namespace tg::acquisition
