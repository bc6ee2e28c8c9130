/*
 * QorviImageTools.h: the image tools (libQorviImageTools.so).
 *
 * Conventions of every function below:
 * - Images are 8-bit grey levels, row-major, width x height bytes with no
 *   gap between rows, the top row first, 500 pixels per inch unless a
 *   function says otherwise.
 * - Output goes into caller buffers whose size the caller states; a result
 *   that does not fit is refused, never written past the stated size.
 * - Results are int statuses (below), the codes of the recognition SDK.
 * - The WSQ functions take images of at least 65 x 65 pixels: the wavelet
 *   decomposition of the format is not defined on smaller ones. A smaller
 *   image is refused with 18 and an output length of 0.
 * - The functions must not be entered by two threads at once.
 */
#ifndef QORVI_IMAGE_TOOLS_H
#define QORVI_IMAGE_TOOLS_H

#if defined(__GNUC__)
#define QORVI_IT_VISIBLE __attribute__((visibility("default")))
#else
#define QORVI_IT_VISIBLE
#endif

#ifdef __cplusplus
#define QORVI_IT_API extern "C" QORVI_IT_VISIBLE
#else
#define QORVI_IT_API extern QORVI_IT_VISIBLE
#endif

/* ---- Statuses ----------------------------------------------------------- */

enum {
  QORVI_IT_OK = 0,
  QORVI_IT_FAILED = 1,             /* the encoder failed, or produced no stream; out of memory */
  QORVI_IT_TOO_MANY_FINGERS = 5,   /* segmentation: more than one finger */
  QORVI_IT_NO_FINGER = 12,         /* segmentation: no finger */
  QORVI_IT_MODULE_FAILED = 13,     /* the NFIQ 2 / presentation-attack module failed its computation */
  QORVI_IT_INVALID_PARAMETER = 18, /* null or out-of-range argument, or an output buffer too small */
  QORVI_IT_UNAVAILABLE = 21        /* the NFIQ 2 / presentation-attack module could not be loaded */
};

/* ---- WSQ and JPEG 2000 compression -------------------------------------- */

/*
 * Qorvi_ImageTool_CompressWSQ: WSQ-compresses an image to about
 * width * height / ratio bytes.
 *
 * The ratio is clamped to 2 .. 20; the target is t = width * height / ratio
 * bytes. The bit rate is searched upwards from an estimate, then downwards,
 * re-encoding at each step, until the stream is at most t + t/200 bytes or
 * the rate reaches its bounds (5.0 going up, 0.5 going down). The stream
 * carries the comments "WSQ_BITRATE <rate>" and "RATIO <n>:1".
 *
 * image:     width * height bytes.
 * out:       receives the stream; outSize bytes available, at least
 *            t + t/200 (otherwise 18 before anything is encoded).
 * outLength: receives the stream length (0 on failure).
 * Returns 0; 1 when the encoder fails; 18 for a null pointer, a width,
 * height or outSize of 0 or less, a ratio that is not a number (any other
 * ratio is clamped), an image below 65 x 65, a buffer below the target or a
 * stream larger than outSize.
 */
QORVI_IT_API int Qorvi_ImageTool_CompressWSQ(const unsigned char* image, int width, int height, float ratio,
                                             unsigned char* out, int outSize, int* outLength);

/*
 * Qorvi_ImageTool_CompressWSQ_maxSize: WSQ-compresses an image into at most
 * m = min(width * height / 2, maxSize) bytes, as close to m as the bit-rate
 * search gets.
 *
 * comment:   text of a comment segment, or NULL for a stream without
 *            comments; with a comment, "WSQ_BITRATE <rate>" comes first.
 * out:       receives the stream; maxSize bytes available (at least 1,000).
 * Returns 0; 1 when the encoder fails; 18 for a null pointer, a width or
 * height of 0 or less, an image below 65 x 65, maxSize below 1,000 or no
 * stream within the budget.
 */
QORVI_IT_API int Qorvi_ImageTool_CompressWSQ_maxSize(const unsigned char* image, int width, int height,
                                                     const char* comment, unsigned char* out, int maxSize,
                                                     int* outLength);

/*
 * Qorvi_ImageTool_CompressWSQ_bitPerPixel: WSQ-compresses an image at one
 * bit rate, 0.7 to 3.0 bits per pixel.
 *
 * comment:   as for Qorvi_ImageTool_CompressWSQ_maxSize.
 * outLength: receives the stream length (0 on failure, also when the bit
 *            rate is refused).
 * Returns 0; 1 when the encoder fails; 18 for a null pointer, a width,
 * height or outSize of 0 or less, an image below 65 x 65, a bit rate outside
 * 0.7 .. 3.0 or a stream larger than outSize.
 */
QORVI_IT_API int Qorvi_ImageTool_CompressWSQ_bitPerPixel(const unsigned char* image, int width, int height,
                                                         const char* comment, float bitRate, unsigned char* out,
                                                         int outSize, int* outLength);

/*
 * Qorvi_ImageTool_CompressJPEG2000: JPEG 2000 (JP2 file format, one grey
 * component, one quality layer) at a compression ratio, rounded up to two
 * decimals; the ratio must then be at least 1.0, and below 1,000,000.
 *
 * out:       receives the JP2 file; outSize bytes available. An encoding
 *            that does not fit fails; nothing is written past outSize.
 * Returns 0, or 18 for a null pointer, a width, height or outSize of 0 or
 * less, a refused ratio or a failed encoding (the library's own lines go to
 * standard error), memory running out inside OpenJPEG among them; 1 when
 * memory runs out outside it.
 */
QORVI_IT_API int Qorvi_ImageTool_CompressJPEG2000(const unsigned char* image, int width, int height, float ratio,
                                                  unsigned char* out, int outSize, int* outLength);

/* ---- Fingers: warnings, segmentation, cleaning, contrast ----------------- */

/*
 * The finger functions work on 8 x 8 pixel blocks: an image of width W and
 * height H has (W - 24) / 8 x (H - 24) / 8 of them (none below 32 x 32
 * pixels). Images of more than 37,600 blocks (for one, 1,600 x 1,500 pixels
 * is 36,248 blocks, 2,000 x 2,000 is 61,504) are refused with 18 and left
 * unchanged. Each function returns 18 for a null pointer or a width or height
 * of 0 or less, and 1 when memory runs out: when the library cannot get its
 * working memory (about 13 MB, taken at the first call and kept) or the
 * call's own; the image is then left as it was.
 */

/* Values written by Qorvi_ImageTool_EvaluateWarning. */
enum {
  QORVI_IT_WARNING_NONE = 0,
  QORVI_IT_WARNING_NO_FINGER = 1,
  QORVI_IT_WARNING_TOO_MANY_FINGERS = 2,
  QORVI_IT_WARNING_NOT_DARK_ENOUGH = 3,
  QORVI_IT_WARNING_TOO_DARK = 4,
  QORVI_IT_WARNING_LOW_QUALITY = 5,
  QORVI_IT_WARNING_CLEAN_PLATEN = 6, /* not produced here */
  QORVI_IT_WARNING_LEFT_MARGIN = 7,  /* too close to the left margin */
  QORVI_IT_WARNING_RIGHT_MARGIN = 8,
  QORVI_IT_WARNING_TOP_MARGIN = 9,
  QORVI_IT_WARNING_BOTTOM_MARGIN = 10,
  QORVI_IT_WARNING_ROTATION = 11, /* excessive rotation */
  QORVI_IT_WARNING_MOTION = 12    /* not produced here */
};

/*
 * Qorvi_ImageTool_EvaluateWarning: what is wrong with a single-finger image,
 * as one warning (above). The image is not changed.
 *
 * quality: 0-100, or negative to have the call measure the quality of the
 *          finger itself (block analysis of the cut-out finger); above 100
 *          is refused.
 * ppi:     resolution of the image, 250 to 1000 (500 for most scanners);
 *          other values are refused.
 * warning: receives 1 without a finger, 2 with more than one; else, in this
 *          order: 7-10 for a finger against one border with room at the
 *          opposite one; 3, 4 or 5 for a quality below 20 (mean grey of the
 *          finger above 200, below 100, between); 11 for a finger tilted by
 *          more than 45 degrees, or by more than 30 with a quality of 35 or
 *          less; else 0.
 * Returns 0, 18 or 1 (see above); the warning is written only with 0.
 */
QORVI_IT_API int Qorvi_ImageTool_EvaluateWarning(int quality, unsigned char* image, int width, int height, int ppi,
                                                 int* warning);

/*
 * Qorvi_ImageTool_Segmentation: cleans the image (Qorvi_ImageTool_Clean),
 * finds its finger at 500 ppi and cuts it out: the cut-out, tightly packed,
 * replaces the start of the image buffer, and its size goes to outWidth and
 * outHeight. When the cut-out would be 1,000 pixels or less, or not smaller
 * than the image, the reported size is the image's own and the cleaned image
 * stays as it is. The fingers are counted on the image as it comes, before
 * the cleaning: it holds more than one when Qorvi_ImageTool_EvaluateWarning
 * would answer 2 for it, and when several prints lie side by side, apart or
 * touching.
 *
 * Returns 0; 12 without a finger and 5 with more than one (the image is
 * cleaned then too, and the sizes are not written); 18 or 1 (see above).
 */
QORVI_IT_API int Qorvi_ImageTool_Segmentation(unsigned char* image, int width, int height, int* outWidth,
                                              int* outHeight);

/*
 * Qorvi_ImageTool_Clean: whitens the background around a single finger in
 * place: everything outside three circles fitted around the finger's
 * outline becomes a light grey, light pixels outside the outline are drawn
 * toward it, and the result may be stretched by a gamma curve. An image
 * without a traceable finger (four block rows or more) is left unchanged.
 * Returns 0, 18 or 1 (see above).
 */
QORVI_IT_API int Qorvi_ImageTool_Clean(unsigned char* image, int width, int height);

/*
 * Qorvi_ImageTool_EnhanceContrast: cleans the image, then stretches the grey
 * levels of the finger's middle rows (the whole image when none are found)
 * between their histogram limits with a gamma curve, in place.
 * Returns 0, 18 or 1 (see above).
 */
QORVI_IT_API int Qorvi_ImageTool_EnhanceContrast(unsigned char* image, int width, int height);

/* ---- Quality (NFIQ) and presentation attack ------------------------------ */

/*
 * NFIQ 2 and the presentation-attack score come from an optional outside
 * module, loaded once from the NFIQ folder: the libraries
 * libopencv_world*.so (any number, in name order), libNfiq2Api.so and the
 * module libZELK_NFIQ2.so, each found by appending its name to the folder
 * text. A relative folder text, like the default "./", is taken below the
 * folder of the image tools library, never below the working folder. Only
 * regular files that others may not write, in folders others may not write,
 * are loaded; anything else makes the module unavailable. Loaded libraries
 * stay loaded. The module gets the caller's image unchanged.
 *
 * The first of the calls below (except the folder getter) makes the one
 * load attempt; afterwards the module is available or unavailable until
 * Qorvi_ImageTool_NFIQ_SetFolder loads again from a new folder.
 */

/*
 * Qorvi_ImageTool_EvaluateNISTQuality: the NFIQ 1 class (1 best to 5 worst)
 * of an image of one finger taken at ppi (250 to 1000), as NIST's NFIQ 1
 * rates the image: the fingers are found as for segmentation (no cleaning),
 * and an image of one finger is rated whole. An image whose finger the
 * finder misses (a light print, also on a large canvas) is rated whole too,
 * and counts as without a finger only when NFIQ 1 finds no foreground
 * either.
 * Returns 0 with the class; 12 without a finger and 5 with more than one
 * (class 0); 1 when memory runs out (class 0); 18 for a null pointer, an
 * image the finger functions refuse (above), an image wider or higher than
 * 4,096 pixels (more than NFIQ 1 takes) or a ppi outside 250 .. 1000 (the
 * class not written).
 */
QORVI_IT_API int Qorvi_ImageTool_EvaluateNISTQuality(unsigned char* image, int width, int height, int ppi,
                                                     int* nfiqClass);

/*
 * Qorvi_ImageTool_NFIQ_Evaluate: the NFIQ 2 score (0-100) of a 500 ppi
 * image from the module; without the module, the NFIQ 1 class mapped onto
 * the same scale: class 1 gives 50, 2 gives 30, 3 gives 20, 4 gives 10,
 * 5 gives 0, and no single finger gives 0.
 * Returns 0; 13 when the module fails (the score is what the module wrote);
 * 18 for a null pointer, a zero size or a width or height above 2^31 - 1,
 * and without the module for an image Qorvi_ImageTool_EvaluateNISTQuality
 * refuses; 1 when memory runs out. The score is written only with 0 (and
 * by the module with 13).
 */
QORVI_IT_API int Qorvi_ImageTool_NFIQ_Evaluate(unsigned char* image, unsigned width, unsigned height, int* score);

/*
 * Qorvi_ImageTool_NFIQ_SetFolder: sets the NFIQ folder text and loads the
 * module from it anew. The text ends with '/' (file names are appended to
 * it directly) and has 1 to 254 characters, each from '+' to 'z' (no
 * spaces).
 * Returns 0 when the module is available, 21 when it is not; 18 for a null
 * or refused text, the empty text among them (the state then stays as it
 * was); 1 when memory runs out while loading (the next call that needs the
 * module loads it again).
 */
QORVI_IT_API int Qorvi_ImageTool_NFIQ_SetFolder(const char* folder);

/*
 * Qorvi_ImageTool_NFIQ_GetFolder: copies the NFIQ folder text as it was set
 * ("./" while none has been set) with its terminator into buffer, which
 * holds size bytes.
 * Returns 0; 18 for a null buffer, a size below 3 or below the text's
 * length plus one (nothing is written then).
 */
QORVI_IT_API int Qorvi_ImageTool_NFIQ_GetFolder(char* buffer, int size);

/*
 * Qorvi_ImageTool_NFIQ_GetVersion: the module's version (above 1; 1 when
 * the module is unavailable) and, when secondVersion is not null, its second
 * version number (0 without the module).
 * Returns 0, also without the module; 18 for a null version; 1 when memory
 * runs out while loading (nothing written; the next call loads again).
 */
QORVI_IT_API int Qorvi_ImageTool_NFIQ_GetVersion(int* version, int* secondVersion);

/*
 * Qorvi_ImageTool_EvaluatePAD: the module's presentation-attack score of
 * the image, taken at resolution ppi.
 * Returns 0; 21 without the module; 13 when the module fails; 18 for a
 * null pointer, a zero size or a width or height above 2^31 - 1; 1 when
 * memory runs out.
 */
QORVI_IT_API int Qorvi_ImageTool_EvaluatePAD(const unsigned char* image, unsigned width, unsigned height,
                                             unsigned resolution, int* score);

/* ---- ANSI/NIST-ITL 1-2011 records ---------------------------------------- */

/*
 * Single records of an ANSI/NIST-ITL 1-2011 transaction, built in caller
 * memory; the caller concatenates them (the Type-1 record first) into a
 * transaction file. Tagged records end with FS and start with their length
 * field, which counts the whole record.
 *
 * Every function returns 0, or 1 with nothing written and the length left
 * as it was when: a pointer is null, a size is 0 or negative, the record does
 * not fit outSize, a text holds one of the separators 0x1C-0x1F, the tagged
 * text of a record (every field but the length, without the image bytes)
 * would pass 1,024 bytes, a date is no day of the calendar (years 1-9999),
 * an IDC is outside 0-99, a value is one the standard does not allow in
 * its field (below), or memory runs out.
 *
 * Finger positions (fgp): 0 right thumb ... 9 left little finger, written as
 * the standard's codes 1-10; any other value is written as 0 (unknown).
 */

/*
 * Qorvi_ANSIRecord1_Reset: starts the Type-1 record of a transaction: the
 * type of transaction (tot, 1.004: 1 to 16 letters), the date (1.005), the
 * destination and originating agencies (dai 1.007, ori 1.008) and the
 * control number (tcn, 1.009), these three of at least one printable ASCII
 * character (0x20-0x7E). Empties the content list. The record then serves
 * any number of exports until the next reset. When refused, no Type-1 record
 * is started.
 */
QORVI_IT_API int Qorvi_ANSIRecord1_Reset(const char* dai, const char* ori, const char* tcn, const char* tot, int year,
                                         int month, int day);

/*
 * Qorvi_ANSIRecord1_AddRecord: appends one record (its type and IDC) to the
 * content list of the Type-1 record (1.003). Refused (1) for a record type a
 * 2011 transaction cannot hold (it holds 2, 4, 7-22, 98 and 99), an IDC
 * outside 0-99, past 99 records, or when the field would pass 800 bytes.
 */
QORVI_IT_API int Qorvi_ANSIRecord1_AddRecord(int recordType, int idc);

/*
 * Qorvi_ANSIRecord1_Export2011: writes the Type-1 record: 1.001 length,
 * 1.002 version "0502", 1.003 content list, the fields of the reset, and
 * 1.011 and 1.012 resolutions ("19.69" when a Type-4 record is listed, else
 * "00.00"). The record stays as it is. 1 before a successful reset, and
 * while the content list is empty (a transaction holds at least one record
 * besides the Type-1 record).
 *
 * out:       receives the record; outSize bytes available.
 * outLength: receives its length.
 */
QORVI_IT_API int Qorvi_ANSIRecord1_Export2011(char* out, int outSize, int* outLength);

/*
 * Qorvi_ANSIRecord14_Export2011: writes a Type-14 variable-resolution
 * fingerprint image record at 500 ppi, 8 bits per pixel, holding the image
 * bytes as given (imageLength > 0).
 *
 * idc:       information designation character (14.002), 0-99.
 * nqm:       the quality score (14.022): 1-5, 254 (none computed) or 255
 *            (none could be computed); 0 or below writes 254; any other
 *            value is refused.
 * amp:       0 no amputation field; 1 amputated ("SR"), 2 unable to print
 *            ("XX"), any other value bandaged ("UP") (14.018).
 * src:       source agency (14.004), at least one character.
 * dui:       device unique identifier (14.903): empty (no field), or 13 to
 *            16 printable ASCII characters, the first 'M' (a MAC address)
 *            or 'P' (a processor id).
 * com:       comment (14.020): empty (no field), or up to 126 characters.
 * year, month, day: capture date (14.005).
 * hll, vll:  image width and height in pixels (14.006, 14.007), 0 or above.
 *            For a WSQ or JPEG 2000 image the record takes them from the
 *            image itself, as Qorvi_ANSIRecord4_Export2011 does, whatever
 *            is passed here; uncompressed data must hold exactly hll * vll
 *            bytes. Either way the image must be 10 to 99,999 pixels wide
 *            and high.
 * cga:       compression (14.011): 0 NONE, 1 WSQ20, 4 JP2, 5 JP2L; the
 *            image must be of that kind, its header whole. 2 JPEGB, 3 JPEGL
 *            and 6 PNG are refused (their sizes are not read), as is any
 *            other code.
 * out, outSize, outLength: as for Qorvi_ANSIRecord1_Export2011.
 */
QORVI_IT_API int Qorvi_ANSIRecord14_Export2011(char* out, int outSize, int* outLength, int idc, unsigned fgp, int nqm,
                                               int amp, const char* src, const char* dui, const char* com, int year,
                                               int month, int day, int hll, int vll, int cga, const void* image,
                                               int imageLength);

/*
 * Qorvi_ANSIRecord4_Export2011: writes a binary Type-4 fingerprint image
 * record: the 18-byte header, then the image bytes; it takes exactly
 * 18 + imageLength bytes (outSize must be at least that), and nothing else
 * reports its length.
 *
 * The image width and height (HLL, VLL) come from the image itself, by gca:
 * 1 a WSQ stream (its frame header), 4 or 5 a JPEG 2000 file or codestream
 * (its image header); 0 uncompressed data, accepted only as a 500 x 500
 * image of 250,000 bytes. Any other code, or a header that is cut or
 * malformed, is refused (1).
 *
 * reserved:  not used; pass NULL.
 * idc:       0-99.
 */
QORVI_IT_API int Qorvi_ANSIRecord4_Export2011(unsigned char* out, int outSize, int* reserved, int idc, unsigned fgp,
                                              int gca, const void* image, int imageLength);

#endif /* QORVI_IMAGE_TOOLS_H */
