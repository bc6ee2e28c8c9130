/*
 * Controls of the simulated four-four-two slap scanner behind the stand-in
 * live-scan libraries of the simulated build (libGALS0410_4F.so,
 * libGAMC0410_4F.so, libFpDrv_4F.so in sim/lib). The device lives in
 * libsim_slap_device.so, which the three load, so it outlives their loads
 * and unloads; a test links that library (or loads it by path) to script it.
 *
 * The device: a 1600 x 1500 platen whose whole images come from the device
 * library through a window (full or reduced by 2), and whose rolls come from
 * the live-capture library through a capture window, frame by frame; a
 * mosaic that completes a roll after a set number of frames; 16 bytes of
 * user memory; three lamps; a log of every call; and calls that fail on
 * demand. Not thread-safe: one thread at a time.
 */
#ifndef SIM_SLAP_H
#define SIM_SLAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIMSLAP_API __attribute__((visibility("default")))

#define SIMSLAP_OK 0
#define SIMSLAP_BAD_ARGUMENT 1

/* What whole images show. */
#define SIMSLAP_SCENE_EMPTY 0 /* an empty platen */
#define SIMSLAP_SCENE_SLAP 1  /* a hand on the platen (SimSlap_SetHand), by default the right four */
#define SIMSLAP_SCENE_ROWS 2  /* a test pattern: row y of the platen has grey level (y / 2) % 256 */

/* The hand of the slap scene, its fingers a little apart as an operator
 * places them, left to right as whole images show them. */
#define SIMSLAP_HAND_RIGHT_FOUR 0 /* index, middle, ring, little (the default) */
#define SIMSLAP_HAND_LEFT_FOUR 1  /* little, ring, middle, index */
#define SIMSLAP_HAND_THUMBS 2     /* left thumb, right thumb */

/* The device as new: an empty platen (the slap scene's right four placed
 * well), a roll with 2 empty frames and a mosaic of 4 frames, one capture
 * channel, user memory "SIM-SLAP-0442" and zeros, lamps off, platen
 * illumination 200, no faults, an empty log. */
SIMSLAP_API int SimSlap_Reset(void);
SIMSLAP_API int SimSlap_SetScene(int scene);
/* The slap scene's hand (SIMSLAP_HAND_*), moved right and up (mm) as whole
 * images show it. Its turn and the gap between its fingers stay as set. */
SIMSLAP_API int SimSlap_SetHand(int hand, double shiftXMm, double shiftYMm);
/* The hand turned counter-clockwise about the platen's middle (degrees, at
 * most 180 either way; 0 as new). */
SIMSLAP_API int SimSlap_SetTurn(double degrees);
/* The hand closed or opened sideways until neighbouring prints lie mm apart
 * edge to edge (0: touching); the fingers keep their size, lean and height
 * and the middle of the hand stays. A negative value brings back the
 * spread an operator is asked for (as new). SIMSLAP_BAD_ARGUMENT when mm is
 * not a finite number. */
SIMSLAP_API int SimSlap_SetFingerGap(double mm);
/* Where the slap scene's fingers lie in its full 1600 x 1500 frame (top row
 * first): byte k for a pixel of finger k's print (0 the leftmost finger),
 * 255 elsewhere. Returns the number of fingers, or -1 (nothing written) when
 * capacity is below the frame's size. */
SIMSLAP_API int SimSlap_ReadFingerMap(unsigned char* map, size_t capacity);
/* Rolls: the first emptyFrames frames after LIVESCAN_Init show an empty
 * platen, the following ones a finger rolling across the window; the mosaic
 * reports the roll finished at its mosaicFrames-th frame. */
SIMSLAP_API int SimSlap_SetRoll(int emptyFrames, int mosaicFrames);
/* Capture channels the live-capture library reports (0: no device). */
SIMSLAP_API int SimSlap_SetChannelCount(int count);
SIMSLAP_API int SimSlap_SetUserMemory(const unsigned char* bytes, int length);
/* The function name fails (returns 0 and does nothing) once it has
 * succeeded `successes` more times, and from then on; a negative count
 * clears the fault. */
SIMSLAP_API int SimSlap_FailCall(const char* name, int successes);
/* The lamps as last switched: left four, thumbs, right four. */
SIMSLAP_API int SimSlap_GetLamps(unsigned char lamps[3]);
SIMSLAP_API int SimSlap_GetIllumination(void);
/* 1 while the device library has the device attached. */
SIMSLAP_API int SimSlap_DeviceAttached(void);
/* How many of the three libraries are loaded now. */
SIMSLAP_API int SimSlap_LoadedLibraries(void);
/* The log: one line per call since the last reset or clear, such as
 * "LIVESCAN_SetCaptWindow(0,960,860,640,640)". Copies at most capacity - 1
 * bytes and a terminator; returns the length of the whole log. */
SIMSLAP_API size_t SimSlap_ReadLog(char* out, size_t capacity);
SIMSLAP_API int SimSlap_ClearLog(void);

#ifdef __cplusplus
}
#endif

#endif
