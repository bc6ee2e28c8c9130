/*
 * qorviscan.h: the acquisition library (libqorviscan.so).
 *
 * The library binds the scanner driver (libvantydll_64.so, looked for in the
 * library's own folder first, then by the dynamic linker's normal search) the
 * first time an operation needs the scanner, and opens the scanner channel
 * lazily around each operation; the operations close it again before they
 * return, except those that say they leave it open (QORVISCAN_ReleaseScanner
 * closes it).
 *
 * Conventions of every function below:
 * - Results are int statuses (QorviscanStatus, below).
 * - All state is kept in the library, one scanner session per process; the
 *   functions must not be entered by two threads at once.
 * - A grab's callback must not call back into the library: from inside it,
 *   the functions that touch the scanner or the grab's settings return
 *   QORVISCAN_INVALID_ARGUMENT, except QORVISCAN_SetFingerprintLedColor
 *   (its colours are shown at the grab's next status change) and
 *   QORVISCAN_EnlightIndicationLed.
 */
#ifndef QORVISCAN_H
#define QORVISCAN_H

#include <stdint.h>

#if defined(__GNUC__)
#define QORVISCAN_VISIBLE __attribute__((visibility("default")))
#else
#define QORVISCAN_VISIBLE
#endif

#ifdef __cplusplus
#define QORVISCAN_API extern "C" QORVISCAN_VISIBLE
#else
#define QORVISCAN_API extern QORVISCAN_VISIBLE
#endif

/* ---- Statuses ----------------------------------------------------------- */

typedef int QorviscanStatus;

enum {
  QORVISCAN_OK = 0,
  QORVISCAN_CANCELLED = 1,           /* grab cancelled by the operator or the callback */
  QORVISCAN_TIMEOUT = 2,             /* grab time-out */
  QORVISCAN_DRIVER_UNAVAILABLE = 10, /* the driver cannot be loaded, or cannot close the channel */
  QORVISCAN_DRIVER_INCOMPLETE = 11,  /* a required driver function is missing; enumeration failed */
  QORVISCAN_CHANNEL_FAILED = 12,     /* the scanner channel cannot be opened (or a device-list function is missing) */
  QORVISCAN_START_FAILED = 13,       /* frame size unreadable, grab cannot start, switch write failed */
  QORVISCAN_CAPTURE_FAILED = 14,     /* a capture, transfer, contrast map or sensor write failed */
  QORVISCAN_INVALID_ARGUMENT = 18,   /* bad argument (or a driver error of some calls) */
  QORVISCAN_BELOW_THRESHOLD = 21,    /* the final image is below the presence or quality threshold */
  QORVISCAN_LATENT_REFUSED = 22,     /* the final image fails the latent check */
  QORVISCAN_ROLL_OR_LIST_END = 24,   /* rolled capture cannot start or stop; end of the scanner list */
  QORVISCAN_FUNCTION_MISSING = 112,  /* an optional driver function is missing */
  QORVISCAN_LAST_IMAGE_UNAVAILABLE = 121,
  QORVISCAN_NOT_SUPPORTED = 124,      /* not supported, or an LED write failed */
  QORVISCAN_CHANNEL_STATUS_BASE = 100 /* 100 + n: the LED colour call could not open the channel (status n) */
};

/* ---- Session ------------------------------------------------------------ */

/* Starts a bracket of device calls: does nothing (the channel opens when an
 * operation needs it). QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_InitScanner(void);

/* Ends a bracket: closes the scanner channel if it is open. QORVISCAN_OK,
 * the driver's close status, or 10 when the driver cannot close it. */
QORVISCAN_API int QORVISCAN_ReleaseScanner(void);

/* Closes the channel and ends the driver session (the next operation starts
 * a new one); the driver library stays loaded. QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_UnloadScanDLL(void);

/* ---- Grabs -------------------------------------------------------------- */

/* GrabMode. */
enum {
  QORVISCAN_MODE_AUTOMATIC = 4,  /* capture when presence and quality have been stable long enough */
  QORVISCAN_MODE_SUPERVISED = 5, /* no automatic capture, no time-out: the operator or callback captures */
  QORVISCAN_MODE_SILENT = 6,     /* no dialog, no callback */
  QORVISCAN_MODE_ENROLMENT = 7,
  QORVISCAN_MODE_VERIFICATION = 8,
  QORVISCAN_MODE_NAMED_APPLICATION = 9
};

/* Answers of a GrabCallback. Any other value goes on. */
enum { QORVISCAN_CALLBACK_CAPTURE = 1, QORVISCAN_CALLBACK_ABORT = 2 };

/*
 * Called for every preview frame of a callback grab, and once more with the
 * final image after a successful capture (that answer is ignored).
 * presence and quality are percentages 0-100; image points into the caller's
 * work context, width x height bytes, valid until the next frame.
 * Must not call back into the library (see above).
 */
typedef int (*GrabCallback)(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height);

/* PreviewMode. Roll mode allows only Full. */
enum { QORVISCAN_PREVIEW_FULL = 1, QORVISCAN_PREVIEW_HALF = 2, QORVISCAN_PREVIEW_BLIND = 3 };

/* ConfigSwitchState. For the light switch 3 is taken as 2 and written back. */
enum { QORVISCAN_SWITCH_ON = 1, QORVISCAN_SWITCH_OFF = 2 };

/*
 * The caller's fingerprint work context and analysis parameter block: the
 * recognition SDK's FingerWorkContext and AnalysisParams, whose layouts this
 * library shares. The context's image storage must hold
 * QORVISCAN_MAX_IMAGE_BYTES bytes; a grab resets the context and leaves the
 * captured image (as the driver delivers it, row by row) and its analysis
 * in it.
 */
typedef struct QorviscanWorkContext QorviscanWorkContext;
typedef struct QorviscanAnalysisParams QorviscanAnalysisParams;

/* The largest image a grab or QORVISCAN_GetLastImageNormal delivers. */
#define QORVISCAN_MAX_IMAGE_BYTES (1824 * 1708)

/*
 * Grabs one fingerprint into context. mode 6 (silent) runs without dialog
 * and callback on the caller's thread: captures by the automatic decision
 * (presence and quality at least presenceThreshold and the quality
 * threshold for stableSeconds) or ends at timeoutSeconds (at least 1 s;
 * stableSeconds is cut to the time-out). Any other mode runs the modal grab
 * dialog with parent as its parent window, placed at (x, y), centred when
 * either is negative. The dialog needs an X display (DISPLAY): without one,
 * or from a library built without its toolkit, these modes return 13 (the
 * grab cannot start).
 * *quality (may be null) receives the final image's quality 0-1.
 * Returns 0 captured (the context holds the image), 1 cancelled, 2 time-out,
 * 12 the channel cannot be opened, 13 the grab cannot start, 14 a capture or
 * transfer failed, 22 the latent check refused the image, 18 for a null
 * context, image storage or params, a supervised silent grab (nothing would
 * end it) or a call from inside a grab's callback.
 */
QORVISCAN_API int QORVISCAN_GrabFingerprint(QorviscanWorkContext* context, void* parent, int x, int y, int mode,
                                            uint16_t presenceThreshold, const QorviscanAnalysisParams* params,
                                            float* quality, float stableSeconds, float timeoutSeconds);

/*
 * As QORVISCAN_GrabFingerprint without a dialog: callback (see GrabCallback)
 * sees every preview frame and may capture (1) or cancel (2); mode 5
 * (supervised) never captures by itself and has no time-out. A null callback
 * makes it a silent grab (18 in mode 5).
 */
QORVISCAN_API int QORVISCAN_GrabFingerprintCallBack(QorviscanWorkContext* context, int mode, uint16_t presenceThreshold,
                                                    const QorviscanAnalysisParams* params, float* quality,
                                                    float stableSeconds, float timeoutSeconds, GrabCallback callback);

/*
 * A grab in the centred grab dialog without a parent window, for an
 * application: appName (null: "current application"; at most 299 bytes are
 * kept) is shown in modes 7, 8 and 9. The image is taken after 0.5 s of
 * stability; timeoutSeconds is used as given (no lower limit).
 * *quality100 (may be null) receives the final image's quality 0-100
 * (truncated). Statuses as QORVISCAN_GrabFingerprint (13 without a
 * display).
 */
QORVISCAN_API int QORVISCAN_GrabFingerprintSimple(QorviscanWorkContext* context, int mode, uint16_t presenceThreshold,
                                                  const QorviscanAnalysisParams* params, const char* appName,
                                                  int* quality100, int timeoutSeconds);

/* ---- Grab settings --------------------------------------------------------
 * Kept for the following grabs; each returns QORVISCAN_OK (or 18 from inside
 * a grab's callback). */

/* LanguageIndex of the grab dialog's texts: 0 Italian, any other value
 * English. */
QORVISCAN_API int QORVISCAN_SetLanguage(int language);

/* Rolled capture on (on not 0) or off; windowKind places the roll window
 * of the slap scanner. In roll mode only the Full preview mode is taken. */
QORVISCAN_API int QORVISCAN_EnableAcquisitionRollMode(int on, int windowKind);

/* on not 0: the latent measure and its gate (status 22) are on; reserved is
 * kept and has no effect. */
QORVISCAN_API int QORVISCAN_SetVANTYFakeDetection(char on, char reserved);

/* clean not 0: the next acquisition takes the empty platen as its
 * background; cleanButton not 0: compensation stays on and the dialog shows
 * its Clean button in preview mode Full. 124 for the slap scanner. */
QORVISCAN_API int QORVISCAN_CleanImageOnStart(int clean, int cleanButton);

/* The output resolution of the next acquisitions (scanners that apply one).
 * Opens the channel and leaves it open. QORVISCAN_OK; the channel's status;
 * 112 when the driver cannot set a resolution; 18 when it refuses dpi; 124
 * for the slap scanner. Every failure sets the resolution back to 500. */
QORVISCAN_API int QORVISCAN_SetAcquisitionDPI(int dpi);

/* ---- The scanner -------------------------------------------------------- */

/*
 * The last grabbed image again at dpi (500 or 1000 on current scanners),
 * into buffer, which must hold QORVISCAN_MAX_IMAGE_BYTES bytes (the driver
 * is told no size); *width and *height receive its size.
 * QORVISCAN_OK; 18 for a null pointer or a driver failure; 112 when the
 * driver cannot deliver images again; 121 when it has no last image; 124
 * when it cannot deliver it at dpi, or for the slap scanner; the channel's
 * status.
 */
QORVISCAN_API int QORVISCAN_GetLastImageNormal(uint8_t* buffer, int* width, int* height, int dpi);

/* length random bytes from the scanner into buffer, drawn 16 at a time.
 * QORVISCAN_OK; 18 for a null buffer, a length not positive or a driver
 * failure; 124 for the slap scanner; the channel's status. */
QORVISCAN_API int QORVISCAN_GetRandom(uint8_t* buffer, int length);

/* The finger presence 0-100 of a new frame, on a channel that an earlier
 * call left open (QORVISCAN_SetVANTYConfig, QORVISCAN_ResumeVANTY); the
 * status LEDs turn red. QORVISCAN_OK; 12 when the channel is not open (or
 * saw a driver error); 14 when the capture fails; 13 when the presence
 * cannot be read; 18 for a null pointer; 124 for the slap scanner. */
QORVISCAN_API int QORVISCAN_GetVANTYPresence(uint8_t* presence);

/* Opens the scanner channel and leaves it open. QORVISCAN_OK or the
 * channel's status. */
QORVISCAN_API int QORVISCAN_ResumeVANTY(void);

/* Light and configuration switches off, finger LEDs off, channel closed.
 * QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_StandbyVANTY(void);

/* ---- Devices ------------------------------------------------------------ */

/* Device information, 60 bytes, little-endian. */
typedef struct QorviscanDeviceInfo {
  int32_t scannerId;   /* 0: -1 none, 442 the slap scanner, 900 and above legacy slots */
  uint16_t width;      /* 4: pixels */
  uint16_t height;     /* 6: pixels */
  uint16_t resolution; /* 8: dpi */
  uint16_t status;     /* 10 */
  uint8_t serial[16];  /* 12 */
  char model[16];      /* 28: zero-terminated */
  char label[12];      /* 44: fixed length, not necessarily terminated */
  uint8_t type[4];     /* 56: the first byte is the type character */
} QorviscanDeviceInfo;

/* ---- Scanner list and the active scanner -------------------------------- */

/* Restarts the scanner list; *count receives the number of scanners the
 * driver finds. QORVISCAN_OK; 11 when the driver's enumeration fails; 18
 * for a null count; 124 for the slap scanner; a binding status. */
QORVISCAN_API int QORVISCAN_EnumerateScanners(int* count);

/* The next scanner of the list into *info (the first after
 * QORVISCAN_EnumerateScanners, which also becomes the active scanner when
 * none is chosen). QORVISCAN_OK; 24 at the end of the list (also when the
 * driver names the scanner last delivered again, and after 256 scanners);
 * 18 for a null info, and when the driver could not have the memory to
 * describe the scanner (the list goes on from the same place at the next
 * call); 124 for the slap scanner; a binding status. */
QORVISCAN_API int QORVISCAN_GetNextScanner(QorviscanDeviceInfo* info);

/* The active scanner's record into *info (none chosen: the first scanner,
 * which becomes active); the list continues after it. QORVISCAN_OK; 2 when
 * the driver cannot name a first scanner; 24 when the active scanner is not
 * in the list; 18 for a null info, and when the driver could not have the
 * memory to describe a scanner; a binding status. The slap scanner's
 * record (id 442, 1600 x 1500 at 500 dpi, its user memory as serial, model
 * "Tessarigon 442") fills only those fields; 12 when its memory cannot be
 * read. */
QORVISCAN_API int QORVISCAN_GetActiveDeviceInfo(QorviscanDeviceInfo* info);

/* The active scanner's id, -1 when none is chosen. QORVISCAN_OK; 18 for a
 * null id. */
QORVISCAN_API int QORVISCAN_GetActiveScanner(int* id);

/* Chooses the scanner of the following operations (negative ids: none; 442
 * the slap scanner, which also turns the latent measure off and the preview
 * mode to Full; 900 and above the legacy driver's slots). A change closes
 * the channel and binds again (its failure is returned). QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_SetActiveScanner(int id);

/* ---- Fixed answers ------------------------------------------------------ */

/* Writes 1 (the only acquisition target). QORVISCAN_OK; 18 for null. */
QORVISCAN_API int QORVISCAN_GetAcquisitionTarget(char* target);

/* Ignored. QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_SetAcquisitionTarget(int target);

/* Does nothing. QORVISCAN_OK. */
QORVISCAN_API int QORVISCAN_ForceScannerConnection(int reserved);

/* Match-on-board commands: not supported by these scanners. Every argument
 * is ignored; QORVISCAN_NOT_SUPPORTED. */
QORVISCAN_API int QORVISCAN_MOB(int command, int inputLength, const uint8_t* input, int* replyLength, uint8_t* reply);

/* Token commands: not supported. Every argument is ignored;
 * QORVISCAN_NOT_SUPPORTED. */
QORVISCAN_API int QORVISCAN_PKCS11(int command, int inputLength, const uint8_t* input, uint8_t* reply);

/* ---- Finger LEDs and configuration switches ----------------------------- */

/*
 * FingerLedColors: ten bytes, one per finger: 0 right thumb, 1 right index,
 * 2 right middle, 3 right ring, 4 right little, 5 left thumb, 6 left index,
 * 7 left middle, 8 left ring, 9 left little.
 */
#define QORVISCAN_LED_FINGERS 10
enum {
  QORVISCAN_LED_OFF = 0,
  QORVISCAN_LED_RED = 1,
  QORVISCAN_LED_ORANGE = 2,
  QORVISCAN_LED_GREEN = 3,
  QORVISCAN_LED_FOURTH = 4 /* the scanner's fourth colour */
};

/*
 * FingerLedMask: bit 0 left little, 1 left ring, 2 left middle, 3 left index,
 * 4 left thumb, 5 right thumb, 6 right index, 7 right middle, 8 right ring,
 * 9 right little.
 */
enum { QORVISCAN_MASK_LEFT_FOUR = 15, QORVISCAN_MASK_THUMBS = 48, QORVISCAN_MASK_RIGHT_FOUR = 960 };

/*
 * Lights the finger LEDs in the given colours (values 1-4; 0 or above 4 off).
 * At most 3 fingers may be lit. Clears the indication mask.
 * Outside a grab the colours are written at once and the scanner channel is
 * left open (QORVISCAN_ReleaseScanner closes it); during a grab they are
 * written at the grab's next status change.
 * Returns 0; 18 for a null pointer or 4 or more lit fingers; 124 when the
 * write fails (the channel is closed) or for the slap scanner; 100 + n when
 * the channel cannot be opened with status n.
 */
QORVISCAN_API int QORVISCAN_SetFingerprintLedColor(const uint8_t colours[QORVISCAN_LED_FINGERS]);

/*
 * Makes the LEDs of mask show the grab status (red, orange, green) from the
 * next grab on. Masks 0, 15, 48 and 960 are taken as they are; any other mask
 * may have at most 3 of its low 10 bits set, else the mask is cleared and 18
 * returned. Nothing is written to the scanner now.
 */
QORVISCAN_API int QORVISCAN_EnlightIndicationLed(int mask);

/*
 * Sets the preview mode (1 Full, 2 Half, 3 Blind) and the light and the two
 * configuration switches (1 on, 2 off; light 3 means off and is written back
 * as 2). Null pointers leave a setting as it is. A switch value unchanged
 * since the last write is not written again.
 * Opens the scanner channel and leaves it open (QORVISCAN_ReleaseScanner
 * closes it). Returns 0, the channel's status, 18 for a bad value (nothing is
 * written) or 13 when the switch write fails.
 */
QORVISCAN_API int QORVISCAN_SetVANTYConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);

/*
 * Reports the preview mode and the switch states (1 on, 2 off) last written;
 * the scanner is not read. Null pointers are skipped. Opens the scanner
 * channel and leaves it open. Returns 0 or the channel's status.
 */
QORVISCAN_API int QORVISCAN_GetVANTYConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);

#endif
