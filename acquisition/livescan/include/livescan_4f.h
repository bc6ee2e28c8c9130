/*
 * The outside live-scan libraries of the four-four-two slap scanner (scanner
 * id 442), as the acquisition library binds them at run time:
 *
 *   libGALS0410_4F.so  live capture through a capture window (LIVESCAN_*)
 *   libGAMC0410_4F.so  the rolled-image mosaic (MOSAIC_*)
 *   libFpDrv_4F.so     device, lamps, image attributes, user memory and
 *                      whole images (Fp_*)
 *
 * They come from the scanner's maker. This header is the contract the
 * acquisition library and the simulated stand-ins of the test build hold
 * to: every name below must be exported (a library without one of them is
 * not bound), though not every one is called.
 *
 * Images are 8-bit grey, row-major, top row first, width x height bytes with
 * no gap between rows; an output buffer must hold the whole window asked
 * for. Unless said otherwise a function returns a positive value (1) on
 * success and 0 or a negative value on failure. None of them is safe to call
 * from more than one thread at a time.
 */
#ifndef LIVESCAN_4F_H
#define LIVESCAN_4F_H

#ifdef __cplusplus
extern "C" {
#endif

/* The device's full frame. */
#define LIVESCAN_FRAME_WIDTH 1600
#define LIVESCAN_FRAME_HEIGHT 1500

/* After a first Fp_Init has opened the device and handed out a session
 * handle, the device is attached by calling Fp_Init again with this value in
 * the handle. */
#define FP_DEVICE_HANDLE 0x4F01

/* Bytes of the device's user memory (Fp_GetUserSpace). */
#define FP_USER_SPACE_BYTES 16

/* Image attributes of Fp_GetImgAttrib and Fp_SetImgAttrib. The platen
 * illumination of the capture runs from 0 (dark) to 255 (full). */
typedef struct FpImageAttrib {
  unsigned char contrast;
  unsigned char gain;
  unsigned char illumination;
  unsigned char reserved[5];
} FpImageAttrib;

/* A capture window in output pixels. */
typedef struct FpWindow {
  int x, y, width, height;
} FpWindow;

/* ---- libGALS0410_4F.so: live capture ----
 * Channel 0 is the device's only channel. */

/* Starts a live-capture session: 1. */
int LIVESCAN_Init(void);
/* Ends the session. */
int LIVESCAN_Close(void);
/* The number of capture channels; 0 without a device. */
int LIVESCAN_GetChannelCount(void);
/* The device description, a zero-terminated text cut to capacity bytes. */
int LIVESCAN_GetDesc(char* description, int capacity);
int LIVESCAN_GetCaptWindow(int channel, int* x, int* y, int* width, int* height);
/* Captures from this window of the full frame from now on: > 0. */
int LIVESCAN_SetCaptWindow(int channel, int x, int y, int width, int height);
/* One frame: BeginCapture, GetFPRawData (width x height bytes of the
 * capture window into image), EndCapture; each 1. */
int LIVESCAN_BeginCapture(int channel);
int LIVESCAN_GetFPRawData(int channel, unsigned char* image);
int LIVESCAN_EndCapture(int channel);

/* ---- libGAMC0410_4F.so: rolled-image mosaic ---- */

/* > 0. */
int MOSAIC_Init(void);
/* >= 1 when a finger lies on the frame. */
int MOSAIC_IsFinger(const unsigned char* image, int width, int height);
/* Mode 1: one finger rolled from side to side. > 0. */
int MOSAIC_SetRollMode(int mode);
/* Starts a roll whose composite builds up in composite (width x height
 * bytes, kept by the library until MOSAIC_Stop): > 0. */
int MOSAIC_Start(unsigned char* composite, int width, int height);
/* Adds one frame to the composite: > 0 while the roll goes on, <= 0 once it
 * is finished. */
int MOSAIC_DoMosaic(const unsigned char* image, int width, int height);
int MOSAIC_Stop(void);
int MOSAIC_Close(void);
/* The quality 0-100 of a rolled image. */
int MOSAIC_FingerQuality(const unsigned char* image, int width, int height);

/* ---- libFpDrv_4F.so: device ---- */

/* Opens the device: with *handle 0 a new session handle is written to
 * *handle; with *handle FP_DEVICE_HANDLE the device is attached (1).
 * port, mode and reserved are 0. Nonzero on success. */
int Fp_Init(int port, int mode, int* handle, int reserved);
/* Closes the device opened under handle. */
int Fp_Uninit(int handle);
/* Writes the size of the user memory in bytes to *bytes. */
int Fp_GetUserSpace(int* bytes);
/* length bytes of the user memory from offset; nonzero on success. */
int Fp_WriteUserData(const unsigned char* data, int offset, int length);
int Fp_ReadUserData(unsigned char* data, int offset, int length);
/* The code of the last failure, 0 for none. */
int Fp_GetLastError(void);
int Fp_GetImgAttrib(FpImageAttrib* attrib);
int Fp_SetImgAttrib(const FpImageAttrib* attrib);
/* Sets the output image: the window (x, y, width, height) in output pixels
 * of the full frame reduced by factor (1 or 2). reserved is 0. */
int Fp_AccessImageSize(int x, int y, int width, int height, int factor, int reserved);
/* One image of window (which must match the output image) into image. */
int Fp_GetImage(const FpWindow* window, unsigned char* image);
int Fp_SaveImage(const char* path, const unsigned char* image, int width, int height);
/* Lights the lamps: lamps[0] left four fingers, [1] thumbs, [2] right four
 * fingers, each on when nonzero. reserved is 0. */
int Fp_AccessLamp(const unsigned char* lamps, int reserved);

#ifdef __cplusplus
}
#endif

#endif
