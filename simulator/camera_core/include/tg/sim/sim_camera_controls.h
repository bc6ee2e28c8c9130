/* Controls of the simulated camera core library (libmeltra-core.so of the
 * simulated build). The state is process-wide; SimCam_Reset brings it back
 * to a camera that is absent, with empty memory, no button pressed and no
 * failures planned. */
#ifndef TG_SIM_CAMERA_CONTROLS_H
#define TG_SIM_CAMERA_CONTROLS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void SimCam_Reset(void);
/* CycamOpen fails (-1) while the camera is absent. */
void SimCam_SetPresent(int present);
/* The camera's memory (copied); reads beyond it fail. */
void SimCam_SetMemory(const uint8_t* bytes, size_t size);
/* The value DeviceIORead gives for port 2. */
void SimCam_SetButton(int value);
/* The next count writes of the register (or to the IO port) fail with 1. */
void SimCam_FailRegister(int reg, int count);
void SimCam_FailIoPort(int port, int count);
/* Frames: a uniform grey level 0-255, or -1 for a generated slap (the
 * default), drawn for the window the camera was last told. */
void SimCam_SetFrameLevel(int level);

/* Logs. A register write attempt: register, value and the status given. */
int SimCam_RegisterWriteCount(void);
int SimCam_RegisterWrite(int index, int* reg, int* value, int* status);
/* IO writes attempted on ports 0 and 1. */
int SimCam_IoWriteCount(void);
int SimCam_IoWrite(int index, int* port, int* value);
int SimCam_OutputMode(void);
void SimCam_Roi(int* start, int* offset, int* size1, int* size2);
int SimCam_OpenCount(void);
int SimCam_CloseCount(void);
int SimCam_ResetCount(void);
int SimCam_Streaming(void);
/* Frames signalled since the last reset. */
long SimCam_FramesSignalled(void);

#ifdef __cplusplus
}
#endif

#endif
