/*
 * zelkusb.h - device-command interface of current-protocol scanners.
 *
 * The ZELKUSB_* functions live between ZELKUSB_Initialize and
 * ZELKUSB_Finalize. Every function returns a ZelkUsbStatus (an int, 0 on
 * success). Any number of threads may call them: the library serialises every
 * exchange with a scanner, and every open and close, under one process-wide
 * command monitor.
 *
 * Device commands (one exchange with the scanner each) take the handle of an
 * open scanner first. Besides the statuses listed with each function, every
 * device command may return ZELKUSB_ERR_NULL_HANDLE (unknown handle),
 * ZELKUSB_ERR_DEVICE_STATUS (the scanner refused it: non-zero device status),
 * ZELKUSB_ERR_NOT_READY (library not started, or the monitor or another
 * lock cannot be taken), ZELKUSB_ERR_NO_MEMORY (memory cannot be had),
 * ZELKUSB_ERR_SERVICE_FAILED (USB event service failed), ZELKUSB_ERR_LAYER0
 * to ZELKUSB_ERR_LAYER2 (protocol errors; ZELKUSB_ERR_LAYER2 also for an
 * answer of the wrong length) and the mapped USB library statuses.
 *
 * Commands that prove the host to the scanner (reboot, application status,
 * generic command, CE label, and image transfers with a challenge) need the
 * proof mask shared with the scanner firmware, read from the settings file
 * (key "ScannerProofMask", 32 hexadecimal digits); without a valid value they
 * return ZELKUSB_ERR_NOT_READY and send nothing.
 */
#ifndef ZELKUSB_H
#define ZELKUSB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ZELKUSB_API __attribute__((visibility("default")))
#else
#define ZELKUSB_API
#endif

/* Opaque handle of one open scanner, from ZELKUSB_OpenDevice to ZELKUSB_CloseDevice. */
typedef struct UsbLink UsbLink;

/* ZelkUsbStatus: the result of every ZELKUSB_* function. */
enum ZelkUsbStatus {
  ZELKUSB_OK = 0,
  ZELKUSB_ERR_THREAD = 2,          /* the service thread cannot be created */
  ZELKUSB_ERR_NOT_FOUND = 3,       /* no matching scanner, or a device selector was given */
  ZELKUSB_ERR_NO_INTERFACE = 4,    /* the scanner has no usable vendor interface */
  ZELKUSB_ERR_NULL_HANDLE = 5,     /* the device handle is null (or not an open scanner) */
  ZELKUSB_ERR_DEVICE_STATUS = 11,  /* the scanner answered with a non-zero device status */
  ZELKUSB_ERR_NOT_READY = 12,      /* not initialised, or the monitor cannot be entered */
  ZELKUSB_ERR_SERVICE_FAILED = 13, /* USB event service failed; open a scanner again */
  ZELKUSB_ERR_NO_MEMORY = 14,      /* no memory, or the caller's buffer is too small */
  ZELKUSB_ERR_FILE = 15,           /* a firmware file cannot be read */
  ZELKUSB_ERR_ARGUMENT = 16,       /* an invalid argument */
  ZELKUSB_ERR_LAYER0 = 51,         /* bad layer-0 frame */
  ZELKUSB_ERR_LAYER1 = 52,         /* bad layer-1 packet sequence */
  ZELKUSB_ERR_CRC = 53,            /* layer-1 CRC wrong */
  ZELKUSB_ERR_LAYER2 = 54,         /* bad layer-2 response */
  ZELKUSB_USB_POSITIVE_BASE = 100, /* 100 + n: the USB library returned n > 0 */
  ZELKUSB_USB_NEGATIVE_BASE = 200  /* 200 - n: the USB library returned n < 0 (207: time-out) */
};

/* Log levels of ZELKUSB_SetLogLevel: a message is written when its level is
 * at most the threshold; threshold 0 turns logging off. */
enum ZelkUsbLogLevel {
  ZELKUSB_LOG_OFF = 0,
  ZELKUSB_LOG_ERROR = 1,
  ZELKUSB_LOG_WARNING = 2,
  ZELKUSB_LOG_INFO = 3,
  ZELKUSB_LOG_DEBUG = 4,
  ZELKUSB_LOG_TRACE = 5
};

/**
 * Starts the library: the USB context, the command monitor and the service
 * thread that pumps USB events every 100 ms. A second call while the library
 * is started changes nothing and returns 0.
 * @return 0; ZELKUSB_ERR_THREAD when the service thread cannot be created;
 *         a mapped USB status (ZELKUSB_USB_POSITIVE_BASE + n or
 *         ZELKUSB_USB_NEGATIVE_BASE - n) when the USB library cannot be
 *         initialised (the library is then finalised again).
 */
ZELKUSB_API int ZELKUSB_Initialize(void);

/**
 * Stops the service thread (waiting for it) and ends the USB context.
 * Scanners still open are released and closed here; their handles become
 * invalid, and a later ZELKUSB_CloseDevice on one returns
 * ZELKUSB_ERR_NULL_HANDLE.
 */
ZELKUSB_API void ZELKUSB_Finalize(void);

/**
 * @param level    logger threshold: 0 off, 1 errors ... 5 detailed trace.
 * @param usbLevel USB library log level; applied clamped to 0..4 while the
 *                 library is started, unless LIBUSB_DEBUG fixes it.
 */
ZELKUSB_API void ZELKUSB_SetLogLevel(int level, int usbLevel);

/**
 * Chooses the log sinks: standard output, and the debugger output (on this
 * system standard error). Each is on when its argument is non-zero; by
 * default standard output is off and the debugger output on.
 */
ZELKUSB_API void ZELKUSB_SetLogMode(int toStdout, int toDebugger);

/**
 * Opens the first matching scanner in the USB device list, claims its vendor
 * interface and discards stale input. Clears the USB service failure.
 * @param out      receives the handle; must not be null (ZELKUSB_ERR_ARGUMENT).
 * @param selector must be null or point to null: choosing a device is not
 *                 supported (ZELKUSB_ERR_NOT_FOUND).
 * @return 0; ZELKUSB_ERR_NOT_FOUND no scanner; ZELKUSB_ERR_NO_INTERFACE no
 *         usable interface; ZELKUSB_ERR_NOT_READY not initialised;
 *         ZELKUSB_ERR_NO_MEMORY; mapped USB library errors.
 */
ZELKUSB_API int ZELKUSB_OpenDevice(UsbLink** out, void** selector);

/**
 * Puts the scanner in standby, releases its interface, closes it and frees
 * the handle (also when the release fails).
 * @return 0; ZELKUSB_ERR_NULL_HANDLE null or unknown handle;
 *         ZELKUSB_ERR_NOT_READY not initialised; a mapped USB status when the
 *         interface cannot be released.
 */
ZELKUSB_API int ZELKUSB_CloseDevice(UsbLink* link);

/* ---- Device commands ------------------------------------------------- */

/* UsbDeviceInfo: the 56-byte device information of a current scanner, in
 * the scanner's own layout (no gaps). Multi-byte numbers are in host order,
 * except the hardware version, kept as the scanner sends it (big-endian). */
#pragma pack(push, 1)
typedef struct UsbDeviceInfo {
  uint8_t protocolVariant; /* 0: no valid information */
  uint8_t modelCode;
  uint8_t hardwareVersion[2]; /* big-endian */
  uint8_t reserved4[2];       /* not read by the host */
  uint8_t bootVersion[4];     /* numbers in bytes 0, 2 and 3 */
  uint8_t firmwareVersion[4]; /* numbers in bytes 0, 2 and 3 */
  uint8_t productionDay;
  uint8_t productionMonth;
  uint16_t productionYear;
  uint8_t sensingElementType;
  uint16_t sensorValues[10]; /* S0 .. S9 */
  uint8_t opticsByte;
  uint64_t valueA;
  uint64_t valueB;
} UsbDeviceInfo;
#pragma pack(pop)

/* Extended device information: the caller sets data to a buffer of at least
 * the maxLength passed to ZELKUSB_GetDeviceInfoEx. */
typedef struct UsbDeviceInfoEx {
  uint8_t type;
  uint16_t length;
  uint8_t* data;
} UsbDeviceInfoEx;

/* Image settings; ZELKUSB_GetImageSettings writes only the fields the
 * scanner reports. */
typedef struct UsbImageSettings {
  uint32_t integrationTime;
  uint8_t format;
  uint8_t quality;
} UsbImageSettings;

/* Image formats of the scanner. */
enum UsbImageFormat {
  ZELKUSB_FORMAT_FULL = 1,    /* full-resolution single image (authenticated) */
  ZELKUSB_FORMAT_HALF = 2,    /* half-resolution stream frame */
  ZELKUSB_FORMAT_QUARTER = 4, /* quarter-resolution stream frame (block contrast) */
  ZELKUSB_FORMAT_OTHER = 8    /* a further stream format */
};

/** @return the largest payload of one exchange either way: 10,485,760 bytes. */
ZELKUSB_API int ZELKUSB_GetMaxTransferSize(void);

/** Reads the device information. @param out must not be null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_GetDeviceInfo(UsbLink* link, UsbDeviceInfo* out);
/** Reads the 16 serial characters (not NUL-terminated). @param out 16 bytes, not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_GetSerialNumber(UsbLink* link, uint8_t* out);
/** Writes the device information (the serial is not changed). @param info not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_SetDeviceInfo(UsbLink* link, const UsbDeviceInfo* info);
/**
 * Reads the extended device information (tagged data) into record->data.
 * @param maxLength the capacity of record->data in bytes.
 * @return 0; ZELKUSB_ERR_ARGUMENT null record, or null data for a non-empty
 *         answer; ZELKUSB_ERR_NO_MEMORY the scanner has more than maxLength
 *         bytes; ZELKUSB_ERR_LAYER2 a short or inconsistent answer.
 */
ZELKUSB_API int ZELKUSB_GetDeviceInfoEx(UsbLink* link, uint32_t maxLength, UsbDeviceInfoEx* record);
/** Asks the scanner to renew its extended device information. */
ZELKUSB_API int ZELKUSB_NewDeviceInfoEx(UsbLink* link);

/**
 * Reads the light settings: out[0] illumination, out[1] green, out[2] red;
 * each is written only when the scanner reports it. @param out not null (ZELKUSB_ERR_ARGUMENT).
 */
ZELKUSB_API int ZELKUSB_GetLightSettings(UsbLink* link, uint8_t* out);
ZELKUSB_API int ZELKUSB_SetIllumination(UsbLink* link, uint8_t value);
ZELKUSB_API int ZELKUSB_SetGreen(UsbLink* link, uint8_t value);
ZELKUSB_API int ZELKUSB_SetRed(UsbLink* link, uint8_t value);
/** Reads the LED-panel word. @param word not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_GetLedPanelSettings(UsbLink* link, uint16_t* word);
ZELKUSB_API int ZELKUSB_SetLedPanelSettings(UsbLink* link, uint16_t word);

/** Reads the image window: x, y, width, height. @param out 4 values, not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_GetImageWindow(UsbLink* link, uint32_t* out);
/** Sets the image window: x, y, width, height. @param in 4 values, not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_SetImageWindow(UsbLink* link, const uint32_t* in);
/** Reads the image settings; only reported fields are written. @param out not null (ZELKUSB_ERR_ARGUMENT). */
ZELKUSB_API int ZELKUSB_GetImageSettings(UsbLink* link, UsbImageSettings* out);
ZELKUSB_API int ZELKUSB_SetIntegrationTime(UsbLink* link, uint32_t time);
/** Sets the image format; after success it is the format the stream transfer expects. */
ZELKUSB_API int ZELKUSB_SetImageFormat(UsbLink* link, uint8_t format);
ZELKUSB_API int ZELKUSB_SetImageQuality(UsbLink* link, uint8_t quality);
/** Makes the scanner take the empty-platen background. */
ZELKUSB_API int ZELKUSB_SetImageClean(UsbLink* link);

/**
 * Reads 16 random bytes from the scanner; they become the challenge that
 * the proof-bearing commands answer. @param out 16 bytes, not null (ZELKUSB_ERR_ARGUMENT).
 */
ZELKUSB_API int ZELKUSB_GetRandom(UsbLink* link, uint8_t* out);

/**
 * Uploads firmware from a file, whole, protected by the message CRC-32.
 * @return 0; ZELKUSB_ERR_ARGUMENT null path or a file too large for one
 *         exchange (nothing is sent); ZELKUSB_ERR_FILE the file cannot be
 *         opened or read completely; ZELKUSB_ERR_NO_MEMORY.
 */
ZELKUSB_API int ZELKUSB_UploadFirmwareFile(UsbLink* link, const char* path);
/**
 * Uploads firmware (ZELKUSB_UploadFirmwareBuff) or a user-interface image
 * (ZELKUSB_UploadNewGUI) from memory, protected by the message CRC-32.
 * @param length bytes of data, 0 to ZELKUSB_GetMaxTransferSize() - 16.
 * @return 0; ZELKUSB_ERR_ARGUMENT negative or too large a length, or null
 *         data (nothing is sent); ZELKUSB_ERR_NO_MEMORY.
 */
ZELKUSB_API int ZELKUSB_UploadFirmwareBuff(UsbLink* link, const uint8_t* data, int length);
ZELKUSB_API int ZELKUSB_UploadNewGUI(UsbLink* link, const uint8_t* data, int length);
/** Restarts the scanner's firmware. */
ZELKUSB_API int ZELKUSB_RestartFirmware(UsbLink* link);

/** Starts acquiring frames (forgets the image format set before). */
ZELKUSB_API int ZELKUSB_CaptureImage(UsbLink* link);
/** Reads the finger presence, 0-255. @param presence may be null. */
ZELKUSB_API int ZELKUSB_GetPresence(UsbLink* link, uint8_t* presence);
/** Puts the scanner in standby (forgets the image format set before). */
ZELKUSB_API int ZELKUSB_SetStandby(UsbLink* link);

/**
 * Transfers one authenticated full-resolution image.
 * @param challenge 16 bytes the scanner must answer with its proof, or null
 *                  for an image without authentication. With a challenge, an
 *                  answer without a correct proof is refused
 *                  (ZELKUSB_ERR_LAYER2).
 * @param capacity  bytes at buffer; a smaller image fills the start of it, a
 *                  larger one delivers only its first capacity bytes.
 * @param buffer    the image, row by row; may be null (the image is read
 *                  and dropped).
 * @param size      receives the image size the scanner announced; not null (ZELKUSB_ERR_ARGUMENT).
 * @return 0; ZELKUSB_ERR_ARGUMENT; ZELKUSB_ERR_NOT_READY challenge given but
 *         no proof mask configured; ZELKUSB_ERR_LAYER2 wrong or missing proof,
 *         an announcement without a size or above
 *         ZELKUSB_GetMaxTransferSize(), or fewer image bytes than announced;
 *         ZELKUSB_ERR_NO_MEMORY.
 */
ZELKUSB_API int ZELKUSB_TransferImageSingle(UsbLink* link, const uint8_t* challenge, uint32_t capacity, uint8_t* buffer,
                                            uint32_t* size);
/**
 * Transfers the current stream frame. The frame's format, width, height and
 * size are announced by the scanner once per image format and remembered.
 * @param format, width, height, size receive the frame's values (0 on
 *        failure); none may be null (ZELKUSB_ERR_ARGUMENT).
 * @param buffer, capacity as for ZELKUSB_TransferImageSingle.
 */
ZELKUSB_API int ZELKUSB_TransferImageStream(UsbLink* link, uint32_t capacity, uint8_t* format, uint32_t* width,
                                            uint32_t* height, uint32_t* size, uint8_t* buffer);

/** Reboots the scanner (a proof-bearing command). */
ZELKUSB_API int ZELKUSB_Reboot(UsbLink* link);

/**
 * Network settings. The mode sent is 240 when enable is 0, else 2 when
 * secondMode is non-zero, else 1. text1 and text2 are sent only when both
 * are given and non-empty, text3 when given and non-empty.
 * @return 0; ZELKUSB_ERR_ARGUMENT a given text of 20 characters or more
 *         (nothing is sent).
 */
ZELKUSB_API int ZELKUSB_SetNetwork(UsbLink* link, int enable, int secondMode, const char* text1, const char* text2,
                                   const char* text3);
/**
 * Reads the network mode, text (at most 19 characters and a NUL; text may
 * be null) and four address bytes. @return 0; ZELKUSB_ERR_ARGUMENT a null
 * byte output.
 */
ZELKUSB_API int ZELKUSB_GetIP(UsbLink* link, uint8_t* mode, char* text, uint8_t* part1, uint8_t* part2, uint8_t* part3,
                              uint8_t* part4);

/**
 * Reads the scanner's log text into buffer (NUL-terminated).
 * @return 0; ZELKUSB_ERR_ARGUMENT null buffer; ZELKUSB_ERR_NO_MEMORY the
 *         text and its NUL do not fit in length bytes.
 */
ZELKUSB_API int ZELKUSB_GetLog(UsbLink* link, char* buffer, int length);
ZELKUSB_API int ZELKUSB_CleanLog(UsbLink* link);

/**
 * Reads the warp corners x0, y0, x1, y1, x2, y2, x3, y3 in pixels (the
 * scanner keeps tenths of a pixel). @param out 8 floats, not null (ZELKUSB_ERR_ARGUMENT).
 */
ZELKUSB_API int ZELKUSB_GetWarp(UsbLink* link, float* out);
/**
 * Sets the warp corners (pixels, rounded to the nearest tenth, halves away
 * from zero). @return 0; ZELKUSB_ERR_ARGUMENT null input or a value that is not finite or
 * does not fit the scanner's range (nothing is sent).
 */
ZELKUSB_API int ZELKUSB_SetWarp(UsbLink* link, const float* in);

/** Reads the application status fields. @return 0; ZELKUSB_ERR_ARGUMENT a null output. */
ZELKUSB_API int ZELKUSB_GetApplicationStatus(UsbLink* link, int* a, uint8_t* b, uint16_t* c, uint16_t* d);
/** Sets the application status fields (a proof-bearing command). */
ZELKUSB_API int ZELKUSB_SetApplicationStatus(UsbLink* link, uint8_t a, uint8_t b, uint16_t c, uint16_t d);
/** Sends the generic command with its two integers (a proof-bearing command). */
ZELKUSB_API int ZELKUSB_SendGenericCommand(UsbLink* link, int a, int b);

/**
 * Reads the CE label into buffer, cut to length - 1 characters and
 * NUL-terminated; an unset label gives an empty string.
 * @return 0; ZELKUSB_ERR_ARGUMENT null buffer or length below 2.
 */
ZELKUSB_API int ZELKUSB_GetEtichettaCE(UsbLink* link, char* buffer, int length);
/**
 * Sets the CE label (a proof-bearing command).
 * @return 0; ZELKUSB_ERR_ARGUMENT null text or more than 19 characters
 *         (nothing is sent).
 */
ZELKUSB_API int ZELKUSB_SetEtichettaCE(UsbLink* link, const char* text);

#ifdef __cplusplus
}
#endif

#endif /* ZELKUSB_H */
