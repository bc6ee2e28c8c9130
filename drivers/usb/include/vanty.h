/*
 * vanty.h - the common scanner driver interface (VANTY_* functions).
 *
 * Both scanner drivers export this interface under the same names: the USB
 * scanner driver (libvantydll_64.so), which serves current-protocol scanners
 * itself and hands legacy scanners to the legacy driver, and the legacy
 * driver (libvanty_legacy_64.so). Callers bind either one by name and see
 * one driver. Functions marked "legacy driver only" are exported by the
 * legacy driver alone; the USB scanner driver answers the ones marked
 * "current scanners: 0" with 0 and writes nothing while it drives a current
 * scanner.
 *
 * Where the two answer differently, a function says what each answers:
 * "current scanners" is the USB scanner driver serving a current scanner
 * itself; "legacy" is the legacy driver, and the USB scanner driver while
 * it drives a legacy scanner (legacy mode), which hands the call on and
 * returns the legacy driver's answer (the open, the enumeration and the
 * device records excepted, as they say).
 *
 * Every function returns a VantyStatus (an int, 0 on success). The interface
 * keeps one driver session, one open channel and one current image per
 * process; it must not be entered by two threads at once. Records live in
 * the caller's memory and are little-endian, byte for byte as laid out below.
 *
 * How long a call can block:
 *  - Legacy: each exchange with the scanner waits for its reply at most the
 *    link time-out T (VANTY_HostConfig; 1000 ms when the session starts,
 *    2000 ms for a device-list probe), longer where a call raises it for one
 *    reply (application commands by their extra time, a firmware upgrade up
 *    to 60 s). A scanner that stops answering costs more: a read over the
 *    kernel driver's pipes waits up to 40 T before it gives up (117), an FTDI
 *    bridge about 2 T (114), a serial port T (110), and captures, transfers,
 *    channel opens and device probes then retry and recover the channel,
 *    each try waiting again: on a silent scanner's pipes an open would wait
 *    80 T, and each capture or transfer after the first about 404 T (34
 *    minutes at 5,000 ms). So every call is bounded: once it has run 60
 *    seconds, the next wait of it that brings nothing ends it, with no
 *    further retry, recovery or pause, and its later reads and writes fail
 *    at once (117). A call returns within about one minute and one link
 *    time-out (the time-out of the reply it was waiting for), most often
 *    with 117; each later call meets the silent scanner anew and is bounded
 *    alike. A call whose scanner keeps answering is not cut: a long code
 *    transfer or firmware upgrade runs to its end.
 *  - Current scanners: a command waits for the scanner's reply without a
 *    time-out (only unplugging the scanner ends the wait), and a scanner
 *    that answers busy is asked again for up to about 10.6 s per command.
 *    In legacy mode the bound above holds for each call the USB scanner
 *    driver hands on; opening a legacy scanner and describing one in a
 *    device record make several such calls.
 */
#ifndef VANTY_H
#define VANTY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VANTY_API __attribute__((visibility("default")))
#else
#define VANTY_API
#endif

#ifdef __cplusplus
#define VANTY_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define VANTY_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* ---- Statuses --------------------------------------------------------- */

/*
 * VantyStatus. Besides the codes below:
 *  - 1 to 99 are status bytes of a legacy scanner passed through by the
 *    legacy driver, which itself also gives 7 (a finger lies on the platen
 *    while the empty-platen image is taken), 10 (the device set-up library is
 *    not available), 12 (not supported; a grab reply too short) and, from
 *    VANTY_GetLastImageNormal, 2 (the frame does not have the warp's sensor
 *    size) and 6 (no warp for that size and resolution);
 *  - on current scanners the statuses of the device commands (ZelkUsbStatus,
 *    zelkusb.h: 2-16, 51-54, 100 + n, 200 - n) are passed through unchanged.
 */
enum VantyStatus {
  VANTY_OK = 0,
  VANTY_ERR_FRAME_SUM = 101,       /* frame byte sum wrong */
  VANTY_ERR_REPLY_LENGTH = 102,    /* reply length wrong; a reply longer than the caller's buffer */
  VANTY_ERR_STATE = 103,           /* no channel; reply opcode wrong; not allowed in this state */
  VANTY_ERR_NOT_NEGOTIATED = 104,  /* encryption not negotiated; record of another scanner; entry not probed */
  VANTY_ERR_NO_DEVICE_KEY = 105,   /* device key not set; identity not valid */
  VANTY_ERR_ARGUMENT = 108,        /* argument out of range; a refused parameter or format change */
  VANTY_ERR_PRESENCE = 109,        /* frame header wrong (legacy); presence reading failed (current) */
  VANTY_ERR_TRANSFER = 110,        /* transfer failed */
  VANTY_ERR_NOT_LINKED = 111,      /* device-list linking without an open channel */
  VANTY_ERR_NO_DATA = 114,         /* no data received */
  VANTY_ERR_SERIAL = 115,          /* serial number check failed, or no serial */
  VANTY_ERR_CANNOT_OPEN = 116,     /* the scanner cannot be opened, access denied, port not open */
  VANTY_ERR_TRANSFER_THREAD = 117, /* transfer thread failed or timed out; a legacy call past its wait bound */
  VANTY_ERR_NO_SCANNER = 118,      /* no such scanner, the scanner is in use, or the link is not open */
  VANTY_ERR_SHORT_WRITE = 119,     /* short write */
  VANTY_ERR_NO_TRANSPORT = 120,    /* port code and driver number select no transport */
  VANTY_ERR_PORT_SETUP = 125,      /* serial port set-up failed */
  VANTY_ERR_PARTIAL_READ = 126,    /* partial read */
  VANTY_ERR_RECORD = 10001,        /* configuration record missing or unreadable; no free configuration id */
  VANTY_ERR_RECORD_SUM = 10002,    /* configuration record byte sum wrong */
  VANTY_ERR_RECORD_WRITE = 10003,  /* configuration record cannot be written */
  VANTY_ERR_NEGOTIATION = 10004,   /* negotiation answer not acceptable; no device information (current) */
  VANTY_ERR_NO_SESSION = 10005,    /* no session started (legacy driver) */
  VANTY_ERR_SENSOR_SIZE = 10006,   /* sensor size parameters cannot be read */
  VANTY_ERR_EXPOSURE = 10011,   /* exposure or background check failed; as a record status: incomplete firmware date */
  VANTY_ERR_CORRECTION = 10012, /* image correction failed (legacy driver) */
  /* Current scanners: unsupported output resolution; legacy driver missing. Legacy: a low-level failure of
     the link, the request thread or the driver's own means (memory that cannot be had, in any call). */
  VANTY_ERR_UNSUPPORTED = -1,
  VANTY_ERR_LOW_LEVEL_2 = -2, /* low-level failure (legacy driver: an FTDI bridge's read task does not stop) */
  /* Current scanners: an internal failure of the driver. Legacy: an FTDI bridge's read task does not restart;
     the kernel's random source fails. */
  VANTY_ERR_LOW_LEVEL_3 = -3
};

/* ---- Records ---------------------------------------------------------- */

#pragma pack(push, 1)

/*
 * VantyDeviceRecord: one scanner as VANTY_GetFirstDevice and
 * VANTY_GetNextDevice describe it (76 bytes).
 */
typedef struct VantyDeviceRecord {
  int32_t deviceId;      /*  0: 900 + slot for legacy scanners; 0 for the current scanner */
  int32_t slot;          /*  4 */
  uint16_t driverNumber; /*  8: always 5 */
  uint16_t width;        /* 10: output width in pixels */
  uint16_t height;       /* 12: output height in pixels */
  uint16_t resolution;   /* 14: output resolution in ppi */
  int16_t status;        /* 16: 0 usable, else the failure that describes the scanner */
  uint8_t serial[16];    /* 18: serial number bytes */
  char modelName[16];    /* 34: NUL-terminated */
  uint16_t signature;    /* 50: link-table signature (legacy); sum of the serial characters (current) */
  int32_t linkedId;      /* 52: linked configuration id, -1 none (legacy); 0 (current) */
  uint8_t family;        /* 56: family or model code */
  uint8_t reserved57;    /* 57: not written */
  uint32_t versionWord;  /* 58: firmware version word (USB scanner driver) */
  char serialText[12];   /* 62: NUL-terminated serial text, or zero (USB scanner driver) */
  uint8_t reserved74[2]; /* 74: not written */
} VantyDeviceRecord;

/*
 * VantyScannerInfo: the scanner information of VANTY_GetScannerInfo
 * (48 bytes).
 */
typedef struct VantyScannerInfo {
  uint8_t protocolVariant;    /*  0: 1 to 6 */
  uint8_t modelCode;          /*  1: family or model code; selects the model name */
  uint16_t hardwareVersion;   /*  2 */
  uint32_t bootVersion;       /*  4: byte 0 'B' and three version numbers (current scanners) */
  uint32_t firmwareVersion;   /*  8: byte 0 'T' and three version numbers (current scanners) */
  uint8_t productionDay;      /* 12 */
  uint8_t productionMonth;    /* 13 */
  uint16_t productionYear;    /* 14 */
  uint8_t sensingElementType; /* 16 */
  uint8_t reserved17;         /* 17: not written */
  uint16_t sensorHeight;      /* 18: pixels */
  uint16_t sensorWidth;       /* 20: pixels */
  uint16_t secondHeight;      /* 22: reduced frame height */
  uint16_t secondWidth;       /* 24: reduced frame width */
  uint16_t optics[6];         /* 26: focal length, camera angle, prism index, platen offset (x 1000), two more */
  uint8_t opticsByte;         /* 38 */
  uint8_t reserved39;         /* 39: not written */
  uint32_t valueA;            /* 40 */
  uint32_t valueB;            /* 44 */
} VantyScannerInfo;

/* VantyHostConfig: the host configuration of VANTY_GetHostConfigData (20 bytes). */
typedef struct VantyHostConfig {
  int32_t deviceKeySet;   /*  0 */
  int32_t negotiated;     /*  4: encryption negotiated */
  uint8_t protectionMode; /*  8: mode mask */
  uint8_t reserved9;      /*  9: not written */
  uint16_t cipherMode;    /* 10 */
  uint16_t keyDerivation; /* 12 */
  uint16_t portCode;      /* 14 */
  int32_t timeoutMs;      /* 16: link time-out in ms */
} VantyHostConfig;

#pragma pack(pop)

VANTY_STATIC_ASSERT(sizeof(VantyDeviceRecord) == 76, "VantyDeviceRecord is 76 bytes");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, status) == 16, "status word at 16");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, serial) == 18, "serial at 18");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, modelName) == 34, "model name at 34");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, signature) == 50, "signature at 50");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, family) == 56, "family at 56");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, versionWord) == 58, "version word at 58");
VANTY_STATIC_ASSERT(offsetof(VantyDeviceRecord, serialText) == 62, "serial text at 62");
VANTY_STATIC_ASSERT(sizeof(VantyScannerInfo) == 48, "VantyScannerInfo is 48 bytes");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, bootVersion) == 4, "boot version at 4");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, sensingElementType) == 16, "element type at 16");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, sensorHeight) == 18, "sensor height at 18");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, optics) == 26, "optics at 26");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, opticsByte) == 38, "optics byte at 38");
VANTY_STATIC_ASSERT(offsetof(VantyScannerInfo, valueA) == 40, "value A at 40");
VANTY_STATIC_ASSERT(sizeof(VantyHostConfig) == 20, "VantyHostConfig is 20 bytes");
VANTY_STATIC_ASSERT(offsetof(VantyHostConfig, cipherMode) == 10, "cipher mode at 10");
VANTY_STATIC_ASSERT(offsetof(VantyHostConfig, timeoutMs) == 16, "time-out at 16");

/* VantyImageType: the type argument of the transfers. */
enum VantyImageType {
  VANTY_IMAGE_FULL = 1,        /* full frame */
  VANTY_IMAGE_REDUCED = 2,     /* reduced frame */
  VANTY_IMAGE_FULL_HEIGHT = 3, /* full height with the second width */
  VANTY_IMAGE_QUARTER = 4      /* a quarter of the reduced frame */
};

/* VantyChallenge: the 16 random bytes (from VANTY_RandomString) a caller passes to every transfer. */
#define VANTY_CHALLENGE_SIZE 16

/* Called by VANTY_ExposureSetup after every calibration frame and once at the end. */
typedef void (*VantyExposureCallback)(int brightnessLevel, const uint8_t* frame, int user);

/* ---- Session ---------------------------------------------------------- */

/**
 * Writes the driver's version text ("4.5" on current scanners; the legacy
 * driver's file version, at most 63 characters, or an empty text).
 * @param text at least 9 bytes (64 from the legacy driver); a null text is
 *        left alone.
 */
VANTY_API int VANTY_Version(char* text);

/**
 * Starts the driver session.
 * Current scanners: a second call while the session runs, or while a
 * channel is open, changes nothing; otherwise the scanner caches (settings,
 * device data) are reset. @return 0; the device-command library's failure
 * to start. (Never handed to the legacy driver.)
 * Legacy driver: the first call starts the request thread and lists and
 * probes the scanners; every call forgets the security fields and the
 * scanner's identity (not the selection), selects the only scanner when
 * there is one, and loads the selected scanner's record, writing a fresh one
 * when it has none. @return 0; 10001 or 10002 a record that is there but
 * cannot be read (it is kept); 10003 a fresh record cannot be written.
 */
VANTY_API int VANTY_Init(void);

/**
 * Ends the session.
 * USB scanner driver: closes an open channel and ends the session and any
 * legacy binding. @return 0; in legacy mode the legacy driver's failure to
 * put the scanner in standby (the binding is then kept).
 * Legacy driver: stops the request thread; the link stays as it is. @return 0.
 */
VANTY_API int VANTY_End(void);

/**
 * Opens the channel to the selected scanner.
 * Current scanners: the first current scanner, its device data refreshed
 * (reused when the same scanner was open before); a channel already open
 * stays open. When no current scanner opens, the legacy driver opens the
 * selected legacy scanner (legacy mode). @return 0; 118 no scanner, the
 * scanner is in use by another session, or any failure of the legacy open.
 * Legacy driver: opens the link anew, reads the scanner's identity and
 * optics, negotiates and checks the serial where the scanner needs it,
 * links or loads its record and sets up the background. @return 0; 10005 no
 * session; the link's failure (116, 118, 120, 125; 114, 117, 126 and the
 * like when the scanner does not answer); 10006 the sensor size cannot be
 * read; the negotiation's or serial check's failure (10004, 104, 115); the
 * record's failure (10001 to 10003).
 */
VANTY_API int VANTY_OpenChannel(void);

/**
 * Puts the scanner in standby and closes the channel.
 * Current scanners (VANTY_CloseChannel and VANTY_CloseStandbyChannel are one
 * function): @return 0; 103 no channel; the close's failure. In legacy mode
 * both hand on to the legacy VANTY_CloseStandbyChannel.
 * Legacy driver: VANTY_CloseChannel closes the link even when the standby
 * fails (0) and gives 103 when no channel is open; VANTY_CloseStandbyChannel
 * returns the standby's failure with the link left open; both 10005 without
 * a session.
 */
VANTY_API int VANTY_CloseChannel(void);
VANTY_API int VANTY_CloseStandbyChannel(void);

/**
 * Selects the scanner.
 * USB scanner driver: only stored for the next legacy open or enumeration:
 * ids 900 to 999 are device ids of legacy device records (900 + slot);
 * other codes go to the legacy driver as they are. @return 0.
 * Legacy driver (starting the session when none runs): code 1000 and above
 * a configuration id (driver 3); 0 and 101 to 110 a port of driver 0, 200 to
 * 210 of driver 1, 300 to 310 and 400 to 410 of driver 2, any other code
 * keeps the driver; code -1 the default record. @return 0 when the selection
 * changed; when it did not, 2 for a device-list slot, the slot a port code
 * maps to, -1 when it maps to none, 0 for a configuration id; for code -1
 * the record comparison's failure, else 0.
 */
VANTY_API int VANTY_SetBlob(int code);
/**
 * The same with a driver number. USB scanner driver: both stored, 0.
 * Legacy driver: as VANTY_SetBlob; 108 for a driver number outside 0 to 5.
 */
VANTY_API int VANTY_SetBlobEx(int codeOrSlot, int driverNumber);
/**
 * Legacy: writes the port code (the configuration id for driver 3) when out
 * is not null and returns it: not a status. Current scanners: 0.
 */
VANTY_API int VANTY_GetBlob(uint32_t* out);
/**
 * Legacy: selects device-list slot id - 900 and starts the session again
 * (VANTY_Init's result); 118 for ids outside 900 to 919, the selection
 * unchanged. Current scanners: 0.
 */
VANTY_API int VANTY_SetActiveScanner(int id);

/**
 * Legacy: port code and link time-out (serial port n is port code n + 9; the
 * machine setting LegacySerialDevice<n> names its device), saved in the
 * scanner's record; 0 keeps the time-out, and one below 700 ms becomes
 * 1000 ms for drivers 2 and 5. @return 0; 108 for a port code outside -1 to
 * 65535 or a negative time-out, nothing changed; the record's failure (10001
 * to 10003). Current scanners: 0.
 */
VANTY_API int VANTY_HostConfig(int portCode, int timeoutMs);
/**
 * Legacy: port code (-1 keeps), time-out (0 keeps), driver number (-1
 * keeps), as VANTY_HostConfig; 108 also for a driver number outside 0 to 5.
 * Current scanners: 0.
 */
VANTY_API int VANTY_HostConfigEx(int portCode, int timeoutMs, int driverNumber);

/**
 * Writes the host configuration.
 * USB scanner driver: the defaults (key set 1, negotiated 1, mode 1, cipher
 * mode 1, key derivation 1, port code 0, time-out 2000 ms); once legacy
 * scanners were counted, the legacy driver writes over them and its status
 * is returned. @return 0; 108 a null record.
 * Legacy driver (starting the session when none runs): the selected
 * scanner's record (key set 1 for a record-less family). @return 0; 108 a
 * null record; 10001 or 10002 the record cannot be read.
 */
VANTY_API int VANTY_GetHostConfigData(VantyHostConfig* config);

/**
 * Writes the driver number. The USB scanner driver always writes 5 (its
 * own); without a legacy scanner open it returns 0 (108 for a null output),
 * in legacy mode it returns what the legacy driver returns.
 * The legacy driver returns no status: for a device-list scanner whose
 * sensor it knows it writes the number of the scanner's family (1 for
 * families 2 and 7; 2 for 3, 4 and 8; 4 for 5; 5 above 9; 0 for the others)
 * and returns the family itself (6 for a Veyra-C); otherwise it writes and
 * returns the selected driver number (0 to 5).
 */
VANTY_API int VANTY_GetDriverNum(int* driverNumber);

/**
 * Legacy: negotiates protection mode, cipher and key derivation inside the
 * three offers and saves them in the scanner's record. @return 0; 10005 no
 * session; 103 when negotiated already; 10004 when an answer is outside its
 * offer or not exactly one bit (nothing stored); a link failure; the
 * record's failure. Current scanners: 0.
 */
VANTY_API int VANTY_EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                          uint16_t* cipher, uint16_t* key);
/**
 * Legacy: establishes a device key made from the 16 bytes and kernel random
 * bytes, and saves it in the scanner's record; a record-less family (3, 4, 5,
 * 8) keeps none (0). @return 0; 10005 no session; 108 null; 103 a key is set
 * already; 104 not negotiated; a link failure; the record's failure.
 * Current scanners: 0.
 */
VANTY_API int VANTY_SharedSecret(const uint8_t secret[16]);

/**
 * Reads the serial number into 16 bytes.
 * Current scanners: the CE label when the scanner has one shorter than 16
 * characters; when the label cannot be read, serial characters 6 to 15 and
 * a NUL. @return 0; 103 no channel; 108 a null output; 115 no serial (all
 * zero).
 * Legacy: the serial the scanner proves under its keys. @return 0 (or 40,
 * the scanner's "accepted with data"); 10005 no session; 108 a null output;
 * 115 the check failed; a link failure. A family-5 scanner that does not
 * know the request gets sixteen bytes of 1 and 0.
 */
VANTY_API int VANTY_SerialNumberRequest(uint8_t serial[16]);

/**
 * Fills the scanner information.
 * Current scanners: from the scanner's device information. @return 0; 103
 * no channel; 108 a null record; 10004 no device information.
 * Legacy: as the scanner reports it (a family 2 scanner of 472 x 560 as
 * family 6). @return 0; 10005 no session; 108 a null record; the scanner's
 * status (40 included) or a link failure.
 */
VANTY_API int VANTY_GetScannerInfo(VantyScannerInfo* info);

/** Legacy: the data-link step code of the last failure (not a status). Current scanners: 0. */
VANTY_API int VANTY_GetLastError(void);
/**
 * Legacy: "%d - %s - %d" of step, detail text and reconnect count, cut to
 * 127 characters; text at least 128 bytes, a null text left alone; 0.
 * Current scanners: 0.
 */
VANTY_API int VANTY_GetLastErrorString(char* text);

/* ---- Scanners on the machine ----------------------------------------- */

/**
 * Counts the scanners the driver can open. @param count not null (108).
 * USB scanner driver: closes an open channel first; 1 when a current
 * scanner opens (it is closed again), else the legacy driver's count and
 * status (a legacy driver that cannot be bound or started: 0 with count 0).
 * Legacy driver: the scanners of the link table, listed and probed once;
 * later calls report that count. @return 0; 108; 10 the device interfaces
 * cannot be listed.
 */
VANTY_API int VANTY_EnumerateAll(int* count);

/**
 * Describes the first scanner.
 * USB scanner driver: the channel is opened for the query when it is not
 * open, and closed again. @return 0; 108 a null record; 118 no scanner; -1
 * the legacy driver is needed and missing; the open's failure.
 * Legacy driver: the first device-list entry, probed when it has not been.
 * @return 0; 108 a null record; 118 no scanner; the probe's failure (also
 * the record's status word).
 */
VANTY_API int VANTY_GetFirstDevice(VantyDeviceRecord* record);

/**
 * Describes the next legacy scanner after the record's device id, skipping
 * entries whose probe fails.
 * @return 0; 108 a null record; 118 no further scanner (always while a
 *         current scanner is attached); -1 the legacy driver is missing
 *         (USB scanner driver); the last probe's failure (legacy driver).
 */
VANTY_API int VANTY_GetNextDevice(VantyDeviceRecord* record);

/* ---- Capture and transfer -------------------------------------------- */

/**
 * Starts acquiring frames; forgets the last transferred frame.
 * Current scanners: while the scanner already acquires only the frame is
 * forgotten. @return 0; 103 no channel; the scanner's failure.
 * Legacy: takes the background first when compensation is on without one;
 * a capture that fails with 101, 110, 111, 114, 116, 118 or a scanner
 * status 1 to 46 recovers the channel and captures once more. @return 0;
 * 10005 no session; 10011 the background could not be taken; the
 * scanner's, the link's or the recovery's failure.
 */
VANTY_API int VANTY_CaptureImage(void);

/**
 * Transfers a raw frame.
 * Current scanners: type 1 the authenticated full frame (the image format
 * must be 1); types 8 and 16 format 8; any other type the reduced stream
 * frame (format 2). @param challenge 16 bytes the scanner proves it knows
 * (from VANTY_RandomString), or null for a frame without proof. @param raw
 * receives the frame (width x height bytes as reported by
 * VANTY_GetSensingElementType for type 1, the halves for the stream frame),
 * or null. @return 0; 103 no channel or another image format configured;
 * 54 a frame size that does not fit the bytes received; the scanner's
 * failure.
 * Legacy: type a VantyImageType (1 to 4), the frame enciphered under a key
 * of the challenge and oriented into raw; challenge and raw not null; a
 * failed transfer is retried, with channel recoveries (under the wait bound
 * above). @return 0; 10005 no session or no sensor size; 108 null, or
 * a type the sensor cannot give; the scanner's or the link's failure.
 */
VANTY_API int VANTY_TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type);

/**
 * Transfers a frame (unless the last one of the same type can be used
 * again) and corrects its geometry at the output resolution, top row first.
 * @param out width x height bytes, or null to ask for the size only.
 * @param width, height receive the size; not null (108).
 * Current scanners: 500 x 500 pixels at 500 dpi, or 250 x 250 for stream
 * types above 2. @return 0; 103 no channel; 108 refused format change, or
 * format 8; 54 device data that define no image; the transfer's failure.
 * Legacy: the size of the family's output image at the resolution in force
 * (VANTY_GetOutputDPI). @return 0; 10005 no session; 108 a type without a
 * frame size; 10012 the correction failed; the transfer's failure.
 */
VANTY_API int VANTY_TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        uint8_t type);

/**
 * The last full frame again, corrected at the given dpi.
 * @param out width x height bytes; not null (108), nor width and height.
 * Current scanners: 500 dpi (500 x 500) or 1000 dpi (1000 x 1000). @return
 * 0; 103 no channel or no full frame transferred since the last capture;
 * 108 another dpi; 54 device data that define no image.
 * Legacy: the last transferred frame (in roll mode the rolled composite) at
 * any resolution the family has a warp for. @return 0; 103 no sensor or no
 * frame; 2 the frame does not have the warp's size; 6 no warp for that size
 * and resolution.
 */
VANTY_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi);

/**
 * Reads the finger presence 0-255. @return 0; 108 null.
 * Current scanners: 103 no channel; 109 failed. Legacy: 10005 no session;
 * the scanner's or the link's failure.
 */
VANTY_API int VANTY_FingerPresence(uint8_t* presence);

/**
 * The block-contrast image of a frame, top row first.
 * Current scanners: of a quarter-resolution frame, (S0 - 24) / block + 1
 * pixels wide and (S1 - 24) / block + 1 high (S0, S1: the scanner's first
 * two sensor values). @return 0; 103 no channel; 108 null map, block 0,
 * sensor values below 24 or a refused format change; the transfer's
 * failure.
 * Legacy: the scanner's map of blocks of that size. @return 0; 10005 no
 * session; 108 null map, block 0 or a block the sensor has no map for; the
 * scanner's or the link's failure.
 */
VANTY_API int VANTY_ContrastImage(uint8_t block, uint8_t* map);

/**
 * Random bytes for the challenges of the transfers.
 * Current scanners: the first 16 from the scanner (up to 10 attempts 100 ms
 * apart), the rest and any request below 16 bytes from the system's random
 * source without scanner traffic. @return 0; 103 no channel; 108 null
 * buffer or negative length; the scanner's last failure.
 * Legacy: length / 4 random words (1 to 2147483562, from the kernel's
 * random source), the last length % 4 bytes untouched. @return 0; 108 null
 * buffer or negative length; -3 the random source failed.
 */
VANTY_API int VANTY_RandomString(uint8_t* buffer, int length);

/** Current scanners: 0 with a channel, 103 without; nothing else. Legacy: 0, nothing else. */
VANTY_API int VANTY_EnableParallelism(int on);

/**
 * Rolled capture, legacy scanners of families 3 and 4; 103 on current
 * scanners. Legacy: start 0, 103 another family; stop 0; the rolled image
 * 0, 108 a null width, height or contrast, 103 another family, or the
 * transfer's failure; each 10005 without a session.
 */
VANTY_API int VANTY_StartCaptureImageRolled(void);
VANTY_API int VANTY_StopCaptureImageRolled(void);
VANTY_API int VANTY_TransferImageRolled(const uint8_t challenge[16], uint8_t* out, int* width, int* height,
                                        int* contrast);

/* ---- Image settings --------------------------------------------------- */

/**
 * Reads (op 1) or writes (op 2) a scanner parameter.
 * @param result receives the parameter's value; not null (108).
 * Current scanners: 25, 33, 34 refused (108); 30 image format (write 1, 8,
 * or 2-7 and 9-12 for the stream format, else 108); 31 and 32 the image
 * window's x and y; 50 lights (bit 7 illumination, bit 0 green, bit 1 red);
 * 54 and 82 read 255; 63 accepted without effect; 90 the LED-panel word;
 * any other id 103; 103 also without a channel.
 * Legacy: any id goes to the scanner (some with the driver's own handling).
 * @return 0; 10005 no session; the scanner's status (8 for a parameter it
 * does not know) or a link failure; 10011 parameter 82 written 0x8000 with
 * a finger on the platen, or 0x9000 when the exposure calibration fails.
 */
VANTY_API int VANTY_SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result);

/**
 * Background compensation. Get: 0, 108 null; on current scanners on when the
 * image quality is 40 or more (103 no channel). Set: current scanners 0,
 * 103 no channel, 54 the scanner answered with data; legacy: switching it
 * on takes or downloads the empty-platen background: 0; 10005 no session;
 * 10011 the background check failed; the scanner's, the link's or the
 * record's failure.
 */
VANTY_API int VANTY_GetBackgroundCompensation(int* on);
VANTY_API int VANTY_SetBackgroundCompensation(int on);
/**
 * The white level of the background compensation. Current scanners: 255;
 * setting it sets the image quality and the integration time (103 no
 * channel). Legacy: levels below 200 are 200, family 8 always 255; setting
 * it saves the record (its failure returned). Get: 108 null.
 */
VANTY_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white);
VANTY_API int VANTY_SetBackgroundCompensationWhite(uint8_t white);
/**
 * Contrast level -2 to 2. Current scanners: image quality 40, 60, 70, 80, 90
 * (another level sets quality 0); without a channel the settings cannot be
 * read (5) unless they were read before. Legacy: another level is refused
 * (108); setting saves the record (its failure returned). Get: 108 null.
 */
VANTY_API int VANTY_GetContrastLevel(int* level);
VANTY_API int VANTY_SetContrastLevel(int level);
/**
 * Takes the empty-platen background. Current scanners: 0; 103 no channel;
 * 54 the scanner answered with data. Legacy: 0; 10005 no session; 7 a
 * finger lies on the platen; the scanner's or the link's failure.
 */
VANTY_API int VANTY_SetCleanImage(void);
/**
 * Checks the exposure; ok receives 1 when it is right. @return 0; 108 null.
 * Current scanners: always right (103 no channel). Legacy: 10005 no
 * session; the scanner's or the link's failure.
 */
VANTY_API int VANTY_CheckExposure(int* ok);
/** Legacy: calibrates the exposure (10005 no session; a failure of it). Current scanners: 0. */
VANTY_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user);
/**
 * Legacy: the exposure target, its low byte (0 refused: 108; any other value
 * is taken); with background compensation on it sets the white level and
 * the target becomes the sensing element's default. @return 0; 108; the
 * record's failure. Current scanners: 0.
 */
VANTY_API int VANTY_SetExposureTarget(int target);
/**
 * Legacy: the exposure target (the white level with compensation on; a
 * value out of the family's range is replaced by its default and written);
 * 0, 108 null. Current scanners: 0, nothing written.
 */
VANTY_API int VANTY_GetExposureTarget(uint8_t* target);

/**
 * The output resolution of the corrected images.
 * Current scanners: 500; VANTY_SetOutputDPI accepts 500 and 1000 (0,
 * nothing changes) and answers -1 to anything else.
 * Legacy: the resolution chosen, else the family's default;
 * VANTY_SetOutputDPI answers 0 to the resolution in force and to -1, which
 * returns to the family's default, and chooses 500 or 569 on families 6, 7
 * and 9, 500 or 1000 on family 8 (0); any other value, every other value on
 * other families, and any value before the first channel open: 108.
 * VANTY_GetOutputDPI: 0, 108 null.
 */
VANTY_API int VANTY_GetOutputDPI(int* dpi);
VANTY_API int VANTY_SetOutputDPI(int dpi);

/**
 * The frame geometry. @return 0; 108 a null width, height or half.
 * Current scanners: the image window's width and height and their halves;
 * the type is not written; 103 no channel.
 * Legacy: the sensing-element type, the sensor width raised to a multiple
 * of 4, the height, half that width and the second height; 108 also for a
 * null type.
 */
VANTY_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight);
/**
 * Legacy: forces the sensing-element type. The legacy driver reads the sensor
 * height and width from the scanner and keeps type, sizes and their halves as
 * the sensor geometry. Current scanners: 0, nothing written.
 * @return 0; 10005 no session; 108 a null output; 10006 the sensor size
 * cannot be read.
 */
VANTY_API int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth);

/**
 * Hardware version and firmware word (current scanners: device byte 13 x
 * 256 + 'T'; legacy: the scanner's two version words). @return 0; 108 a
 * null output; 103 no channel (current scanners); 10005 no session, or the
 * scanner's or the link's failure (legacy).
 */
VANTY_API int VANTY_SensorVersion(uint16_t* hardware, uint16_t* firmwareWord);
/**
 * The version fields as in VantyScannerInfo. @return 0; 108 a null output;
 * 103 no channel (current scanners); 10005 no session, or the scanner's or
 * the link's failure (legacy).
 */
VANTY_API int VANTY_SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                       uint8_t* month, uint16_t* year);

/** Legacy: sensing-element parameters (10005 no session; a failure). Current scanners: 0. */
VANTY_API int VANTY_SensingElementConfiguration(uint8_t id, uint8_t op, uint8_t value, uint8_t extra, uint8_t* out,
                                                uint8_t* out2);
/** Legacy: resets the scanner (10005 no session; a failure). Current scanners: 0. */
VANTY_API int VANTY_SensorReset(uint8_t kind, uint16_t* out);

/* ---- Firmware, code and applications (current scanners: 0) ------------ */

/**
 * Legacy: code or data in chunks; 0, or 40 when the scanner ends it early;
 * 10005 no session; 108 a negative length or a null buffer; a failure.
 */
VANTY_API int VANTY_CodeTransfer(int direction, int kind, int address, int length, void* buffer, int* moved,
                                 int unused);
VANTY_API int VANTY_ExecuteFrom(int address);
/**
 * Legacy: 10005 no session; 103 on protocol variant 1; 108 an unknown kind
 * or an image longer than 6,000,000 bytes (no frame carries more). The link
 * time-out is raised for the upgrade's reply (up to 60 s).
 */
VANTY_API int VANTY_UpgradePlomtFirmware(uint32_t length, uint8_t* image, int kind);
/** @param buffer 65,535 bytes. */
VANTY_API int VANTY_GetPlomtConfigStore(uint8_t* buffer, uint16_t* length);
VANTY_API int VANTY_ResetPlomtConfigStore(void);
VANTY_API int VANTY_WritePlomtSetupData(int a, int b, int c, int d);
/** Legacy: not supported (12). */
VANTY_API int VANTY_SetIP(void);
/**
 * Application commands (match-on-board, PKCS#11, password bank, card
 * reader): length data bytes out, up to *outLength bytes back. Legacy: 108
 * for a length or *outLength above 6,000,000 bytes (no frame carries more);
 * the reply may take the link time-out and the command's extra time
 * (extraMs; up to 120 s for some match-on-board commands).
 */
VANTY_API int VANTY_MOB(uint16_t subCommand, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                        const uint8_t nonce[16]);
/** 1 when the match-on-board sub-command carries enciphered input (output), else 0 (not a status). */
VANTY_API int VANTY_MOB_EncryptedInput(uint16_t subCommand);
VANTY_API int VANTY_MOB_EncryptedOutput(uint16_t subCommand);
VANTY_API int VANTY_PKCS11(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                           int extraMs);

/* ---- Legacy driver only ----------------------------------------------- */

VANTY_API int VANTY_SensorConfigurationVB(uint8_t id, uint8_t op, uint16_t value, uint16_t* result);
VANTY_API int VANTY_SensingElementArrayConfiguration(uint16_t a, uint8_t b, uint16_t c, uint8_t d, uint16_t e,
                                                     uint16_t* out);
/**
 * Capture and transfer in one call. On protocol variant 2 the scanner sends
 * the plain image (the challenge is not used); otherwise VANTY_CaptureImage
 * then VANTY_TransferImage with the challenge.
 * @return 0; 104 encryption not negotiated; 105 no device key; 10005 no
 * session; a capture or transfer failure.
 */
VANTY_API int VANTY_GrabAndTransferImage(const uint8_t challenge[16], uint8_t* out, uint8_t type);
VANTY_API int VANTY_CaptureImageArray(uint16_t mode, int* size);
VANTY_API int VANTY_TransferImageArray(uint8_t* out, int length);
/**
 * Prepares a firmware image in place for VANTY_UpgradePlomtFirmware: the
 * words after the image's marker move into a header, the image is padded
 * with zeros to whole 16-byte blocks leaving at least 4 bytes for its byte
 * sum, and enciphered. *length grows to P + 6 (standard line) or P + 4
 * (Plomt line), where P = 16 x (L / 16 + 1), plus 16 more when that leaves
 * fewer than 4 bytes after the L image bytes: a 1,000-byte image becomes
 * 1,014 bytes, a 1,005-byte one 1,030. The buffer must hold that many bytes;
 * the call cannot check it, as no buffer size is passed.
 * @return 0; 108 no marker, or its header words past the image's end.
 */
VANTY_API int VANTY_PatchFirmware(uint8_t* image, uint32_t* length);
VANTY_API int VANTY_PatchPlomtFirmware(uint8_t* image, uint32_t* length);
VANTY_API int VANTY_SendRs232(uint32_t length, const uint8_t* data, uint32_t* answerLength, uint8_t* answer);
VANTY_API int VANTY_PWDBank(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                            int extraMs);
VANTY_API int VANTY_CardReader(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength,
                               uint8_t* out, int extraMs);
VANTY_API int VANTY_SC(void);
VANTY_API int VANTY_SC_EncryptedInput(void);
VANTY_API int VANTY_SC_EncryptedOutput(void);
VANTY_API int VANTY_SetDLTestCase(int testCase);

#ifdef __cplusplus
}
#endif

#endif /* VANTY_H */
