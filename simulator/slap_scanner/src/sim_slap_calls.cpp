// The simulated device's answers to the 29 live-scan functions. A call that
// is set to fail returns 0 and changes nothing; every call is logged with
// its number arguments.
#include <algorithm>
#include <cstring>

#include "sim_slap_calls.h"
#include "sim_slap_device.hpp"

using namespace tg::sim::slap;

namespace {

constexpr int kOk = 1, kFailed = 0;
constexpr int kChannel = 0;
constexpr int kSessionError = 1, kArgumentError = 2;
constexpr char kDescription[] = "Simulated four-four-two slap scanner";
constexpr double kFingerDarkLevel = 160.0;
constexpr double kFingerShare = 0.02;  // of the frame's pixels darker than that
constexpr int kRollQuality = 70;

int Fail(int error) {
  Device().lastError = error;
  return kFailed;
}

bool InsideFrame(int x, int y, int width, int height, int factor = 1) {
  return x >= 0 && y >= 0 && width > 0 && height > 0 && (x + width) * factor <= kFrameWidth &&
         (y + height) * factor <= kFrameHeight;
}

long Flag(const void* pointer) { return pointer ? 1 : 0; }

}  // namespace

extern "C" {

void SimSlapDevice_Loaded(int change) { Device().loadedLibraries += change; }

// ---- live capture ----

int SimSlapDevice_LIVESCAN_Init(void) {
  if (Device_Call("LIVESCAN_Init", {})) return kFailed;
  SlapDevice& d = Device();
  d.liveOpen = true;
  d.capturing = false;
  d.rollFrame = 0;
  return kOk;
}

int SimSlapDevice_LIVESCAN_Close(void) {
  if (Device_Call("LIVESCAN_Close", {})) return kFailed;
  Device().liveOpen = Device().capturing = false;
  return kOk;
}

int SimSlapDevice_LIVESCAN_GetChannelCount(void) {
  if (Device_Call("LIVESCAN_GetChannelCount", {})) return kFailed;
  return Device().liveOpen ? Device().channelCount : 0;
}

int SimSlapDevice_LIVESCAN_GetDesc(char* description, int capacity) {
  if (Device_Call("LIVESCAN_GetDesc", {capacity})) return kFailed;
  if (!description || capacity <= 0) return Fail(kArgumentError);
  const size_t n = std::min(size_t(capacity) - 1, sizeof kDescription - 1);
  std::memcpy(description, kDescription, n);
  description[n] = '\0';
  return kOk;
}

int SimSlapDevice_LIVESCAN_GetCaptWindow(int channel, int* x, int* y, int* width, int* height) {
  if (Device_Call("LIVESCAN_GetCaptWindow", {channel})) return kFailed;
  if (channel != kChannel || !x || !y || !width || !height) return Fail(kArgumentError);
  const Window& w = Device().captureWindow;
  *x = w.x, *y = w.y, *width = w.width, *height = w.height;
  return kOk;
}

int SimSlapDevice_LIVESCAN_SetCaptWindow(int channel, int x, int y, int width, int height) {
  if (Device_Call("LIVESCAN_SetCaptWindow", {channel, x, y, width, height})) return kFailed;
  if (!Device().liveOpen) return Fail(kSessionError);
  if (channel != kChannel || !InsideFrame(x, y, width, height)) return Fail(kArgumentError);
  Device().captureWindow = {x, y, width, height};
  return kOk;
}

int SimSlapDevice_LIVESCAN_BeginCapture(int channel) {
  if (Device_Call("LIVESCAN_BeginCapture", {channel})) return kFailed;
  if (!Device().liveOpen || channel != kChannel) return Fail(kSessionError);
  Device().capturing = true;
  return kOk;
}

int SimSlapDevice_LIVESCAN_GetFPRawData(int channel, unsigned char* image) {
  if (Device_Call("LIVESCAN_GetFPRawData", {channel})) return kFailed;
  SlapDevice& d = Device();
  if (!d.capturing || channel != kChannel) return Fail(kSessionError);
  if (!image) return Fail(kArgumentError);
  Frames_Roll(d.rollFrame++, d.rollEmptyFrames, d.captureWindow.width, d.captureWindow.height, image);
  return kOk;
}

int SimSlapDevice_LIVESCAN_EndCapture(int channel) {
  if (Device_Call("LIVESCAN_EndCapture", {channel})) return kFailed;
  if (!Device().capturing || channel != kChannel) return Fail(kSessionError);
  Device().capturing = false;
  return kOk;
}

// ---- mosaic ----

int SimSlapDevice_MOSAIC_Init(void) {
  if (Device_Call("MOSAIC_Init", {})) return kFailed;
  Device().mosaicOpen = true;
  return kOk;
}

int SimSlapDevice_MOSAIC_IsFinger(const unsigned char* image, int width, int height) {
  if (Device_Call("MOSAIC_IsFinger", {width, height})) return kFailed;
  if (!image || width <= 0 || height <= 0) return Fail(kArgumentError);
  const size_t n = size_t(width) * size_t(height);
  const size_t dark = size_t(std::count_if(image, image + n, [](unsigned char p) { return p < kFingerDarkLevel; }));
  return double(dark) > kFingerShare * double(n) ? 1 : 0;
}

int SimSlapDevice_MOSAIC_SetRollMode(int mode) {
  if (Device_Call("MOSAIC_SetRollMode", {mode})) return kFailed;
  if (!Device().mosaicOpen || mode != 1) return Fail(kArgumentError);
  Device().rollMode = mode;
  return kOk;
}

int SimSlapDevice_MOSAIC_Start(unsigned char* composite, int width, int height) {
  if (Device_Call("MOSAIC_Start", {width, height})) return kFailed;
  SlapDevice& d = Device();
  if (!d.mosaicOpen || d.rollMode != 1) return Fail(kSessionError);
  if (!composite || width <= 0 || height <= 0) return Fail(kArgumentError);
  d.composite = composite;
  d.compositeWidth = width;
  d.compositeHeight = height;
  d.mosaicDone = 0;
  return kOk;
}

// The darker of the composite and the frame, pixel by pixel.
int SimSlapDevice_MOSAIC_DoMosaic(const unsigned char* image, int width, int height) {
  if (Device_Call("MOSAIC_DoMosaic", {width, height})) return kFailed;
  SlapDevice& d = Device();
  if (!d.composite) return Fail(kSessionError);
  if (!image || width != d.compositeWidth || height != d.compositeHeight) return Fail(kArgumentError);
  const size_t n = size_t(width) * size_t(height);
  for (size_t i = 0; i < n; ++i) d.composite[i] = std::min(d.composite[i], image[i]);
  return ++d.mosaicDone < d.mosaicFrames ? 1 : 0;
}

int SimSlapDevice_MOSAIC_Stop(void) {
  if (Device_Call("MOSAIC_Stop", {})) return kFailed;
  Device().composite = nullptr;
  return kOk;
}

int SimSlapDevice_MOSAIC_Close(void) {
  if (Device_Call("MOSAIC_Close", {})) return kFailed;
  SlapDevice& d = Device();
  d.composite = nullptr;
  d.mosaicOpen = false;
  d.rollMode = 0;
  return kOk;
}

int SimSlapDevice_MOSAIC_FingerQuality(const unsigned char* image, int width, int height) {
  if (Device_Call("MOSAIC_FingerQuality", {width, height})) return kFailed;
  return image && width > 0 && height > 0 ? kRollQuality : Fail(kArgumentError);
}

// ---- device ----

int SimSlapDevice_Fp_Init(int port, int mode, int* handle, int reserved) {
  if (Device_Call("Fp_Init", {port, mode, handle ? *handle : -1, reserved})) return kFailed;
  SlapDevice& d = Device();
  if (!handle || d.channelCount <= 0) return Fail(kArgumentError);
  if (*handle == 0) {
    d.session = kFirstSessionHandle + d.sessionsOpened++;
    *handle = d.session;
    return kOk;
  }
  if (*handle != FP_DEVICE_HANDLE || d.session == 0) return Fail(kSessionError);
  d.attached = true;
  return kOk;
}

int SimSlapDevice_Fp_Uninit(int handle) {
  if (Device_Call("Fp_Uninit", {handle})) return kFailed;
  SlapDevice& d = Device();
  if (d.session == 0 || (handle != FP_DEVICE_HANDLE && handle != d.session)) return Fail(kSessionError);
  d.session = 0;
  d.attached = false;
  return kOk;
}

int SimSlapDevice_Fp_GetUserSpace(int* bytes) {
  if (Device_Call("Fp_GetUserSpace", {})) return kFailed;
  if (!bytes) return Fail(kArgumentError);
  *bytes = kUserBytes;
  return kOk;
}

int SimSlapDevice_Fp_WriteUserData(const unsigned char* data, int offset, int length) {
  if (Device_Call("Fp_WriteUserData", {offset, length})) return kFailed;
  if (!Device().attached) return Fail(kSessionError);
  if (!data || offset < 0 || length < 0 || offset + length > kUserBytes) return Fail(kArgumentError);
  std::memcpy(Device().userMemory.data() + offset, data, size_t(length));
  return kOk;
}

int SimSlapDevice_Fp_ReadUserData(unsigned char* data, int offset, int length) {
  if (Device_Call("Fp_ReadUserData", {offset, length})) return kFailed;
  if (!Device().attached) return Fail(kSessionError);
  if (!data || offset < 0 || length < 0 || offset + length > kUserBytes) return Fail(kArgumentError);
  std::memcpy(data, Device().userMemory.data() + offset, size_t(length));
  return kOk;
}

int SimSlapDevice_Fp_GetLastError(void) {
  Device_Call("Fp_GetLastError", {});
  return Device().lastError;
}

int SimSlapDevice_Fp_GetImgAttrib(FpImageAttrib* attrib) {
  if (Device_Call("Fp_GetImgAttrib", {})) return kFailed;
  if (!Device().attached) return Fail(kSessionError);
  if (!attrib) return Fail(kArgumentError);
  *attrib = Device().attrib;
  return kOk;
}

int SimSlapDevice_Fp_SetImgAttrib(const FpImageAttrib* attrib) {
  if (Device_Call("Fp_SetImgAttrib", {attrib ? attrib->illumination : -1})) return kFailed;
  if (!Device().attached) return Fail(kSessionError);
  if (!attrib) return Fail(kArgumentError);
  Device().attrib = *attrib;
  return kOk;
}

int SimSlapDevice_Fp_AccessImageSize(int x, int y, int width, int height, int factor, int reserved) {
  if (Device_Call("Fp_AccessImageSize", {x, y, width, height, factor, reserved})) return kFailed;
  SlapDevice& d = Device();
  if (!d.attached) return Fail(kSessionError);
  if ((factor != 1 && factor != 2) || !InsideFrame(x, y, width, height, factor)) return Fail(kArgumentError);
  d.output = {x, y, width, height};
  d.outputFactor = factor;
  return kOk;
}

// The window must be the whole output image.
int SimSlapDevice_Fp_GetImage(const FpWindow* window, unsigned char* image) {
  if (Device_Call("Fp_GetImage", {window ? window->x : -1, window ? window->y : -1, window ? window->width : -1,
                                  window ? window->height : -1})) {
    return kFailed;
  }
  SlapDevice& d = Device();
  if (!d.attached) return Fail(kSessionError);
  if (!window || !image || window->x != 0 || window->y != 0 || window->width != d.output.width ||
      window->height != d.output.height) {
    return Fail(kArgumentError);
  }
  Frames_Whole(d.scene, d.placement, d.output, d.outputFactor, image);
  return kOk;
}

int SimSlapDevice_Fp_SaveImage(const char* path, const unsigned char* image, int width, int height) {
  Device_Call("Fp_SaveImage", {Flag(path), Flag(image), width, height});
  return Fail(kArgumentError);  // the simulated device has no image files
}

int SimSlapDevice_Fp_AccessLamp(const unsigned char* lamps, int reserved) {
  if (Device_Call("Fp_AccessLamp", {lamps ? lamps[0] : -1, lamps ? lamps[1] : -1, lamps ? lamps[2] : -1, reserved}))
    return kFailed;
  if (!Device().attached) return Fail(kSessionError);
  if (!lamps) return Fail(kArgumentError);
  std::copy(lamps, lamps + 3, Device().lamps.begin());
  return kOk;
}

}  // extern "C"
