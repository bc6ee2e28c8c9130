/*
 * The simulated device's side of the 29 live-scan functions: the stand-in
 * libraries forward each name to SimSlapDevice_<name> with the same
 * arguments. X(name, parameters, arguments) for each, by library.
 */
#ifndef SIM_SLAP_CALLS_H
#define SIM_SLAP_CALLS_H

#include "livescan_4f.h"

#define SIM_LIVESCAN_CALLS(X)                                                                                       \
  X(LIVESCAN_Init, (void), ())                                                                                      \
  X(LIVESCAN_Close, (void), ())                                                                                     \
  X(LIVESCAN_GetChannelCount, (void), ())                                                                           \
  X(LIVESCAN_GetDesc, (char* description, int capacity), (description, capacity))                                   \
  X(LIVESCAN_GetCaptWindow, (int channel, int* x, int* y, int* width, int* height), (channel, x, y, width, height)) \
  X(LIVESCAN_SetCaptWindow, (int channel, int x, int y, int width, int height), (channel, x, y, width, height))     \
  X(LIVESCAN_BeginCapture, (int channel), (channel))                                                                \
  X(LIVESCAN_GetFPRawData, (int channel, unsigned char* image), (channel, image))                                   \
  X(LIVESCAN_EndCapture, (int channel), (channel))

#define SIM_MOSAIC_CALLS(X)                                                                       \
  X(MOSAIC_Init, (void), ())                                                                      \
  X(MOSAIC_IsFinger, (const unsigned char* image, int width, int height), (image, width, height)) \
  X(MOSAIC_SetRollMode, (int mode), (mode))                                                       \
  X(MOSAIC_Start, (unsigned char* composite, int width, int height), (composite, width, height))  \
  X(MOSAIC_DoMosaic, (const unsigned char* image, int width, int height), (image, width, height)) \
  X(MOSAIC_Stop, (void), ())                                                                      \
  X(MOSAIC_Close, (void), ())                                                                     \
  SIM_MOSAIC_QUALITY(X)

#define SIM_MOSAIC_QUALITY(X) \
  X(MOSAIC_FingerQuality, (const unsigned char* image, int width, int height), (image, width, height))

#define SIM_DEVICE_CALLS(X)                                                                                            \
  X(Fp_Init, (int port, int mode, int* handle, int reserved), (port, mode, handle, reserved))                          \
  X(Fp_Uninit, (int handle), (handle))                                                                                 \
  X(Fp_GetUserSpace, (int* bytes), (bytes))                                                                            \
  X(Fp_WriteUserData, (const unsigned char* data, int offset, int length), (data, offset, length))                     \
  X(Fp_ReadUserData, (unsigned char* data, int offset, int length), (data, offset, length))                            \
  X(Fp_GetLastError, (void), ())                                                                                       \
  X(Fp_GetImgAttrib, (FpImageAttrib * attrib), (attrib))                                                               \
  X(Fp_SetImgAttrib, (const FpImageAttrib* attrib), (attrib))                                                          \
  X(Fp_AccessImageSize, (int x, int y, int width, int height, int factor, int reserved),                               \
    (x, y, width, height, factor, reserved))                                                                           \
  X(Fp_GetImage, (const FpWindow* window, unsigned char* image), (window, image))                                      \
  X(Fp_SaveImage, (const char* path, const unsigned char* image, int width, int height), (path, image, width, height)) \
  X(Fp_AccessLamp, (const unsigned char* lamps, int reserved), (lamps, reserved))

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_SLAP_DECLARE(name, parameters, arguments) \
  __attribute__((visibility("default"))) int SimSlapDevice_##name parameters;
SIM_LIVESCAN_CALLS(SIM_SLAP_DECLARE)
SIM_MOSAIC_CALLS(SIM_SLAP_DECLARE)
SIM_DEVICE_CALLS(SIM_SLAP_DECLARE)
#undef SIM_SLAP_DECLARE

/* A stand-in library was loaded (+1) or unloaded (-1). */
__attribute__((visibility("default"))) void SimSlapDevice_Loaded(int change);

#ifdef __cplusplus
}
#endif

#endif
