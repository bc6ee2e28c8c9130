/*
 * qorvi.h: the recognition SDK (libqorvi.so).
 *
 * Conventions of every function below:
 * - Call Qorvi_Init first. Until it has run, and again after Qorvi_End,
 *   every function returns QORVI_NOT_INITIALISED (20), except the language
 *   and version calls and Qorvi_Mem_DeleteBuffer, which work at any time.
 * - One session per process; the functions keep their state in the library
 *   and must not be entered by two threads at once.
 * - Images are 8-bit grey levels, row-major, width x height bytes with no
 *   gap between rows, the top row first. Sizes are in pixels, resolutions in
 *   dots (pixels) per inch.
 * - Results are int statuses (QorviStatus, below) unless a function says
 *   otherwise.
 * - Memory running out inside a call is answered with a failure status
 *   (QORVI_NO_MEMORY unless the call says otherwise), never with a success.
 */
#ifndef QORVI_H
#define QORVI_H

#include <stdint.h>

#if defined(__GNUC__)
#define QORVI_VISIBLE __attribute__((visibility("default")))
#else
#define QORVI_VISIBLE
#endif

#ifdef __cplusplus
#define QORVI_API extern "C" QORVI_VISIBLE
#else
#define QORVI_API extern QORVI_VISIBLE
#endif

/* ---- Statuses ----------------------------------------------------------- */

typedef int QorviStatus;

enum {
  QORVI_OK = 0,
  QORVI_INVALID_RECORD = -1,          /* file or store record not valid, or a write failed */
  QORVI_NO_MEMORY = 1,                /* out of memory, set-up failed, or output area too small */
  QORVI_MINUTIA_OUTSIDE = 2,          /* minutia outside the record */
  QORVI_TIMEOUT = 3,                  /* no finger presented in time, or search time over */
  QORVI_FILE_UNREADABLE = 4,          /* file cannot be opened or read, or not of the expected kind */
  QORVI_IMAGE_UNUSABLE = 5,           /* image missing or not usable, resolution not recognised */
  QORVI_IMAGE_REJECTED = 6,           /* image rejected by the analysis (quality too low) */
  QORVI_TEMPLATE_INVALID = 7,         /* template data invalid */
  QORVI_NO_TEMPLATE = 8,              /* no single template, empty multi-template, or view not found */
  QORVI_FILE_UNWRITABLE = 9,          /* file cannot be written */
  QORVI_INVALID_MODE = 11,            /* invalid mode */
  QORVI_NO_IMAGE = 12,                /* no current image, or no extraction yet */
  QORVI_PROCESSING_FAILED = 13,       /* processing failed, e.g. an unsupported resolution conversion */
  QORVI_TOO_FEW_MINUTIAE = 14,        /* too few minutiae */
  QORVI_REFERENCE_MISSING = 15,       /* reference missing or exhausted */
  QORVI_CANCELLED = 16,               /* operation cancelled by the user */
  QORVI_SIZE_TOO_LARGE = 17,          /* size too large (image over 1824 x 1708, buffer over 64 MiB) */
  QORVI_INVALID_PARAMETER = 18,       /* null or out-of-range argument */
  QORVI_NOT_INITIALISED = 20,         /* Qorvi_Init has not run */
  QORVI_IMAGE_TOOLS_UNAVAILABLE = 21, /* image tools or NFIQ module unavailable */
  QORVI_ACQUISITION_BASE = 100,       /* 100 + n: acquisition library status n */
  QORVI_SCANNER_BUSY = 119,           /* a device call while a grab holds the scanner */
  QORVI_NOT_SUPPORTED = 124           /* operation not supported */
};

/* Results of Qorvi_Version, with their own meanings. */
enum {
  QORVI_VERSION_NONE = 1,           /* no version information */
  QORVI_VERSION_NO_MEMORY = 2,      /* no memory for it */
  QORVI_VERSION_UNREADABLE = 3,     /* version information unreadable */
  QORVI_VERSION_NO_TRANSLATION = 4, /* no translation */
  QORVI_VERSION_NO_FILE_VERSION = 5 /* no FileVersion text */
};

/* Sizes of the output areas of Qorvi_Version, terminating zero included. */
#define QORVI_VERSION_TEXT_SIZE 64
#define QORVI_SCANNER_VERSION_SIZE 14

/* LanguageIndex: the language of the user interface. */
enum { QORVI_LANGUAGE_AUTOMATIC = -1, QORVI_LANGUAGE_ITALIAN = 0, QORVI_LANGUAGE_ENGLISH = 1 };

/* ---- Image buffers ------------------------------------------------------ */

/*
 * ImageKind: the kind and resolution of an image in a buffer.
 *   1 capture size at 500 dpi (500 for 500 x 500 and 260 x 492 images, 1000
 *     for 1000 x 1000 images, otherwise unknown), 2 500 dpi, 3 569 dpi,
 *   4 1000 dpi; 0 not an image.
 */
typedef int ImageKind;
enum { QORVI_KIND_NONE = 0, QORVI_KIND_CAPTURE_500 = 1, QORVI_KIND_500 = 2, QORVI_KIND_569 = 3, QORVI_KIND_1000 = 4 };

/*
 * QorviBuffer: a 20-byte record in the caller's memory that points to a
 * storage block the SDK owns. Zero it (or call Qorvi_Mem_NewBuffer) before
 * first use, let only the Qorvi_Mem_* and other SDK calls change it, and
 * release it with Qorvi_Mem_DeleteBuffer, also after Qorvi_End. A record
 * whose storage the SDK did not hand out (copied after a delete, or never
 * initialised) is refused as having no storage.
 *
 * The storage address is packed: bits 10-41 in `storage`, bits 42-57 in
 * `storageHigh`, bits 58-63 in `storageTop`. A block is a whole number of
 * kilobytes (at most 65535), 1024-byte aligned; its first 16-bit word holds
 * its size in kilobytes and the data start at byte 2.
 */
typedef struct QorviBuffer {
  uint32_t storage;     /* storage address bits 10-41; 0: no storage */
  int32_t length;       /* bytes in use */
  int32_t width;        /* image width in pixels; 0 when the content is not an image */
  int32_t height;       /* image height in pixels; 0 when not an image */
  uint8_t kind;         /* ImageKind; 0 when not an image */
  uint8_t storageTop;   /* storage address bits 58-63 */
  uint16_t storageHigh; /* storage address bits 42-57 */
} QorviBuffer;

/* Most data bytes a buffer holds: 65535 kilobytes less the size word. */
#define QORVI_MAX_BUFFER_BYTES 67107838

/* Largest image the SDK holds as its current image. */
#define QORVI_MAX_IMAGE_WIDTH 1824
#define QORVI_MAX_IMAGE_HEIGHT 1708

/* The device-independent bitmap header and grey palette of Qorvi_Mem_GetImage
 * (the layout of a Windows BITMAPINFO with 256 colours, 1064 bytes). */
typedef struct QorviBitmapInfoHeader {
  uint32_t biSize; /* 40 */
  int32_t biWidth;
  int32_t biHeight;        /* positive: the bitmap convention of bottom-up rows */
  uint16_t biPlanes;       /* 1 */
  uint16_t biBitCount;     /* 8 */
  uint32_t biCompression;  /* 0: none */
  uint32_t biSizeImage;    /* 0 */
  int32_t biXPelsPerMeter; /* dpi x 10000 / 254, 0 when the resolution is unknown */
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;      /* 256 */
  uint32_t biClrImportant; /* 256 */
} QorviBitmapInfoHeader;

typedef struct QorviRgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
} QorviRgbQuad;

typedef struct QorviBitmapInfo {
  QorviBitmapInfoHeader bmiHeader;
  QorviRgbQuad bmiColors[256]; /* entry i = (i, i, i, 0) */
} QorviBitmapInfo;

/* ---- Session, language, version ------------------------------------------ */

/* Starts the session: allocates the work areas, loads the default analysis
 * parameters and makes a blank current image (296 x 1708, grey 128). May be
 * called again at any time; it then repeats the whole set-up. It also
 * makes libcrypto ready for the authenticator's file cipher.
 * QORVI_OK, or QORVI_NO_MEMORY when the work areas or libcrypto cannot be
 * set up. */
QORVI_API QorviStatus Qorvi_Init(void);

/* Ends the session: performs a pending exit from auto-detection, ends the
 * acquisition library's driver session and frees the work areas and what
 * libcrypto holds for the file cipher. Buffers, the identification index
 * and the user database are not touched.
 * QORVI_OK or QORVI_NOT_INITIALISED. */
QORVI_API QorviStatus Qorvi_End(void);

/* Writes the LanguageIndex in use (0 Italian, 1 English). While the setting
 * is automatic, the language is decided once from the user's locale (an
 * Italian locale gives 0), or, when the locale names none, from the machine
 * setting "Language" (a value beginning with "ITA" gives 0), else 1.
 * QORVI_OK; QORVI_INVALID_PARAMETER for a null pointer. Works without
 * Qorvi_Init. */
QORVI_API QorviStatus Qorvi_GetLanguage(int* language);

/* 0 Italian, 1 English, any other value automatic. QORVI_OK. Works without
 * Qorvi_Init. */
QORVI_API QorviStatus Qorvi_SetLanguage(int language);

/* The version texts of the SDK, of the acquisition library with its driver,
 * and of the enrolment dialog library; each pointer may be null.
 * sdk and dialogLib: QORVI_VERSION_TEXT_SIZE bytes. scanner:
 * QORVI_SCANNER_VERSION_SIZE bytes: "NoScan" without an acquisition library,
 * else its version, followed by the driver's in brackets for drivers older
 * than version 4, cut to 13 characters.
 * QORVI_OK, or one of QORVI_VERSION_* when the SDK's own version cannot be
 * read (the other outputs then stay empty); QORVI_VERSION_NO_MEMORY, every
 * output empty, when memory runs out reading any of the versions. Works
 * without Qorvi_Init. */
QORVI_API QorviStatus Qorvi_Version(char* sdk, char* scanner, char* dialogLib);

/* 0 or 1: normal; 2: every grabbed or loaded image is turned by 180 degrees.
 * QORVI_OK for 0 and 2; any other value sets normal and returns
 * QORVI_INVALID_MODE. */
QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionRotation(int rotation);

/* Performs an exit from auto-detection that an earlier call left pending
 * (scanner light and switches off, finger LEDs off). QORVI_OK when none is
 * pending; otherwise the acquisition library's first failing status
 * unchanged, QORVI_NOT_INITIALISED or QORVI_SCANNER_BUSY. */
QORVI_API QorviStatus CheckExitAutodetection(void);

/* ---- Buffers (QorviBuffer) ----------------------------------------------- */

/* Zeroes the record and gives it a 1-kilobyte block. QORVI_INVALID_PARAMETER
 * for a null record. A record that already held a block must be deleted
 * first, or that block is lost. */
QORVI_API QorviStatus Qorvi_Mem_NewBuffer(QorviBuffer* buf);

/* Frees the record's block, if any, and zeroes the record. Always QORVI_OK;
 * works at any time. */
QORVI_API QorviStatus Qorvi_Mem_DeleteBuffer(QorviBuffer* buf);

/* Copies len bytes into the buffer (growing its block when needed; the old
 * content is not kept); width, height and kind are unchanged.
 * QORVI_INVALID_PARAMETER for a null record or data, no storage or a negative
 * len; QORVI_SIZE_TOO_LARGE above QORVI_MAX_BUFFER_BYTES; QORVI_NO_MEMORY
 * when a larger block cannot be had (the buffer is left as it was). */
QORVI_API QorviStatus Qorvi_Mem_CopyArrayToBuffer(const void* data, int len, QorviBuffer* buf);

/* Copies the buffer's length in bytes to dst, which holds dstSize bytes.
 * QORVI_INVALID_PARAMETER for a null record or dst, no storage, or dstSize
 * smaller than the buffer's length. */
QORVI_API QorviStatus Qorvi_Mem_CopyBufferToArray(const QorviBuffer* buf, void* dst, int dstSize);

/* Copies a width x height image (top row first) into the buffer and marks it
 * as an image of kind 1. QORVI_INVALID_PARAMETER for a size not positive or
 * the cases of Qorvi_Mem_CopyArrayToBuffer; QORVI_SIZE_TOO_LARGE above
 * QORVI_MAX_BUFFER_BYTES. */
QORVI_API QorviStatus Qorvi_Mem_CopyImageArrayToBuffer(const uint8_t* pixels, int width, int height, QorviBuffer* buf);

/* The pixels of the buffer's image (top row first, owned by the buffer);
 * fills info, when not null, with the bitmap header and grey palette of the
 * image. Null before Qorvi_Init, without storage, for a size not positive or
 * an image larger than the block. */
QORVI_API const uint8_t* Qorvi_Mem_GetImage(const QorviBuffer* buf, QorviBitmapInfo* info);

/* The grey value 0-255 at column x of row y (row 0 at the top); 255 before
 * Qorvi_Init, without storage, or for x or y outside the image. */
QORVI_API int Qorvi_Mem_GetImagePixel(const QorviBuffer* buf, int x, int y);

/* The first pixel of the given row (row 0 at the top), or null before
 * Qorvi_Init, without storage, or for a row outside the image. */
QORVI_API const uint8_t* Qorvi_Mem_GetImageRow(const QorviBuffer* buf, int row);

/* Loads a file into the buffer. A name ending in ".tif" or ".bmp" (any case)
 * is decoded as an uncompressed 8-bit grey little-endian TIFF or as an 8-bit
 * uncompressed bottom-up BMP; the buffer then holds the image top row first,
 * with its width (for BMP rounded up to a multiple of 4), height and kind.
 * Any other name is loaded as raw bytes with kind 0.
 * QORVI_INVALID_PARAMETER for a null path or record; QORVI_FILE_UNREADABLE
 * when the file cannot be read, is empty or larger than
 * QORVI_MAX_BUFFER_BYTES, or is not a valid file of its format. */
QORVI_API QorviStatus Qorvi_Mem_LoadBufferFromFile(const char* path, QorviBuffer* buf);

/* Saves the buffer: as TIFF or BMP for a name ending in ".tif" or ".bmp"
 * (the buffer must hold an image; the resolution written follows its kind),
 * else its bytes as they are. The file is written beside the target under
 * another name and then renamed, so a failed save leaves an existing file
 * as it was; the file is 0600. QORVI_INVALID_PARAMETER for a null path or record, no storage,
 * a length not positive, or (image formats) a size not positive or larger
 * than the block; QORVI_FILE_UNWRITABLE when the file cannot be written. */
QORVI_API QorviStatus Qorvi_Mem_SaveBufferToFile(const char* path, const QorviBuffer* buf);

/* ---- The current image ---------------------------------------------------- */

/* Makes the buffer's image (at most 1824 x 1708, holding at least width x
 * height bytes) the current image, recognises its resolution from its size,
 * turns it when the acquisition rotation is 2, and analyses it; *quality
 * receives the image quality 0-100.
 * QORVI_INVALID_PARAMETER for a null record or quality, no storage, a size
 * or length not positive, or a length below width x height;
 * QORVI_SIZE_TOO_LARGE above 1824 x 1708; QORVI_IMAGE_UNUSABLE when the
 * resolution is not recognised (the image is kept, its resolution unknown);
 * QORVI_IMAGE_REJECTED (quality 0) when the analysis rejects it. */
QORVI_API QorviStatus Qorvi_Fing_LoadFromMemory(const QorviBuffer* image, float* quality);

/* As Qorvi_Fing_LoadFromMemory for a WSQ stream in the buffer.
 * QORVI_IMAGE_UNUSABLE when the stream cannot be decoded or the resolution
 * is not recognised (no current image is left then); QORVI_NO_MEMORY when
 * memory runs out while it is decoded (the current image is left as it
 * was). */
QORVI_API QorviStatus Qorvi_Fing_LoadFromWSQ(const QorviBuffer* wsq, float* quality);

/* The current image at the resolution of kind (1 and 2: 500 dpi, 3: 569,
 * 4: 1000), top row first, into out, whose kind becomes the given kind; *dpi
 * (may be null) receives the resolution. QORVI_NO_IMAGE without a current
 * image; QORVI_IMAGE_UNUSABLE for a null out or an empty image;
 * QORVI_INVALID_PARAMETER for another kind; QORVI_PROCESSING_FAILED when the
 * image cannot be converted to that resolution (supported: 569 to 500, 500
 * to 569, 1000 to 569, 1000 to 500). */
QORVI_API QorviStatus Qorvi_Fing_SaveToMemory(QorviBuffer* out, ImageKind kind, int* dpi);

/* The current image as a WSQ stream at bitRate bits per pixel (values below
 * 0.1 or above 5 mean 1.0); out then holds the stream with width, height and
 * kind 0. Statuses as Qorvi_Fing_SaveToMemory; QORVI_PROCESSING_FAILED when
 * the encoder fails and QORVI_NO_MEMORY when memory runs out on the way (out
 * then holds the image). */
QORVI_API QorviStatus Qorvi_Fing_SaveToWSQ(QorviBuffer* out, float bitRate, ImageKind kind, int* dpi);

/* The current image at its own size and resolution, top row first (a 568 x
 * 568 image at 569 dpi is converted to 500 x 500), into image, which must
 * hold width x height bytes (at most 1824 x 1708 = 3,115,392).
 * QORVI_NO_IMAGE without a current image; QORVI_IMAGE_UNUSABLE for a null
 * pointer or an empty image. */
QORVI_API QorviStatus Qorvih_Fing_SaveToMemoryNative(uint8_t* image, int* width, int* height);

/* ---- Quality and presentation attack -------------------------------------
 *
 * Both calls need the image tools (libQorviImageTools.so), which the SDK
 * loads by name at the first such call, from its own folder first, and
 * keeps; a failed load is tried again at the next call. The tools' NFIQ
 * version sets what is available: 1 the tools alone, 2 and above NFIQ 2
 * and the external presentation-attack scorer. */

/* The NFIQ score (0-100) of the current image, taken on its 500 dpi form
 * as Qorvi_Fing_SaveToMemory gives it (top row first), and, when version
 * is not null, the availability level (0 without the image tools; written
 * once the tools are bound, whatever becomes of the image).
 * QORVI_INVALID_PARAMETER for a null score;
 * QORVI_IMAGE_TOOLS_UNAVAILABLE without the image tools or their NFIQ call;
 * QORVI_NO_IMAGE without a current image; a status of
 * Qorvi_Fing_SaveToMemory when the conversion fails;
 * QORVI_PROCESSING_FAILED (score 0) when the evaluation fails, or when the
 * tools alone (level 1) cannot rate the image: their NFIQ 1 takes a 500 dpi
 * image of at most 37,600 blocks of 8 x 8 pixels inside a 12-pixel border
 * (a square of 1568 pixels). */
QORVI_API QorviStatus Qorvi_Fing_GetNFIQ(int* score, int* version);

/* The presentation-attack score (0-100, higher is more suspect) of the
 * current image: the largest of the SDK's two measures of its analysis
 * (a low mean block energy, a low contrast between its weakest and
 * strongest blocks) and, at level 2 and above, the external scorer's value
 * (it gets the image at its own resolution, top row first).
 * QORVI_INVALID_PARAMETER for a null score; QORVI_IMAGE_TOOLS_UNAVAILABLE
 * without the image tools; QORVI_NO_IMAGE without a current image;
 * QORVI_IMAGE_UNUSABLE (score 0) for a current image that was never
 * analysed: one whose resolution was not recognised, or the blank image of
 * a new session. At level 2 and above a failed call of the external scorer
 * gives no score (score 0): QORVI_NO_MEMORY when memory ran out in it,
 * else QORVI_PROCESSING_FAILED; the SDK's own measures alone would pass a
 * suspect print. */
QORVI_API QorviStatus Qorvi_Fing_GetPAD(int* score);

/* ---- Templates -------------------------------------------------------------
 *
 * The SDK holds three kinds of template state:
 * - the current single template: the minutiae of the current work context
 *   (from Qorvi_SM_CreateFromFing, a single-template load,
 *   Qorvi_MM_Extract_SM or Qorvi_Eng_MatchAndMerge). Loading or grabbing an
 *   image forgets it.
 * - the multi-template: up to 30 views, each a single template with the
 *   finger it was added for. It lives until Qorvi_MM_DeleteAll, a
 *   multi-template load or Qorvi_End.
 * - the session key of the template cipher (Qorvi_Eng_SetSessionKey).
 *
 * Records are ISO/IEC 19794-2:2005 finger minutiae records with a 24-byte
 * header ("FMR", " 20", length, capture equipment, image size, resolution,
 * view count), all fields big-endian; minutiae are held at 500 dpi (197
 * pixels per centimetre) from the top-left corner. The card formats carry
 * the same header with sizes in 0.01 mm (normal) or 0.1 mm (compact). The
 * vendor extended data of a view (types 10001 and 10002) holds its block
 * mask and two quality bytes. A record view is 4 bytes (finger position,
 * view number x 16 + impression type, finger quality, minutiae count n), n
 * minutiae of 6 bytes, then the extended data: a u16 length L and, when L
 * is not 0, one block of u16 type, u16 data length and the data. The data
 * begin with 5 bytes (x margin, y margin, block size, blocks per row, block
 * rows); type 10001 goes on with the mask, each row's blocks 8 to a byte,
 * (blocks per row + 7) / 8 bytes a row, then quality bytes A and B; type
 * 10002 with run codes (run length 1-127, + 128 for marked blocks), A and B
 * (a value of 128 stored as 129) and a checksum byte. A is the view's mean
 * ridge measure, B its mean energy.
 *
 * Finger arguments: 0-9 name a finger (stored as finger position 1-10);
 * -1 stands for no finger (position 0).
 */

/* TemplateFormat: 1 card format with 5-byte minutiae (normal size, at most
 * 60 per view), 2 card format with 3-byte minutiae (compact size, at most
 * 60 per view), any other value the standard record with 6-byte minutiae
 * (at most 100 per view). */
typedef int TemplateFormat;
enum { QORVI_FORMAT_RECORD = 0, QORVI_FORMAT_NORMAL_CARD = 1, QORVI_FORMAT_COMPACT_CARD = 2 };

/* Largest record of one view (100 minutiae and a mask block of 1023 bytes)
 * and of a multi-template of 30 such views, extended data included. */
#define QORVI_MAX_SINGLE_TEMPLATE_BYTES 1657
#define QORVI_MAX_MULTI_TEMPLATE_BYTES 49014

/* Output areas of Qorvi_H_GetIdxInfo (4 + 2 x blocks bytes) and of the
 * per-view and per-pair outputs. */
#define QORVI_MAX_IDX_INFO_BYTES 97588
#define QORVI_MAX_VIEWS 30
#define QORVI_MAX_MATCHING_PAIRS 100

/* Extracts the minutiae of the current image (converted to 569 dpi first
 * when it has another resolution) on the analysis path of the creation
 * mode; they become the current single template and the image is no longer
 * the current image.
 * QORVI_OK; QORVI_TOO_FEW_MINUTIAE when fewer than 16 minutiae were found
 * (the template is kept all the same); QORVI_NO_IMAGE without a current
 * image (or before Qorvi_Init); QORVI_PROCESSING_FAILED when the image
 * cannot be converted to 569 dpi or its analysis fails (no template; the
 * image stays the current image, after a failed analysis with its pixels
 * as the extraction prepared them). */
QORVI_API QorviStatus Qorvi_SM_CreateFromFing(void);

/* 1: templates from the default analysis path; 2: from the
 * block-orientation path. QORVI_INVALID_PARAMETER for any other mode. */
QORVI_API QorviStatus Qorvi_SM_SetCreationMode(int mode);

/* The minutiae count of the current single template.
 * QORVI_NO_TEMPLATE without one. */
QORVI_API QorviStatus Qorvi_SM_GetNumMinutiae(int* count);

/* The finger quality 0-100 of the current single template.
 * QORVI_NO_TEMPLATE without one. */
QORVI_API QorviStatus Qorvi_SM_GetQuality(float* quality);

/* MinutiaPoint index of the current single template, as a saved record
 * holds it: x and y in pixels at 500 dpi from the top-left corner, angle in
 * degrees 0-358 (counter-clockwise), quality 0-100.
 * QORVI_NO_TEMPLATE without a template; QORVI_INVALID_PARAMETER for a null
 * output or index < 0 or >= the count. */
QORVI_API QorviStatus Qorvi_SM_GetMinutia(int index, int* x, int* y, int* angle, int* quality);

/* Removes minutia index from the current single template; later minutiae
 * move down one place. QORVI_NO_TEMPLATE; QORVI_INVALID_PARAMETER for index
 * < 0 or >= the count. */
QORVI_API QorviStatus Qorvi_SM_DeleteMinutia(int index);

/* Keeps at most max minutiae of the current single template: the lowest
 * qualities go first (the later ones of the template first), then those
 * farthest from the minutiae's centroid. Nothing changes when the count is
 * at most max. QORVI_INVALID_PARAMETER for max < 10 (checked first, also
 * before Qorvi_Init); QORVI_NO_TEMPLATE. */
QORVI_API QorviStatus Qorvi_SM_PruneMinutiae(int max);

/* The nominal template size of a format: 750 bytes (normal card), 550
 * (compact card), 850 (record). Records with extended data can be larger;
 * Qorvih_SM_SaveToMemory gives a template's exact size. */
QORVI_API QorviStatus Qorvi_SM_GetMaxSize(TemplateFormat format, int* size);

/* Saves the current single template as a one-view record of the format
 * (with its extended data when withExtData is not 0) into out, whose block
 * the SDK grows as needed (the old content is not kept). With a session key
 * set the record is padded with zeros to a multiple of 8 bytes and
 * enciphered in place; out's length is then the padded length. out's width,
 * height and kind are not changed.
 * QORVI_NO_TEMPLATE without a template; QORVI_INVALID_PARAMETER for a null
 * out; QORVI_MINUTIA_OUTSIDE when a minutia lies beyond what the compact
 * card's one-byte coordinates reach (25.5 mm); QORVI_NO_MEMORY. */
QORVI_API QorviStatus Qorvi_SM_SaveToMemory(QorviBuffer* out, TemplateFormat format, int withExtData);

/* Loads the record of the format in rec as the current single template
 * (view 0 of the record). With a session key set, a record whose length is
 * a multiple of 8 is deciphered in place first (and enciphered back when it
 * then does not parse); other records are read as they stand.
 * QORVI_INVALID_PARAMETER for a null record, no storage, or a length not
 * positive or beyond its block; QORVI_TEMPLATE_INVALID when the record
 * cannot be read (wrong key, damaged record, no view, corrupt mask block;
 * for the last the current single template is gone). */
QORVI_API QorviStatus Qorvi_SM_LoadFromMemory(QorviBuffer* rec, TemplateFormat format);

/* Saves the current single template as a BER-TLV compact card template
 * (tag 7F2E holding tag 81 with 3-byte minutiae in 0.1 mm; its first 60
 * minutiae), enciphered as Qorvi_SM_SaveToMemory does; *headerLen receives
 * the header bytes before the minutiae: 5 for up to 41 minutiae, else 7.
 * Statuses as Qorvi_SM_SaveToMemory; QORVI_INVALID_PARAMETER for a null
 * headerLen. */
QORVI_API QorviStatus Qorvi_SM_SaveToMemory_BDT_CC(QorviBuffer* out, int* headerLen);

/* Loads a compact card template (read as a 500 x 500 image of quality 100)
 * as the current single template. Statuses as Qorvi_SM_LoadFromMemory. */
QORVI_API QorviStatus Qorvi_SM_LoadFromMemory_BDT_CC(QorviBuffer* rec);

/* As Qorvi_SM_SaveToMemory into the caller's array, never enciphered:
 * *len receives the record size; with data null nothing else is done,
 * otherwise data, which must hold that size (at most
 * QORVI_MAX_SINGLE_TEMPLATE_BYTES), receives the record. */
QORVI_API QorviStatus Qorvih_SM_SaveToMemory(uint8_t* data, int* len, TemplateFormat format, int withExtData);

/* As Qorvi_SM_LoadFromMemory for len bytes at data, never deciphered.
 * QORVI_INVALID_PARAMETER for null data or len not positive. */
QORVI_API QorviStatus Qorvih_SM_LoadFromMemory(const uint8_t* data, int len, TemplateFormat format);

/* Appends the current single template to the multi-template as a new view
 * of finger (0-9, or -1 for none; another value is stored as its low byte
 * plus one). QORVI_NO_TEMPLATE without a template; QORVI_NO_MEMORY when the
 * multi-template already holds 30 views (nothing is added). */
QORVI_API QorviStatus Qorvi_MM_Add_SM(int finger);

/* Removes every view of the multi-template. */
QORVI_API QorviStatus Qorvi_MM_DeleteAll(void);

/* Removes the n-th view (counted from 0 in view order) of finger; later
 * views move down one place. QORVI_NO_TEMPLATE when n is negative or there
 * is no such view. */
QORVI_API QorviStatus Qorvi_MM_DeleteSingleModel(int finger, int n);

/* Makes the n-th view of finger the current single template.
 * QORVI_NO_TEMPLATE when there is no such view; QORVI_NO_MEMORY when its
 * mask block is corrupt (its minutiae are the current single template
 * all the same). */
QORVI_API QorviStatus Qorvi_MM_Extract_SM(int finger, int n);

/* perFinger[f] (10 ints) receives the number of views of finger f,
 * *unassigned the number of views without a finger. */
QORVI_API QorviStatus Qorvi_MM_GetInfo(int* perFinger, int* unassigned);

/* For each view of finger in view order, its finger quality (0-100) and
 * its minutiae count; *count receives the number of views. qualities and
 * minutiaCounts must hold QORVI_MAX_VIEWS ints. */
QORVI_API QorviStatus Qorvih_MM_GetInfoEx(int finger, int* count, int* qualities, int* minutiaCounts);

/* Saves the multi-template as a record of the format, enciphered as
 * Qorvi_SM_SaveToMemory does. QORVI_NO_TEMPLATE when there is no
 * multi-template; other statuses as Qorvi_SM_SaveToMemory. */
QORVI_API QorviStatus Qorvi_MM_SaveToMemory(QorviBuffer* out, TemplateFormat format, int withExtData);

/* Replaces the multi-template by the record of the format in rec (at most
 * 30 views are read), deciphered as Qorvi_SM_LoadFromMemory does. A record
 * that cannot be read leaves no multi-template.
 * QORVI_INVALID_PARAMETER (the multi-template is kept);
 * QORVI_TEMPLATE_INVALID. */
QORVI_API QorviStatus Qorvi_MM_LoadFromMemory(QorviBuffer* rec, TemplateFormat format);

/* As Qorvih_SM_SaveToMemory for the multi-template (at most
 * QORVI_MAX_MULTI_TEMPLATE_BYTES). QORVI_NO_TEMPLATE when there is none. */
QORVI_API QorviStatus Qorvih_MM_SaveToMemory(uint8_t* data, int* len, TemplateFormat format, int withExtData);

/* As Qorvi_MM_LoadFromMemory for len bytes at data, never deciphered. */
QORVI_API QorviStatus Qorvih_MM_LoadFromMemory(const uint8_t* data, int len, TemplateFormat format);

/* ---- Matching ----------------------------------------------------------- */

/* Compares the current minutiae with the views of the multi-template in
 * order and writes the best MatchScore to *score: 0 to 1, where 0.0067 means
 * nothing comparable and values near 1 a sure match. A comparison matches
 * when the score reaches threshold (0.4 is the usual value; higher values
 * accept fewer impostors and reject more genuine fingers); the views after
 * the first matching one are not compared. When the current image has not
 * been extracted yet its minutiae are extracted first (the image is then no
 * longer the current image).
 * QORVI_NO_IMAGE without a current image or minutiae;
 * QORVI_REFERENCE_MISSING without a multi-template or when a view cannot be
 * unpacked; QORVI_PROCESSING_FAILED when the extraction's analysis fails;
 * QORVI_INVALID_PARAMETER for a null score or a threshold that is not a
 * number. The score of a multi-template without views is 0. */
QORVI_API QorviStatus Qorvi_Eng_Matching(float threshold, float* score);

/* For a multi-template of one view: compares as Qorvi_Eng_Matching and, on
 * a match, makes the view the current single template with its minutiae
 * learnt from the comparison: paired minutiae gain stepPercent % of the
 * quality range, the others lose as much, and minutiae whose quality falls
 * to 0 are removed. A strong probe (score above 0.8) of higher quality and
 * with more minutiae than a weak view (quality below 60 or fewer than 30
 * minutiae) stays the current single template instead. The multi-template
 * is not changed; save the single template to keep what was learnt.
 * QORVI_INVALID_PARAMETER for more than one view; QORVI_REFERENCE_MISSING
 * for none; QORVI_PROCESSING_FAILED when the score is below threshold; the
 * failures of Qorvi_Eng_Matching and Qorvi_MM_Extract_SM (the view must
 * have no finger). */
QORVI_API QorviStatus Qorvi_Eng_MatchAndMerge(float threshold, int stepPercent, float* score);

/* The minutiae pairs of the last comparison: for i < *count, refIndex[i]
 * is the index of a minutia of the compared view and probeIndex[i] that of
 * its partner among the current minutiae. Each array must hold
 * QORVI_MAX_MATCHING_PAIRS ints. Works without Qorvi_Init. */
QORVI_API QorviStatus Qorvi_Eng_GetMatchingPairs(int* count, int* refIndex, int* probeIndex);

/* With enable not 0, templates saved by the Qorvi_SM_* and Qorvi_MM_* calls
 * are enciphered with these 16 key bytes from now on, and loaded ones
 * deciphered (all-zero bytes mean no cipher); enable 0 ends it. Qorvi_Init
 * ends it too. The cipher hides templates from a casual look only: it has
 * no integrity check, and a wrong key shows only as a record that does not
 * parse. QORVI_INVALID_PARAMETER for a null key with enable not 0. */
QORVI_API QorviStatus Qorvi_Eng_SetSessionKey(int enable, const uint8_t* key);

/* ---- Extraction read-outs ------------------------------------------------ */

/* The minutiae count of the last extraction or template in the current
 * context. QORVI_NO_IMAGE until an extraction was made (or before
 * Qorvi_Init). Works without the initialised check of the other calls. */
QORVI_API QorviStatus Qorvi_H_GetMinutiaeNumber(int* count);

/* The block map of the current context: blocks per row, block rows, x of
 * the first block's centre and block size (each its low byte), then for
 * every block, row by row, its orientation code (c stands for the ridge
 * angle c x pi / 256 - pi / 2) and its coherence 0-255. out must hold 4 + 2
 * x blocks bytes (at most QORVI_MAX_IDX_INFO_BYTES). QORVI_NO_IMAGE until an
 * extraction was made or when the context has no block map. */
QORVI_API QorviStatus Qorvi_H_GetIdxInfo(uint8_t* out);

/* ---- Identification index ----------------------------------------------- */

/*
 * The index holds users' multi-templates under a user id and a group and
 * finds the user of the current single template among them (1:N). Every
 * view of an added multi-template is one entry, keyed by the view's quality
 * (Qorvi_SM_GetQuality once the view is the current single template, whole
 * number x 255 / 100) and its mean ridge measure (quality byte A of its
 * extended data, 0 without them).
 * The index also keeps each user's multi-template record (enciphered under
 * a session key) in a store: a slot per user, pointing to the user's
 * record, and the records. A record the store no longer needs (its user
 * deleted or stored again) is overwritten with zeros before the call
 * answers, and its place is taken by later records; when such places
 * outweigh the records, the store is compacted (a file by way of a copy
 * renamed over it), so a store holds at most twice its records and
 * directory and one record more. The store is the working file
 * IndexTemp_0.bin in the data folder ($XDG_DATA_HOME/tessarigon or
 * ~/.local/share/tessarigon; folder 0700, file 0600), a file the index has
 * saved or loaded, or memory. A file that is the working store is locked
 * for this process until the index is released or another store takes its
 * place: another process's Qorvi_Index_Init on the same working file, its
 * Qorvi_Index_LoadFromFile of that file and its Qorvi_Index_SaveToFile
 * over it (or over a link to it) give QORVI_FILE_UNWRITABLE and change
 * nothing. The lock belongs to the open file, which a child process that
 * the holder forks shares until it runs another program: the file stays
 * locked until such a child has ended too (and the child should leave the
 * index alone: its calls would work on that same file). Saves write a
 * new file beside the target and rename it over the target once it is
 * complete, so a failed save leaves the old file whole. Until then the new
 * file has no name where the filesystem allows, so a process killed in a
 * save leaves nothing beside the target; elsewhere it is named
 * .<target's name>.partial-XXXXXX, and such a file that a killed process
 * left is removed by the next Qorvi_Index_Init, Qorvi_Index_LoadFromFile
 * or Qorvi_Index_SaveToFile that uses a file of its folder. The index
 * calls change the current single template and multi-template. Qorvi_End
 * does not release the index.
 *
 * A search step (Qorvi_Index_GetNextSimilarToSM) takes the candidate users
 * one at a time in the pass's order and, for each: reads the user's record
 * through the store's directory (the record's user id must be the slot's,
 * its length at most 21000 and its CRC right, else the pass ends with
 * QORVI_INVALID_RECORD), loads it as the multi-template as
 * Qorvi_MM_LoadFromMemory does (deciphered under the session key set now)
 * and compares the current single template with it as Qorvi_Eng_Matching
 * does at the search's threshold: the user's score is that call's, and any
 * failure of the load or the comparison ends the pass with its status. So a
 * search finds what a loop of those two calls over the same records finds,
 * and leaves the last user compared as the multi-template (and its pairs
 * for Qorvi_Eng_GetMatchingPairs).
 */

/* Releases the old index, then makes one of capacity entries (capacity 0:
 * none, QORVI_OK). searchMode 0 searches the entries in the order they were
 * added, 1 nearest first by key; onDisk not 0 keeps the records in the
 * working file, else in memory. QORVI_OK; QORVI_INVALID_PARAMETER for a
 * searchMode above 1; QORVI_NO_MEMORY when it cannot be allocated (more than
 * 16777216 entries); QORVI_FILE_UNWRITABLE when the working file cannot be
 * made or another process uses it; 20. */
QORVI_API QorviStatus Qorvi_Index_Init(unsigned capacity, unsigned searchMode, int onDisk);

/* Frees the index and gives up its working store: the working file
 * IndexTemp_0.bin is cut to zero length, a saved or loaded file is left as
 * it is. QORVI_OK. */
QORVI_API QorviStatus Qorvi_Index_Release(void);

/* Adds the current multi-template under userId and group, replacing the
 * user's earlier entries. Its record goes into the store and the user's
 * slot (its own, or the first free one) points to it; an earlier record of
 * the user is overwritten with zeros. Each view that can be unpacked
 * becomes an entry (and the current single template on the way). On a
 * failure the user's entries and record are as they were. QORVI_OK;
 * QORVI_NO_MEMORY when its views do not fit the entries left beside the
 * other users' (or there is no index); QORVI_INVALID_RECORD when the store
 * cannot take the record (userId -1, which marks a free slot; every slot
 * held by other users; a record over 20480 bytes; a write failure);
 * QORVI_FILE_UNWRITABLE when the user's new record is stored (the user is
 * the new one, entries and all) but its earlier record could not be
 * overwritten: the next Qorvi_Index_SaveToFile to the file overwrites it;
 * the multi-template's status (8 when there is none, 20). */
QORVI_API QorviStatus Qorvi_Index_AddMM(int userId, int group);

/* Removes the user: every entry of it, so no search finds it, and its slot
 * in the store, which is free for another user from then on (the last used
 * slot moves into its place, so the users' order in the file changes). No
 * save keeps the user, so no load brings it back. Its record is overwritten
 * with zeros in the store (the working file, a saved or loaded file, or
 * memory) before the call answers. QORVI_OK; QORVI_REFERENCE_MISSING when
 * the user has neither entries nor a slot; QORVI_INVALID_RECORD when the
 * store's directory cannot be written (the user then stays whole: entries,
 * slot and record); QORVI_FILE_UNWRITABLE when the user is removed
 * (entries and slot: no search finds it, no load brings it back) but its
 * record could not be overwritten in the file: the next
 * Qorvi_Index_SaveToFile to the file, or a load of it, overwrites it. */
QORVI_API QorviStatus Qorvi_Index_DeleteUser(int userId);

/* Starts a search pass for the current single template among the users of
 * group (-1: all). threshold is the score a user must reach; timeLimitMs
 * bounds each Qorvi_Index_GetNextSimilarToSM call. *candidates (may be null)
 * receives the number of candidate users. The pass visits each candidate
 * once: in search mode 0 by the entries in their order; in mode 1 the
 * entries are first sorted by one key (the ridge key when more than a third
 * of them have one, their mean is above 20 and their variance above 25,
 * else the quality key), and the pass starts at the entry a binary search
 * for the probe's key ends on, then takes the next entry above and the next
 * below in turn, one side alone once the other is used up (when it starts
 * at the last entry, the upward side begins again at the first). QORVI_OK;
 * QORVI_REFERENCE_MISSING when the index is empty, there is no single
 * template or no user of the group. */
QORVI_API QorviStatus Qorvi_Index_StartSearchSimilarToSM(int group, float threshold, int timeLimitMs, int* candidates);

/* Goes on with the pass, comparing users as the section's introduction
 * says: QORVI_OK with *userId and *score of the next user whose score
 * reaches the threshold; QORVI_TIMEOUT when timeLimitMs had passed since the
 * call began after a comparison (the next call goes on);
 * QORVI_REFERENCE_MISSING when no candidate is left (*progress 1; the pass
 * is over); QORVI_INVALID_RECORD for a damaged record, or the status of a
 * load or comparison that failed (the pass is over). *progress is the share
 * of the candidates tried. QORVI_INVALID_PARAMETER for a null pointer.
 * Adding or deleting users ends a pass. */
QORVI_API QorviStatus Qorvi_Index_GetNextSimilarToSM(float* progress, int* userId, float* score);

/* Ends the pass. QORVI_OK. */
QORVI_API QorviStatus Qorvi_Index_StopSearchSM(void);

/* Saves the store to the file path names: a symbolic link is followed to
 * the file it names, which is saved to (the link stays), and a relative
 * path is taken in the working folder of the moment. When that is the
 * working store's own file (the file, whatever path names it now), the
 * file is only flushed: its slots and records are already those of the
 * users added and not deleted (the records of others overwritten with
 * zeros, those a failed write left now, QORVI_FILE_UNWRITABLE while they
 * cannot be); but the working file IndexTemp_0.bin of an on-disk index is no
 * place to keep the index (it is emptied when the index gives it up, and
 * by the next on-disk Qorvi_Index_Init): QORVI_FILE_UNWRITABLE. Any other
 * file, or no file yet, receives a compacted copy: a slot for each of those
 * users with its record, and as many slots as the store or the capacity,
 * whichever is more; that file then becomes the working store, locked for
 * this process, and the old one is given up (the working file cut to zero
 * length, a saved or loaded file left as it is). QORVI_OK;
 * QORVI_INVALID_PARAMETER for a null or empty path; QORVI_FILE_UNWRITABLE
 * when the copy cannot be written, another process's index holds the file,
 * or path names something other than a regular file (a folder, a FIFO, a
 * device; nothing is replaced); the file is unchanged then;
 * QORVI_FILE_UNREADABLE when the copy cannot be read back (the old store
 * stays in use). */
QORVI_API QorviStatus Qorvi_Index_SaveToFile(const char* path);

/* Replaces the index's users with those of the index file at path (every
 * user with a slot, from its last record), which becomes the working store,
 * locked for this process; the old store is given up as by a save. The
 * file is read whole first and written to only once every record has
 * loaded, so a file refused is left byte for byte as it was. Then it is put
 * right: a file with fewer slots than the capacity is replaced by a
 * compacted copy with as many slots as the capacity; otherwise what no slot
 * names is put right in place (zeros over stale records, stale bytes at the
 * end cut off), and a file holding more than twice its records and
 * directory and one record more is replaced by a compacted copy where one
 * can be made.
 * Loading the working store's own file again keeps it locked throughout.
 * A user that the file names in more than one slot at the same record (a
 * delete stopped half-way by a crash leaves the user it moves named twice)
 * is one user: its first slot is kept and the others are freed in the file.
 * A user named in two slots at different records is damage.
 * *userCount receives the number of users. QORVI_OK; QORVI_FILE_UNREADABLE
 * when the file is not an index file, and for a valid one that cannot be
 * opened for writing (a read-only file, a read-only mount) or that needs
 * more slots while no compacted copy can be made beside it (a folder this
 * process cannot write); QORVI_FILE_UNWRITABLE when another process's index
 * holds it, or its slots cannot be put right; QORVI_INVALID_RECORD when a
 * record is unreadable or the slots are damaged; a template status when
 * one does not load; QORVI_NO_MEMORY when the users do not fit the
 * capacity. On any failure the index is as it was: after QORVI_FILE_UNWRITABLE it holds none of the file's users, and a
 * save to the file's path then (once the other process has let the file
 * go) replaces the file with this index, without them. */
QORVI_API QorviStatus Qorvi_Index_LoadFromFile(const char* path, int* userCount);

/* The thresholds that suit the index: *low 0.25, *high 0.6. QORVI_OK;
 * QORVI_INVALID_PARAMETER for a null pointer. */
QORVI_API QorviStatus Qorvi_Index_ComputeBestThreshold(float* low, float* high);

/* ---- Authenticator user database ---------------------------------------
 *
 * Per (user id, application id) the authenticator keeps the user's finger
 * (a full template, one pruned to 20 minutiae and a compact one) and a
 * secret of the application (any bytes). Enrolment, verification and search
 * grab a finger in the grab dialog (repeated while the grab times out; a
 * cancel gives 16); a verification releases the secret and refines the
 * stored template from the first three accepted grabs. Scores are 0-100; a
 * user is accepted from the acceptance threshold on (44, or a threshold
 * derived from comparisons of the users of each application with each
 * other). The database lives in memory until Qorvi_Authenticator_SaveToFile
 * writes it to a file enciphered with AES-256 under the caller's 32-byte key
 * (a temporary file renamed over the target, 0600: a failed save leaves the
 * old file whole). Templates are enciphered with the template cipher when a
 * session key is set (Qorvi_Eng_SetSessionKey), so the same session key must
 * be set to use them later. Qorvi_End leaves the database as it is. The
 * calls change the current single template and multi-template, and the
 * grabbing calls, Qorvi_Authenticator_DeleteAllUsers and
 * Qorvi_Authenticator_GetTrueRandom (as well as saving, loading and the
 * threshold choice when templates must be read) run Qorvi_Init themselves
 * when needed.
 */

/* Largest chunk of a user in the file: templates and secret together. */
#define QORVI_AUTH_MAX_CHUNK_BYTES 4000
/* Application names are shorter than this. */
#define QORVI_AUTH_NAME_LIMIT 200

/* Enrols the user of an application from a grab (threshold 80) with a copy
 * of the secret (secretLen bytes; secret may be null only when secretLen is
 * 0). appName names a new application (shown in the grab dialog); a known
 * application keeps its name. QORVI_INVALID_PARAMETER when the pair exists,
 * a new application's name is null or QORVI_AUTH_NAME_LIMIT characters or
 * longer, or the secret is negative in length or does not fit the user's
 * chunk beside the templates; the grab's and the extraction's failures
 * (QORVI_IMAGE_REJECTED for a grab without quality, or a weak one after
 * time-outs); QORVI_REFERENCE_MISSING when the templates cannot be made. */
QORVI_API QorviStatus Qorvi_Authenticator_CreateUser(int userId, int appId, const char* appName, const void* secret,
                                                     int secretLen);

/* Verifies the user from a grab and copies the secret to secretOut (cap
 * bytes), its length to *secretLen. QORVI_INVALID_PARAMETER for an unknown
 * pair; the grab's failures; QORVI_TEMPLATE_INVALID when the score is below
 * the acceptance threshold; QORVI_NO_MEMORY when an output is null or cap is
 * below the secret's length (after an accepted grab). */
QORVI_API QorviStatus Qorvi_Authenticator_IdentityVerification(int userId, int appId, void* secretOut, int cap,
                                                               int* secretLen);

/* Verifies the user as above and replaces the secret (the old one is wiped).
 * QORVI_INVALID_PARAMETER for an unknown pair or a secret as
 * Qorvi_Authenticator_CreateUser refuses it; QORVI_TEMPLATE_INVALID when the
 * verification fails for any reason. */
QORVI_API QorviStatus Qorvi_Authenticator_ChangeSecretCode(int userId, int appId, const void* newSecret, int newLen);

/* Removes the user (its secret wiped). QORVI_REFERENCE_MISSING when unknown. */
QORVI_API QorviStatus Qorvi_Authenticator_DeleteUser(int userId, int appId);

/* Empties the database: users, secrets (wiped), names, thresholds (44, none
 * derived); it then counts as changed. */
QORVI_API QorviStatus Qorvi_Authenticator_DeleteAllUsers(void);

/* Grabs a finger (threshold 70) to search the users of the application,
 * nearest first by a key of their templates. QORVI_REFERENCE_MISSING
 * without users; QORVI_INVALID_PARAMETER for an application without a name;
 * the grab's failures. */
QORVI_API QorviStatus Qorvi_Authenticator_StartSearchSimilar(int appId);

/* The next user of the search whose score reaches the acceptance threshold:
 * *score, *userId and the secret as Qorvi_Authenticator_IdentityVerification
 * gives it. QORVI_REFERENCE_MISSING when no user is left (or the table
 * changed since the search began); QORVI_NO_MEMORY when an output is null or
 * too small. */
QORVI_API QorviStatus Qorvi_Authenticator_GetNextSimilar(int* score, int* userId, void* secretOut, int cap,
                                                         int* secretLen);

/* Derives the thresholds when they are not derived yet and makes the higher
 * (useHigher not 0) or the lower derived threshold the acceptance threshold
 * (44 when it is not derived); saving keeps this choice. */
QORVI_API QorviStatus Qorvi_Authenticator_SetHigherThreshold(int useHigher);

/* *dirty: 1 when the database changed since it was last saved or loaded. */
QORVI_API QorviStatus Qorvi_Authenticator_IsSaveToFileRequired(int* dirty);

/* Saves the database to path under the 32-byte key (the thresholds derived
 * and the table ordered first). QORVI_INVALID_PARAMETER for a null path or a
 * key with an 8-byte group of zeros (nothing written); QORVI_FILE_UNREADABLE
 * (4) when the file cannot be created; QORVI_INVALID_RECORD (-1) when it
 * cannot be written (the old file stays). */
QORVI_API QorviStatus Qorvi_Authenticator_SaveToFile(const uint8_t* key, const char* path);

/* Replaces the database by the file's, *userCount (may be null) its users.
 * QORVI_FILE_UNREADABLE when the file cannot be opened; QORVI_INVALID_RECORD
 * for a wrong key or a file that is not a whole authenticator file;
 * QORVI_NO_MEMORY when memory runs out. On any failure the database in
 * memory is left as it was. */
QORVI_API QorviStatus Qorvi_Authenticator_LoadFromFile(const uint8_t* key, const char* path, int* userCount);

/* 16 random bytes from the scanner. On failure the bytes are all zero and
 * the status is the acquisition library's (100 + n when the scanner cannot
 * be reached). */
QORVI_API QorviStatus Qorvi_Authenticator_GetTrueRandom(uint8_t* out);

/* ---- Match-on-board commands ---------------------------------------------
 *
 * Commands for scanners that keep templates and files and match on the
 * device. Each command packs its arguments, hands them to the acquisition
 * library in an InitScanner / ReleaseScanner bracket (100 + n when the
 * bracket cannot start) and returns the library's answer unchanged; the
 * acquisition library of this system supports none of them and answers
 * QORVI_NOT_SUPPORTED (124) to every command that passes the SDK's checks.
 * Scalar outputs are written whatever the answer and mean something only
 * with QORVI_OK. The Qorvi_MOB_* commands need Qorvi_MOB_Init
 * (QORVI_NO_MEMORY before it or after Qorvi_MOB_End); the Qorvi_H_MOB_*
 * commands do not. Device file names have at most 27 characters
 * (QORVI_TEMPLATE_INVALID for longer ones, QORVI_INVALID_PARAMETER for null
 * where one is needed). Host image files are 8-bit grey ".bmp" or ".tif"
 * files of at most 1824 x 1708 pixels; models have at most 15000 bytes,
 * storage files 2720640. Statuses of the SDK's own checks:
 * QORVI_FILE_UNREADABLE (4) a host file cannot be opened,
 * QORVI_IMAGE_UNUSABLE (5) a host image does not read, QORVI_TEMPLATE_INVALID
 * (7) an unreadable or empty model file or a long name, QORVI_INVALID_MODE
 * (11) neither data nor a host file, QORVI_SIZE_TOO_LARGE (17) data or a
 * reply over its limit, QORVI_FILE_UNWRITABLE (9) a host file cannot be
 * written after the command.
 */

/* Size of the image replies and of the transfer buffers. */
#define QORVI_MOB_TRANSFER_BYTES (4 + 1824 * 1708)

QORVI_API QorviStatus Qorvi_MOB_Init(void); /* QORVI_NO_MEMORY when the buffers cannot be had */
QORVI_API QorviStatus Qorvi_MOB_End(void);
QORVI_API QorviStatus Qorvi_MOB_CoreVersion(char* out);            /* out: 8 characters, not terminated */
QORVI_API QorviStatus Qorvi_MOB_SetOperatingMode(int a, int mode); /* low bytes sent */
QORVI_API QorviStatus Qorvi_MOB_SetSessionKey(const uint8_t* key); /* 16 bytes */
QORVI_API QorviStatus Qorvi_MOB_CreateModel(void);
QORVI_API QorviStatus Qorvi_MOB_GetMaxModelSize(int* size);
QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromFile(const char* deviceFile, float* value);
QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromModelOnFile(const char* deviceFile);
QORVI_API QorviStatus Qorvi_MOB_LoadModelFromFile(const char* deviceFile);
/* The image (top row first), or without one the host image file. */
QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromHost(const uint8_t* image, int width, int height,
                                                        const char* hostFile, float* value);
/* The model, or without one the host file. */
QORVI_API QorviStatus Qorvi_MOB_LoadModelFromHost(const uint8_t* model, int length, const char* hostFile);
QORVI_API QorviStatus Qorvi_MOB_LoadFingerprintFromModelOnHost(const uint8_t* model, int length, const char* hostFile);
QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintFullImageToFile(const char* deviceFile);
QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintToFile(const char* deviceFile);
QORVI_API QorviStatus Qorvi_MOB_SaveModelToFile(const char* deviceFile, int flag, int* result);
/* The scanner's image: *width, *height (0 unless QORVI_OK), the pixels to
 * image (width x height bytes, may be null) and to the TIFF file hostFile
 * (may be null). Host files are written as Qorvi_Mem_SaveBufferToFile
 * writes its files: replaced whole or not at all, 0600. */
QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintToHost(uint8_t* image, int* width, int* height, const char* hostFile);
QORVI_API QorviStatus Qorvi_MOB_SaveFingerprintFullImageToHost(uint8_t* image, int* width, int* height,
                                                               const char* hostFile);
/* The model: *length (0 unless QORVI_OK), the bytes to model (15000 bytes,
 * may be null) and to the file hostFile (may be null). */
QORVI_API QorviStatus Qorvi_MOB_SaveModelToHost(uint8_t* model, int* length, const char* hostFile);
/* threshold travels as threshold x 16384 (truncated); QORVI_INVALID_PARAMETER
 * (nothing sent) when it is not finite or that does not fit 32 bits. */
QORVI_API QorviStatus Qorvi_MOB_Matching(float threshold, float* score);
/* selector must have low byte 0 (else 124 at once); buffer may be null. */
QORVI_API QorviStatus Qorvi_MOB_StorageSendInfoToHost(int selector, uint8_t* buffer, int* length);
QORVI_API QorviStatus Qorvi_MOB_StorageInitialize(void);
QORVI_API QorviStatus Qorvi_MOB_StorageLoadFileToHost(const char* deviceFile, const char* hostFile);
QORVI_API QorviStatus Qorvi_MOB_StorageSaveFileFromHost(const char* deviceFile, const char* hostFile);
QORVI_API QorviStatus Qorvi_MOB_StorageDeleteFile(const char* deviceFile);
/* Enrolment on the device; record: 36 bytes (outputs may be null). */
QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentStart(int a, const char* name, int* out1, int* out2, uint8_t* record);
QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentModify(int a, int b, int c, int* out1, int* out2, uint8_t* record);
QORVI_API QorviStatus Qorvi_H_MOB_EnrollmentEnd(void);

/* ---- Scanners and acquisition --------------------------------------------
 *
 * The SDK reaches the scanner through the acquisition library
 * (libqorviscan.so), which it links. Device calls bracket their work
 * between the library's start and release of the scanner; a status n of
 * the acquisition library reaches the caller as 100 + n (QorviscanStatus in
 * qorviscan.h: 110 driver unavailable, 112 channel failed, 113 the grab
 * cannot start, 114 capture failed, 118 bad argument or driver error, 124
 * end of the scanner list or not supported), except where a call says it
 * passes the status unchanged. Grabs return 16 when cancelled and 3 at the
 * time-out. While a grab or a presence reading holds the scanner, device
 * calls return QORVI_SCANNER_BUSY (119), so a grab's callback cannot reach
 * the scanner through the SDK.
 */

/* QorviDeviceInfo: one scanner (68 bytes, little-endian). */
typedef struct QorviDeviceInfo {
  int32_t scannerId;  /* 0: -1 none, 442 the slap scanner, 900 and above legacy slots */
  int32_t width;      /* 4: pixels */
  int32_t height;     /* 8: pixels */
  int32_t resolution; /* 12: dpi */
  int32_t status;     /* 16: 0 usable, else the failure that describes the scanner */
  uint8_t serial[16]; /* 20 */
  char model[16];     /* 36: zero-terminated */
  uint8_t type[4];    /* 52: the first byte is the type character */
  char label[12];     /* 56: fixed length, not necessarily terminated */
} QorviDeviceInfo;

/*
 * GrabCallback: called for every preview frame of a callback grab with the
 * presence and quality 0-100 and the frame (width x height bytes, valid
 * until the next frame); answers 1 to capture now, 2 to cancel, anything
 * else to go on. Called once more with the final image after a capture.
 */
typedef int (*GrabCallback)(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height);

/* PreviewMode and ConfigSwitchState values of Qorvi_Dev_SetConfig. */
enum { QORVI_PREVIEW_FULL = 1, QORVI_PREVIEW_HALF = 2, QORVI_PREVIEW_BLIND = 3 };
enum { QORVI_SWITCH_ON = 1, QORVI_SWITCH_OFF = 2 };

/* FingerLedColors: 10 bytes, one per finger (0 right thumb ... 4 right
 * little, 5 left thumb ... 9 left little): 0 off, 1 red, 2 orange, 3 green,
 * 4 the scanner's fourth colour; at most 3 lit. */
#define QORVI_LED_FINGERS 10

/* Largest image a grab leaves (Qorvi_Fing_MuteAcquireAutomaticFast). */
#define QORVI_MAX_IMAGE_BYTES (QORVI_MAX_IMAGE_WIDTH * QORVI_MAX_IMAGE_HEIGHT)

/*
 * Grabs a fingerprint in the acquisition library's grab dialog (parent
 * window, placed at x, y; centred when either is negative) and makes it the
 * current image (turned by 180 degrees when the acquisition rotation is 2;
 * the current single template is forgotten). Captures once presence is at
 * least presenceThreshold (percent) and the quality good enough for
 * stableSec seconds, or ends after timeoutSec (at least 1 s). *quality (may
 * be null) receives the image quality 0-1.
 * QORVI_OK; 16 cancelled; 3 time-out; 100 + n; 119; 20. The grab dialog
 * needs an X display (DISPLAY): without one the call returns 113.
 */
QORVI_API QorviStatus Qorvi_Fing_AcquireAutomatic(void* parent, int x, int y, float* quality, int presenceThreshold,
                                                  float timeoutSec, float stableSec);

/* As Qorvi_Fing_AcquireAutomatic with no automatic capture and no time-out:
 * the operator captures or cancels. */
QORVI_API QorviStatus Qorvi_Fing_AcquireSupervised(void* parent, int x, int y, float* quality);

/* As Qorvi_Fing_AcquireAutomatic without a dialog: callback (may be null)
 * sees every frame and may capture or cancel; it must not call the SDK's
 * device calls (they return 119 during the grab). */
QORVI_API QorviStatus Qorvi_Fing_CallBackAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec,
                                                          float stableSec, GrabCallback callback);

/* A callback grab without automatic capture and time-out: only the
 * callback captures (1) or cancels (2). 118 for a null callback. */
QORVI_API QorviStatus Qorvi_Fing_CallBackAcquireSupervised(float* quality, GrabCallback callback);

/* As Qorvi_Fing_AcquireAutomatic without dialog or callback. */
QORVI_API QorviStatus Qorvi_Fing_MuteAcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec,
                                                      float stableSec);

/* As Qorvi_Fing_MuteAcquireAutomatic, but the image goes only to the caller:
 * image (QORVI_MAX_IMAGE_BYTES bytes) receives it top row first, never
 * turned, with its size in *width and *height; it does not become the
 * current image. QORVI_INVALID_PARAMETER for a null pointer. */
QORVI_API QorviStatus Qorvi_Fing_MuteAcquireAutomaticFast(uint8_t* image, int* width, int* height, float* quality,
                                                          int presenceThreshold, float timeoutSec, float stableSec);

/* Rolled capture for the following grabs (on not 0) or not; windowKind
 * places the roll window of the slap scanner. QORVI_OK, or
 * QORVI_PROCESSING_FAILED (13) when the library refuses. */
QORVI_API QorviStatus Qorvi_Fing_EnableAcquisitionRollMode(int on, int windowKind);

/* q / 100 (a quality percentage as 0-1). No checks, no session needed. */
QORVI_API float Qorvi_H_NormalizeQuality(int q);

/* Lights the scanner for auto-detection (light on, switches 2 and 3 off)
 * and leaves its channel open. QORVI_OK; 100 + n; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_EnterAutoDetection(void);

/* Asks for the exit from auto-detection (light, switches and LEDs off).
 * The scanner-list calls (Qorvi_Dev_Enumerate, _GetNext, _GetActive,
 * _SetActive), Qorvi_End and CheckExitAutodetection perform it; grabs,
 * Qorvi_Dev_EnterAutoDetection, Qorvi_Dev_Presence and
 * Qorvi_Fing_EnableAcquisitionRollMode discard it. QORVI_OK; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_ExitAutoDetection(void);

/* Restarts the scanner list; *count receives the number of scanners.
 * QORVI_OK; 100 + n; QORVI_INVALID_PARAMETER for a null count; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_Enumerate(int* count);

/* The next scanner of the list (the first after Qorvi_Dev_Enumerate) into
 * *info, zeroed first. QORVI_OK; 124 at the end of the list; 100 + n;
 * QORVI_INVALID_PARAMETER for null; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_GetNext(QorviDeviceInfo* info);

/* The active scanner's record into *info, zeroed first (none chosen: the
 * first scanner, which becomes active). QORVI_OK; 100 + n;
 * QORVI_INVALID_PARAMETER for null; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_GetActive(QorviDeviceInfo* info);

/* Chooses the scanner of the following calls by its id (negative: none).
 * QORVI_OK; 100 + n; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_SetActive(int scannerId);

/* Preview mode (QORVI_PREVIEW_*) and light, switch 2 and switch 3
 * (QORVI_SWITCH_ON or _OFF; a light of 3 means off and is written back as
 * 2); null pointers leave a setting as it is. Works during a grab's
 * callback too (the library then refuses: 118). QORVI_OK; 100 + n; 20. */
QORVI_API QorviStatus Qorvi_Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);

/* The settings last made; null pointers are skipped. As Qorvi_Dev_SetConfig. */
QORVI_API QorviStatus Qorvi_Dev_GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3);

/* The finger presence 0-100 on the scanner, reading one frame with switch 3
 * off; leaves the channel open. QORVI_OK; 100 + n; QORVI_INVALID_PARAMETER
 * for null; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_Presence(uint8_t* percent);

/* Wakes the scanner (opens its channel). QORVI_OK; 100 + n; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_Resume(void);

/* Light, switches and LEDs off and the channel closed; on a failure the
 * driver session ends. QORVI_OK; 100 + n; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_Standby(void);

/* 500 or 569: the output resolution of the following grabs, the
 * acquisition library's status unchanged (12 channel, 18 refused, 112 not
 * possible); any other value: nothing, QORVI_OK. 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionDPI(int dpi);

/* Ignored by the scanners. QORVI_OK; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionTarget(int target);

/* Writes 1 (the only acquisition target). QORVI_OK;
 * QORVI_INVALID_PARAMETER for null; 20. */
QORVI_API QorviStatus Qorvi_H_VEYRA_GetAcquisitionTarget(int* target);

/* on not 0: the latent measure and its gate for the following grabs;
 * reserved has no effect. QORVI_OK; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_SetFakeDetection(int on, int reserved);

/* clean not 0: the next grab takes the empty platen as background;
 * showButton not 0: the dialog shows its Clean button. The acquisition
 * library's status unchanged (124 for the slap scanner); 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_ActivateCleaning(int clean, int showButton);

/* FingerLedMask: the finger LEDs that show the grab status (see
 * qorviscan.h). The acquisition library's status unchanged; 119; 20. */
QORVI_API QorviStatus Qorvi_Dev_EnlightIndicationLed(int mask);

/* Lights the finger LEDs in the colours of QORVI_LED_FINGERS bytes. The
 * acquisition library's status unchanged (18, 124, 100 + n there); 20. */
QORVI_API QorviStatus Qorvi_Dev_SetFingerprintLedColor(const uint8_t* colours);

/* Does nothing. QORVI_OK; 20. */
QORVI_API QorviStatus Qorvi_Dev_ForceScannerConnection(void);

#endif /* QORVI_H */
