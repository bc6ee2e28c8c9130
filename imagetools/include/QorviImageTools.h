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
  QORVI_IT_FAILED = 1,              /* the encoder failed, or produced no stream */
  QORVI_IT_INVALID_PARAMETER = 18   /* null or out-of-range argument, or an output buffer too small */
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
 * Returns 0; 1 when the encoder fails; 18 for null or non-positive
 * arguments, an image below 65 x 65, a buffer below the target or a stream
 * larger than outSize.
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
 * Returns 0; 1 when the encoder fails; 18 for null or non-positive
 * arguments, an image below 65 x 65, maxSize below 1,000 or no stream within
 * the budget.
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
 * Returns 0; 1 when the encoder fails; 18 for null or non-positive
 * arguments, an image below 65 x 65, a bit rate outside 0.7 .. 3.0 or a
 * stream larger than outSize.
 */
QORVI_IT_API int Qorvi_ImageTool_CompressWSQ_bitPerPixel(const unsigned char* image, int width, int height,
                                                         const char* comment, float bitRate, unsigned char* out,
                                                         int outSize, int* outLength);

/*
 * Qorvi_ImageTool_CompressJPEG2000: JPEG 2000 (JP2 file format, one grey
 * component, one quality layer) at a compression ratio, rounded up to two
 * decimals; the ratio must then be at least 1.0.
 *
 * out:       receives the JP2 file; outSize bytes available. An encoding
 *            that does not fit fails; nothing is written past outSize.
 * Returns 0, or 18 for null or non-positive arguments, a refused ratio or
 * a failed encoding (the library's own lines go to standard error).
 */
QORVI_IT_API int Qorvi_ImageTool_CompressJPEG2000(const unsigned char* image, int width, int height, float ratio,
                                                  unsigned char* out, int outSize, int* outLength);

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
 * would pass 1,024 bytes, a date does not fit "YYYYMMDD" (year 0-9999, month
 * and day 0-99) or a code is outside its range (below).
 *
 * Finger positions (fgp): 0 right thumb ... 9 left little finger, written as
 * the standard's codes 1-10; any other value is written as 0 (unknown).
 */

/*
 * Qorvi_ANSIRecord1_Reset: starts the Type-1 record of a transaction: the
 * type of transaction (tot, 1.004), the date (1.005), the destination and
 * originating agencies (dai 1.007, ori 1.008) and the control number (tcn,
 * 1.009). Empties the content list. The record then serves any number of
 * exports until the next reset. When refused, no Type-1 record is started.
 */
QORVI_IT_API int Qorvi_ANSIRecord1_Reset(const char* dai, const char* ori, const char* tcn, const char* tot, int year,
                                         int month, int day);

/*
 * Qorvi_ANSIRecord1_AddRecord: appends one record (its type and IDC) to the
 * content list of the Type-1 record (1.003). Refused (1) for a record type
 * outside 2-99 or a negative IDC, past 99 records, or when the field would
 * pass 800 bytes.
 */
QORVI_IT_API int Qorvi_ANSIRecord1_AddRecord(int recordType, int idc);

/*
 * Qorvi_ANSIRecord1_Export2011: writes the Type-1 record: 1.001 length,
 * 1.002 version "0502", 1.003 content list, the fields of the reset, and
 * 1.011 and 1.012 resolutions ("19.69" when a Type-4 record is listed, else
 * "00.00"). The record stays as it is. 1 before a successful reset.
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
 * idc:       information designation character (14.002).
 * nqm:       the quality score (14.022), or 0 or below when there is none (254).
 * amp:       0 no amputation field; 1 amputated ("SR"), 2 unable to print
 *            ("XX"), any other value bandaged ("UP") (14.018).
 * src, dui, com: source agency (14.004), device unique identifier (14.903),
 *            comment (14.020).
 * year, month, day: capture date (14.005).
 * hll, vll:  image width and height in pixels (14.006, 14.007).
 * cga:       compression (14.011): 0 NONE, 1 WSQ20, 2 JPEGB, 3 JPEGL, 4 JP2,
 *            5 JP2L, 6 PNG; any other code is refused.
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
 * idc:       0-255.
 */
QORVI_IT_API int Qorvi_ANSIRecord4_Export2011(unsigned char* out, int outSize, int* reserved, int idc, unsigned fgp,
                                              int gca, const void* image, int imageLength);

#endif /* QORVI_IMAGE_TOOLS_H */
