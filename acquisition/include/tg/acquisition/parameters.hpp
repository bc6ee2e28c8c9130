// The acquisition library's fixed values: driver ids and parameters, timing,
// thresholds of the capture decision, frame measures and LED words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/analysis/limits.hpp"

namespace tg::acquisition {

// ---- Driver binding and scanner selection ----
inline constexpr const char* kDriverFileName = "libvantydll_64.so";
inline constexpr int kNoScanner = -1;
inline constexpr int kSlapScannerId = 442;
// Ids above this are slots of the legacy driver's device list (id - 900).
inline constexpr int kLastPlainScannerId = 899;
inline constexpr int kFirstSlotId = 900;
inline constexpr int kSlotDriverNumber = 5;
inline constexpr uint8_t kModelUnread = 255;

// ---- Scanner list ----
// A list longer than this, or a driver that names the same device again,
// ends the walk: every enumeration ends.
inline constexpr int kMaxListedScanners = 256;
inline constexpr size_t kDeviceRecordBytes = 76;
inline constexpr size_t kUserMemoryBytes = 16;
inline constexpr int kSlapResolution = 500;
inline constexpr const char* kSlapModelText = "Tessarigon 442";

// ---- Driver statuses the exports translate ----
inline constexpr int kDriverNoLastImage = 103;
inline constexpr int kDriverLastImageUnsupported = 10014;

// ---- Settings of the exports ----
inline constexpr int kLanguageEnglish = 1;
inline constexpr size_t kAppNameBytes = 300;  // the simple grab's application name, terminator included
inline constexpr const char* kDefaultAppName = "current application";
// A dialog grab that cannot show its dialog (none linked, or no display)
// cannot start.
inline constexpr int kNoDialogStatus = 13;
inline constexpr char kAcquisitionTarget = 1;

// ---- Driver records and buffers ----
inline constexpr size_t kHostConfigBytes = 20;
inline constexpr size_t kHostNegotiatedOffset = 4;
inline constexpr size_t kSerialBytes = 16;
inline constexpr size_t kScannerInfoBytes = 48;
inline constexpr size_t kScannerInfoModelOffset = 1;
inline constexpr size_t kChallengeBytes = 16;

// The caller's work context holds images of up to this many bytes (the
// SDK's largest image); every frame the driver reports is checked against it.
inline constexpr size_t kContextImageCapacity = analysis::kMaxImageBytes;
inline constexpr size_t kHalfImageCapacity = kContextImageCapacity / 4;
// The block-contrast map is sized by the driver from its own sensor values,
// so its buffer is as large as any frame.
inline constexpr size_t kContrastMapCapacity = kContextImageCapacity;

// ---- Sensor parameters of VANTY_SensorConfiguration ----
inline constexpr uint8_t kSensorWrite = 2;
inline constexpr uint8_t kParamDecimation = 30;  // 1 full resolution, 2 or 4
inline constexpr uint8_t kParamSwitches = 50;
inline constexpr uint8_t kParamLeds = 90;
inline constexpr uint16_t kFullResolution = 1;

// Switch bits of parameter 50.
inline constexpr uint16_t kSwitchLight = 0x80;
inline constexpr uint16_t kSwitch2 = 0x02;
inline constexpr uint16_t kSwitch3 = 0x01;

// ---- Timing (milliseconds) ----
inline constexpr uint32_t kFrameTimerMs = 80;
inline constexpr uint32_t kTimerStopPauseMs = 80;
inline constexpr uint32_t kTimerStartPauseMs = 5;
inline constexpr uint32_t kCallbackStartPauseMs = 30;

// ---- Capture decision ----
inline constexpr uint16_t kStartQualityThreshold = 60;
inline constexpr float kMinTimeoutSeconds = 1.0f;
inline constexpr float kSimpleStableSeconds = 0.5f;
inline constexpr double kDecayDelaySeconds = 1.0;
inline constexpr int kDecayMinQuality = 2;          // the decay runs while quality exceeds this
inline constexpr int kExtendAbovePresence = 70;     // time-out extension for presence thresholds above this
inline constexpr float kExtendBelowTimeout = 5.0f;  // ... or time-outs below this (seconds)
inline constexpr int kRollCaptureMaxPresence = 10;  // roll mode captures once the finger has left
inline constexpr int kLatentMinEnergy = 20;
inline constexpr float kLatentMinMeasure = 0.17f;

// Status colour rules.
inline constexpr int kColourMinPresence = 10;
inline constexpr int kRollOrangePresence = 30;
inline constexpr int kSlapRollReadyQuality = 20;

// ---- Frame measures ----
inline constexpr int kPercent = 100;
inline constexpr int kByteMax = 255;
inline constexpr uint8_t kBlindBlock = 14;
inline constexpr int kBlindBorder = 24;
inline constexpr double kBlindGain = 1.4;
inline constexpr double kBlindWideGain = 1.5;
inline constexpr int kBlindWideWidth = 500;
inline constexpr uint8_t kWhite = 255;
inline constexpr int kRollColumnBits = 16;
inline constexpr int kCleanMaxPresence = 10;  // the platen counts as empty at or below this

// Resolutions of the final image when the driver reports none.
inline constexpr int kDefaultDpi = 500;
inline constexpr int kFallbackDpi = 569;
inline constexpr int kSquareFrameSide = 500;

// Frame sizes of the slap scanner.
inline constexpr int kSlapFrameWidth = 1600;
inline constexpr int kSlapFrameHeight = 1500;
inline constexpr float kSlapQualityScale = 0.66f;
// A preview frame's quality is two thirds of its presence.
inline constexpr int kSlapPreviewQualityNum = 2, kSlapPreviewQualityDen = 3;

// ---- The slap scanner's live-scan libraries ----
inline constexpr const char* kLiveScanFileName = "libGALS0410_4F.so";
inline constexpr const char* kMosaicFileName = "libGAMC0410_4F.so";
inline constexpr const char* kSlapDeviceFileName = "libFpDrv_4F.so";
inline constexpr int kSlapChannel = 0;
// Preview frames are the full frame reduced by this factor.
inline constexpr int kSlapPreviewFactor = 2;
inline constexpr int kSlapPreviewWidth = kSlapFrameWidth / kSlapPreviewFactor;
inline constexpr int kSlapPreviewHeight = kSlapFrameHeight / kSlapPreviewFactor;
// A roll is captured from a square window at the bottom of the platen, at
// one of three places across it chosen by the roll window kind.
inline constexpr int kSlapRollSide = 640;
inline constexpr int kSlapRollTop = 860;
inline constexpr int kSlapRollLeftKind = 0, kSlapRollRightKind = 2;
inline constexpr int kSlapRollLeftX = 0, kSlapRollRightX = 960, kSlapRollMiddleX = 480;
inline constexpr int kMosaicRollMode = 1;
// The platen illumination is kept at full when it has dropped below this.
inline constexpr uint8_t kSlapMinIllumination = 250;
inline constexpr uint8_t kSlapFullIllumination = 255;
// Lamp codes: the bits of the left four, the thumbs and the right four.
inline constexpr int kLampLeftFour = 1, kLampThumbs = 2, kLampRightFour = 4;

// Presence of a slap frame: blocks of 32 pixels, the gradient energy of a
// window of at most 31 x 31 pixels around each, scaled so that the largest
// gradient gives 10000 before the cap at 255.
inline constexpr int kSlapBlock = 32;
inline constexpr int kSlapMaxHalfWindow = 16;
inline constexpr double kSlapGradientScale = 16256.25;
inline constexpr double kSlapEnergyScale = 10000.0;
inline constexpr double kSlapEnergyDivisor = 10.0;
inline constexpr double kSlapEmptyRegion = 2.0;  // a region at or below this holds no finger
inline constexpr int kSlapCentreMinEnergy = 50;  // weaker blocks do not place the finger
// Below this the second strongest region does not count: the strongest
// counts twice.
inline constexpr int kSlapSecondRegionMin = 21;

// ---- Finger LEDs ----
inline constexpr int kFingerCount = 10;
inline constexpr int kMaxLitFingers = 3;
inline constexpr int kMaskBits = 10;
inline constexpr int kMaskLeftFour = 15;
inline constexpr int kMaskThumbs = 48;
inline constexpr int kMaskRightFour = 960;
inline constexpr uint16_t kLedRightWordFlag = 0x8000;

}  // namespace tg::acquisition
