#include "tg/acquisition/slap_device.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "tg/acquisition/parameters.hpp"
#include "tg/acquisition/slap_presence.hpp"

namespace tg::acquisition {
namespace {

constexpr size_t kRollBytes = size_t(kSlapRollSide) * kSlapRollSide;
constexpr size_t kMosaicBytes = size_t(kSlapFrameWidth) * kSlapFrameHeight;
// The libraries write whole windows of these sizes into the caller's
// context, whose storage holds any of them.
static_assert(kMosaicBytes <= kContextImageCapacity && kRollBytes <= kMosaicBytes);

constexpr int kSuccess = 1;

void FlipRows(uint8_t* image, int width, int height) {
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(image + size_t(top) * width, image + size_t(top + 1) * width, image + size_t(bottom) * width);
  }
}

}  // namespace

LiveScanSlap::LiveScanSlap(std::string folder) : folder_(std::move(folder)) {}

LiveScanSlap::~LiveScanSlap() { UnloadLibraries(); }

int LiveScanSlap::RollWindowX(int windowKind) {
  if (windowKind == kSlapRollLeftKind) return kSlapRollLeftX;
  return windowKind == kSlapRollRightKind ? kSlapRollRightX : kSlapRollMiddleX;
}

// The live-capture and mosaic libraries that are bound stay bound when a
// later one fails; without the device library neither stays.
int LiveScanSlap::LoadLibraries() {
  if (LibrariesLoaded()) return 0;
  if (!mosaicBuffer_) mosaicBuffer_.reset(new (std::nothrow) uint8_t[kMosaicBytes]());
  if (!mosaicBuffer_) return -1;
  if (!live_.Bound() && !LiveScan_Bind(folder_, kLiveScanFileName, live_)) return -1;
  if (!mosaic_.Bound() && !LiveScan_Bind(folder_, kMosaicFileName, mosaic_)) return -1;
  if (device_.Bound()) return 0;
  if (!LiveScan_Bind(folder_, kSlapDeviceFileName, device_)) {
    live_.Unload();
    mosaic_.Unload();
    return -1;
  }
  return 0;
}

void LiveScanSlap::UnloadLibraries() {
  if (live_.Bound()) live_.table.LIVESCAN_Close();
  live_.Unload();
  mosaic_.Unload();
  UnloadDevice();
  // A roll cannot outlive its libraries.
  rolling_ = waitingForFinger_ = mosaicRunning_ = false;
}

bool LiveScanSlap::LibrariesLoaded() const { return live_.Bound() && mosaic_.Bound(); }

void LiveScanSlap::UnloadDevice() {
  CloseDevice();
  device_.Unload();
}

// The first Fp_Init opens a session; the device is then attached under its
// fixed handle.
int LiveScanSlap::OpenDevice() {
  if (!device_.Bound()) return -1;
  const SlapDeviceTable& fp = device_.table;
  if (deviceHandle_ == 0) {
    int session = 0;
    if (fp.Fp_Init(0, 0, &session, 0) == 0 || session == 0) return -1;
    deviceHandle_ = FP_DEVICE_HANDLE;
  }
  int handle = deviceHandle_;
  return fp.Fp_Init(0, 0, &handle, 0) == kSuccess ? 0 : -1;
}

void LiveScanSlap::CloseDevice() {
  if (deviceHandle_ != 0 && device_.Bound()) device_.table.Fp_Uninit(deviceHandle_);
  deviceHandle_ = 0;
}

int LiveScanSlap::SwitchLamps(int lampCode) {
  const unsigned char lamps[3] = {uint8_t(lampCode & kLampLeftFour), uint8_t(lampCode & kLampThumbs),
                                  uint8_t(lampCode & kLampRightFour)};
  return device_.table.Fp_AccessLamp(lamps, 0);
}

int LiveScanSlap::Start(int lampCode, bool rollMode, int rollWindowKind) {
  return StartCapture(true, lampCode, rollMode, rollWindowKind, nullptr);
}

int LiveScanSlap::StartCapture(bool open, int lampCode, bool rollMode, int rollWindowKind, uint8_t* userData) {
  if (open || lampCode > 0 || userData) {
    if (OpenDevice() != 0) return -1;
    if (userData) {
      std::memset(userData, 0, kUserMemoryBytes);
      if (device_.table.Fp_ReadUserData(userData, 0, int(kUserMemoryBytes)) == 0) {
        CloseDevice();
        return -1;
      }
    }
    if (lampCode > 0) SwitchLamps(lampCode);
    // A roll captures through the live-capture library, not the device's.
    if (rollMode) {
      CloseDevice();
    } else {
      rolling_ = false;
    }
  } else if (!rollMode) {
    rolling_ = false;
    if (OpenDevice() != 0) return -1;
  }
  return rollMode ? StartRoll(rollWindowKind) : 0;
}

void LiveScanSlap::FullCaptureWindow() {
  live_.table.LIVESCAN_SetCaptWindow(kSlapChannel, 0, 0, kSlapFrameWidth, kSlapFrameHeight);
}

int LiveScanSlap::StartRoll(int rollWindowKind) {
  if (!LibrariesLoaded()) return -1;
  const LiveScanTable& ls = live_.table;
  if (ls.LIVESCAN_Init() != kSuccess) return -1;
  if (ls.LIVESCAN_GetChannelCount() <= 0) {
    ls.LIVESCAN_Close();
    return -1;
  }
  // The frames are read in the roll window's size: a window the library did
  // not take fails the start like a mosaic that does not start.
  const bool window = ls.LIVESCAN_SetCaptWindow(kSlapChannel, RollWindowX(rollWindowKind), kSlapRollTop, kSlapRollSide,
                                                kSlapRollSide) > 0;
  if (window && mosaic_.table.MOSAIC_Init() > 0) {
    waitingForFinger_ = true;
    mosaicRunning_ = false;
    rollFrames_ = 0;
    rolling_ = true;
    return 0;
  }
  FullCaptureWindow();
  ls.LIVESCAN_Close();
  return -1;
}

int LiveScanSlap::StopCapture(bool switchLampsOff) {
  if (rolling_) {
    waitingForFinger_ = mosaicRunning_ = false;
    FullCaptureWindow();
    mosaic_.table.MOSAIC_Close();
    rolling_ = false;
    live_.table.LIVESCAN_Close();
    if (!switchLampsOff) return 0;
    if (OpenDevice() != 0) return -1;
    SwitchLamps(0);
  } else if (switchLampsOff && device_.Bound()) {
    SwitchLamps(0);
  }
  CloseDevice();
  return 0;
}

// A failed set-up leaves the device library unloaded: every frame fails
// until the channel is opened again.
int LiveScanSlap::SetWindow(bool full) {
  if (rolling_) return 0;
  if (!device_.Bound()) return -1;
  const SlapDeviceTable& fp = device_.table;
  fullWindow_ = full;
  const int width = full ? kSlapFrameWidth : kSlapPreviewWidth;
  const int height = full ? kSlapFrameHeight : kSlapPreviewHeight;
  if (fp.Fp_AccessImageSize(0, 0, width, height, full ? 1 : kSlapPreviewFactor, 0) == 0) {
    UnloadDevice();
    return -1;
  }
  FpImageAttrib attrib{};
  if (fp.Fp_GetImgAttrib(&attrib) != 0) {
    if (attrib.illumination >= kSlapMinIllumination) return 0;
    attrib.illumination = kSlapFullIllumination;
    if (fp.Fp_SetImgAttrib(&attrib) != 0) return 0;
  }
  UnloadDevice();
  return -2;
}

int LiveScanSlap::CaptureFrame(analysis::FingerWorkContext& context, int& presenceValue) {
  presenceValue = 0;
  uint8_t* image = context.image;
  if (!image) return -1;
  const int width = rolling_ ? kSlapRollSide : fullWindow_ ? kSlapFrameWidth : kSlapPreviewWidth;
  const int height = rolling_ ? kSlapRollSide : fullWindow_ ? kSlapFrameHeight : kSlapPreviewHeight;
  const int status = rolling_ ? RollFrame(image, presenceValue) : SlapFrame(image, width, height, presenceValue);
  if (status != 0) return status;
  // The libraries deliver the top row first; the context keeps the bottom row first.
  FlipRows(image, width, height);
  context.width = uint16_t(width);
  context.height = uint16_t(height);
  return 0;
}

int LiveScanSlap::SlapFrame(uint8_t* image, int width, int height, int& presenceValue) {
  if (!device_.Bound()) return -1;
  const FpWindow window{0, 0, width, height};
  // A frame the library did not deliver is no frame.
  if (device_.table.Fp_GetImage(&window, image) == 0) return -1;
  presenceValue = Slap_FramePresence(image, width, height);
  return 0;
}

// Frames wait for the finger, then feed the mosaic until it is complete;
// from then on the caller sees the composite.
int LiveScanSlap::RollFrame(uint8_t* image, int& presenceValue) {
  const LiveScanTable& ls = live_.table;
  const MosaicTable& mc = mosaic_.table;
  if (ls.LIVESCAN_BeginCapture(kSlapChannel) != kSuccess) return -1;
  const bool read = ls.LIVESCAN_GetFPRawData(kSlapChannel, image) == kSuccess;
  if (ls.LIVESCAN_EndCapture(kSlapChannel) != kSuccess || !read) return -1;
  if (waitingForFinger_) {
    if (mc.MOSAIC_IsFinger(image, kSlapRollSide, kSlapRollSide) < 1) {
      ++rollFrames_;
    } else {
      waitingForFinger_ = false;
      std::memcpy(mosaicBuffer_.get(), image, kRollBytes);
      if (mc.MOSAIC_SetRollMode(kMosaicRollMode) <= 0 ||
          mc.MOSAIC_Start(mosaicBuffer_.get(), kSlapRollSide, kSlapRollSide) <= 0) {
        return -1;
      }
      mosaicRunning_ = true;
      rollFrames_ = 0;
    }
    presenceValue = 0;
    return 0;
  }
  if (mosaicRunning_) {
    if (mc.MOSAIC_DoMosaic(image, kSlapRollSide, kSlapRollSide) > 0) {
      ++rollFrames_;
    } else {
      mosaicRunning_ = false;
      mc.MOSAIC_Stop();
    }
  }
  presenceValue = Slap_RegionPresence({image, kSlapRollSide, kSlapRollSide, kSlapRollSide}).presence;
  std::memcpy(image, mosaicBuffer_.get(), kRollBytes);
  return 0;
}

bool LiveScanSlap::RollComplete() { return rolling_ && !waitingForFinger_ && !mosaicRunning_; }

// Read through a load of its own when the libraries are not loaded.
int LiveScanSlap::ReadUserMemory(uint8_t memory[16]) {
  const bool loadedHere = !LibrariesLoaded();
  if (loadedHere && LoadLibraries() != 0) return -1;
  const int status = StartCapture(false, 0, false, 0, memory);
  StopCapture(false);
  if (loadedHere) UnloadLibraries();
  return status;
}

}  // namespace tg::acquisition
