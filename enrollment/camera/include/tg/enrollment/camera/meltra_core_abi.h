/* The entry points of the camera scanner's core library (libmeltra-core.so),
 * which the enrolment library loads by name when the camera is opened. The
 * library is outside this system: these are the signatures its callers rely
 * on. Every entry point returns 0 on success unless said otherwise.
 *
 * The frame event is an eventfd: the library writes 1 to it after each frame
 * it has put into the caller's buffer. */
#ifndef TG_MELTRA_CORE_ABI_H
#define TG_MELTRA_CORE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A camera handle, or -1 when no camera answers. */
typedef int (*MeltraCycamOpen)(int vendor, int product);
typedef int (*MeltraCycamClose)(int camera);
typedef int (*MeltraSensorReset)(int camera);
/* 65: full resolution; 66: half resolution. */
typedef int (*MeltraSensorSetOutputMode)(int camera, int mode);
/* Selects the sensor window whose frames are size1 columns x size2 rows. */
typedef int (*MeltraSensorSetRoi)(int camera, int start, int offset, int size1, int size2);
typedef int (*MeltraSensorSetRegister)(int camera, int reg, int value);
typedef int (*MeltraSensorGetRegister)(int camera, int reg, int* value);
/* Streams frames of frameBytes into buffer; after each one, eventFd is
 * written. */
typedef int (*MeltraCycamCaptureEvt)(int camera, uint8_t* buffer, int frameBytes, int eventFd);
/* Ends the stream: no write to the buffer or the event follows its return. */
typedef int (*MeltraCycamCaptureTerminate)(void);
typedef int (*MeltraDeviceIOWrite)(int camera, int port, uint16_t value);
/* The 16-bit value of the port, or a negative value on failure. */
typedef int (*MeltraDeviceIORead)(int camera, int port);
typedef int (*MeltraDeviceMemRead)(int camera, uint32_t address, uint32_t length, uint8_t* buffer);
typedef int (*MeltraDeviceMemWrite)(int camera, uint32_t address, uint32_t length, const uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
