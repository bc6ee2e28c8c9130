/*
 * sim_scanner.h - control of the simulated current-protocol scanner.
 *
 * The simulated scanner sits on a simulated USB bus inside the process; a
 * driver built for the simulator talks to it through its USB seam. These
 * functions change what the scanner does and show what it was asked, for
 * tests and demonstrations. All of them are safe to call from any thread
 * while the driver runs.
 *
 * Every function returns a SimScannerStatus: 0 on success.
 */
#ifndef SIM_SCANNER_H
#define SIM_SCANNER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SIM_SCANNER_API __attribute__((visibility("default")))
#else
#define SIM_SCANNER_API
#endif

enum SimScannerStatus {
  SIMSCANNER_OK = 0,
  SIMSCANNER_ERR_ARGUMENT = 1, /* a null pointer or a value out of range */
  SIMSCANNER_ERR_FILE = 2,     /* an image file cannot be read */
  SIMSCANNER_ERR_INTERNAL = 3  /* no memory, or another failure */
};

/**
 * Puts the scanner back in its first state: plugged in, no finger, the
 * generated print of finger 1, no injected faults. The command log is kept.
 */
SIM_SCANNER_API int SimScanner_Reset(void);

/** Puts a finger on the platen (on non-zero) or takes it off. */
SIM_SCANNER_API int SimScanner_SetFinger(int on);

/** The presence value (0-255) the scanner reports while a finger is on. */
SIM_SCANNER_API int SimScanner_SetPresence(int value);

/**
 * Shows a generated print: finger fingerSeed in impression impressionSeed
 * (0: upright and centred; any other seed a plausible placement, pressure
 * and noise drawn from it).
 */
SIM_SCANNER_API int SimScanner_SetGeneratedImage(uint64_t fingerSeed, uint64_t impressionSeed);

/**
 * Shows a fixed upright image (8-bit grey, top row first) at ppi pixels per
 * inch, centred on the 25.4 mm platen; the pixels are copied.
 * @param width, height 1 to 8192; @param ppi 100 to 2000.
 */
SIM_SCANNER_API int SimScanner_SetImage(const uint8_t* pixels, int width, int height, int ppi);

/** As SimScanner_SetImage, from a binary PGM file. */
SIM_SCANNER_API int SimScanner_SetImageFile(const char* pgmPath, int ppi);

/**
 * Makes the scanner answer the next `times` commands of commandType (1-255)
 * with deviceStatus; times 0 ends it.
 */
SIM_SCANNER_API int SimScanner_FailCommand(int commandType, uint32_t deviceStatus, uint32_t times);

/** Makes the scanner answer the next `times` commands with "busy". */
SIM_SCANNER_API int SimScanner_AnswerBusy(uint32_t times);

/** Plugs the scanner in (non-zero) or pulls it out. */
SIM_SCANNER_API int SimScanner_SetPlugged(int plugged);

/**
 * Shows count (0-8) legacy scanners on the simulated bus: devices of the
 * scanners' vendor id with the previous product id 0x0600, seen by the USB
 * tree count (and so by the driver's turn to the legacy driver) but never
 * opened over this bus; the legacy scanner itself is reached by the legacy
 * driver's own links. SimScanner_Reset leaves them as they are.
 */
SIM_SCANNER_API int SimScanner_SetLegacyScanners(int count);

/** The number of commands the scanner has answered since it was made. */
SIM_SCANNER_API int SimScanner_CommandCount(uint64_t* count);

/**
 * One command of the log of the most recent commands (up to 4096), oldest
 * first; index -1 is the newest.
 * @param commandType receives the command type; payloadSize (may be null)
 *                    the request's payload size.
 * @return 0; 1 when the index is outside the log.
 */
SIM_SCANNER_API int SimScanner_GetCommand(int index, int* commandType, uint32_t* payloadSize);

#ifdef __cplusplus
}
#endif

#endif /* SIM_SCANNER_H */
