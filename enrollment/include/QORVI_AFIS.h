/*
 * QORVI_AFIS.h: the enrolment library (libQORVI_AFIS.so).
 *
 * The library runs in an application that has already initialised the
 * recognition SDK (Qorvi_Init); it never initialises or ends the SDK. It
 * keeps one image store for the process: ten plain fingers, ten rolled
 * fingers, both thumbs, the left and right four fingers and both palms,
 * each with its state, quality and NFIQ score. The store keeps its images
 * between dialogs until Qorvi_AFIS_ResetImageBuffers.
 *
 * AfisPosition, the position numbering of the exports:
 *   0 right thumb, 1 right index, 2 right middle, 3 right ring, 4 right
 *   little, 5 left thumb, 6 left index, 7 left middle, 8 left ring, 9 left
 *   little (plain impressions); 10-19 the same ten fingers rolled; 20 right
 *   four fingers, 21 left four fingers, 22 both thumbs, 23 right palm, 24
 *   left palm.
 *
 * Slot sizes: a finger holds up to 810,000 pixels (900 x 900), the slaps
 * and both thumbs up to 2,400,000 (1600 x 1500), a palm up to 7,562,500
 * (2750 x 2750).
 *
 * Statuses are those of qorvi.h: 0 success; 1 memory ran out; 12 the slot
 * is empty; 13 the NFIQ rating failed; 18 an argument is null or out of
 * range, or an image does not fit its slot. An image call that fails
 * leaves the store unchanged.
 */
#ifndef QORVI_AFIS_H
#define QORVI_AFIS_H

#include "qorvi.h"

/* EnrollmentFlags: bits 0-9 the fingers (bit 0 left little ... bit 4 left
 * thumb, bit 5 right thumb ... bit 9 right little), the palms, the slaps
 * (both thumbs and the two four-finger slaps), and rolled capture where the
 * scanner rolls. */
#define QORVI_AFIS_FLAG_PALMS 0x400
#define QORVI_AFIS_FLAG_SLAPS 0x4000
#define QORVI_AFIS_FLAG_ROLLED 0x8000
#define QORVI_AFIS_FLAGS_ALL 0xC7FF

/* AfisDeviceType: 0 no scanner (the dialog shows and edits the images the
 * caller set), 1 a scanner of the recognition SDK, 2 the SDK's slap scanner
 * or else the camera scanner, 3 another maker's scanner SDK (not available:
 * never opens). */
enum { QORVI_AFIS_NO_SCANNER = 0, QORVI_AFIS_SDK_SCANNER = 1, QORVI_AFIS_SLAP_SCANNER = 2, QORVI_AFIS_OTHER_SDK = 3 };

/*
 * The enrolment dialog, modal: the device type, editFlag, the parent window
 * (an opaque handle), its place (x or y below 0 centres it) and the
 * EnrollmentFlags. 0 after "Close", 16 after "Cancel" (the store is then
 * emptied), or the status of the last capture. When the requested scanner
 * cannot be opened the dialog says so and runs without one. 18, with the
 * store as it was, when no display can be opened (or the library was built
 * without its toolkit) and when another dialog runs in the process.
 */
QORVI_API int Qorvi_AFIS_EnrollmentDlg(int deviceType, int editFlag, void* parent, int x, int y, int flags);

/*
 * The slot's state (0 empty, 1 set by the caller, 2 captured) and quality
 * (0-100). When buffer is not null and the slot is not empty, its image is
 * copied into buffer (Qorvi_Mem_CopyImageArrayToBuffer, whose status is
 * returned); otherwise 0. 18 for a null state or quality or a position
 * outside 0-24.
 */
QORVI_API int Qorvi_AFIS_GetFingerprintImage(int position, int* state, int* quality, QorviBuffer* buffer);

/* The slot's NFIQ score (0-100) into *nfiq; 12 when the slot is empty (the
 * score is still written), else 0. 18 for a null nfiq or a position outside
 * 0-24. */
QORVI_API int Qorvi_AFIS_GetFingerprintQualityNIST(int position, int* nfiq);

/* Empties every slot. 0. */
QORVI_API int Qorvi_AFIS_ResetImageBuffers(void);

/*
 * Stores the buffer's image (Qorvi_Mem_GetImage) in the position's slot
 * with state 1, its quality (measured when quality is 0 or below) and its
 * NFIQ score. 0; 18 for a null buffer, one without an image or with fewer
 * bytes than width x height, an image larger than the slot, a quality above
 * 100, or a position outside 0-24; 1 when memory runs out, also inside the
 * image tools' rating; 13 when the rating fails otherwise (the NFIQ 2
 * module's computation). The slot is then as it was.
 */
QORVI_API int Qorvi_AFIS_SetFingerprintImage(int position, const QorviBuffer* buffer, int quality);

/*
 * Re-evaluates the pixels already in the slot as a width x height image:
 * quality below 0 is measured (0 stays 0), the NFIQ score is computed
 * again, and the slot gets the size, quality, score and state 1. 0; 18 for
 * a size that is not positive or does not fit the slot, a quality above 100,
 * or a position outside 0-24; 1 and 13 as Qorvi_AFIS_SetFingerprintImage,
 * with the slot as it was.
 */
QORVI_API int Qorvi_AFIS_UpdateFingerprintImage(int position, int width, int height, int quality);

/*
 * The subject's descriptive data and the ANSI/NIST-ITL 1-2007 transaction.
 * One subject record per process; the setters may be called in any order
 * and keep their values across exports and dialogs. A setter either takes
 * all its values (0) or refuses them and changes nothing (18): a null text,
 * a text holding one of the record separators (bytes 0x1C-0x1F), or a text
 * longer than its field (names, address and birth texts 1-3: 299
 * characters; birth text 4, hair and occupation: 31; each "b/a" and "d/c"
 * pair of the family: 207). An empty text is taken, but the export leaves
 * its field out (the standard writes no empty field). Thread safety: calls
 * take turns on the record.
 */

/* Clears every set-flag and removes every generic field; the texts stay
 * until the next setter overwrites them. */
QORVI_API void Qorvi_Subject_ResetRecord(void);

/* Field 2.030, written as "<part2>/<part1>". */
QORVI_API int Qorvi_Subject_SetName(const char* part1, const char* part2);

/* Field 2.032. */
QORVI_API int Qorvi_Subject_SetAddress(const char* address);

/* Fields 2.035 (the date, YYYYMMDD: a day of the calendar in years 1-9999, else
 * 18), 2.037 ("__/<text1>/<text2>"), 2.038 ("__/<text3>") and 2.039
 * (text4). */
QORVI_API int Qorvi_Subject_SetBirth(int day, int month, int year, const char* text1, const char* text2,
                                     const char* text3, const char* text4);

/* Fields 2.075 ("<b>/<a>") and 2.076 ("<d>/<c>"). */
QORVI_API int Qorvi_Subject_SetFamily(const char* a, const char* b, const char* c, const char* d);

/* Field 2.041, "M<height>". */
QORVI_API int Qorvi_Subject_SetHeight(unsigned height);

/* Field 2.043. */
QORVI_API int Qorvi_Subject_SetHair(const char* hair);

/* Field 2.049. */
QORVI_API int Qorvi_Subject_SetOccupation(const char* occupation);

/* Field 2.<field> for field 4-99 (0-3 are the record's own: 18, as any
 * number outside 0-99); a null or empty text removes it. The export writes
 * the generic fields after the setters' fields (after 2.076), in number
 * order, and fails (18) when one takes the number of a field a setter has
 * set to a text that is not empty. */
QORVI_API int Qorvi_Subject_SetGenericField(int field, const char* text);

/*
 * Writes the transaction to path: a Type-1 record (dai and ori in fields
 * 1.007 and 1.008), the Type-2 record of the subject, and one binary Type-4
 * record per stored image in position order; when a slap is stored the
 * plain fingers (0-9) are left out. wsqRate from 0.1 to 5 bits per pixel
 * compresses the images with WSQ, any other value writes them raw. The file
 * is replaced whole or not at all. 0, or 18 when anything fails (a null
 * path; a dai or ori that is not at least one printable ASCII character,
 * 0x20-0x7E; an image the record or the WSQ coder cannot take; a file that
 * cannot be written).
 */
QORVI_API int Qorvi_Subject_ExportITL2007(const char* path, const char* dai, const char* ori, float wsqRate);

#endif /* QORVI_AFIS_H */
