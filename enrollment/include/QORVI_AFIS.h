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
 * Statuses are those of qorvi.h: 0 success; 12 the slot is empty; 18 an
 * argument is null or out of range, or an image does not fit its slot (the
 * store is then unchanged).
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
 * EnrollmentFlags. 0 after "Close", 16 after "Cancel", or the status of the
 * last capture. The dialog is not part of this build: the call returns 18
 * and leaves the store as it is.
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
 * bytes than width x height, an image larger than the slot, or a position
 * outside 0-24.
 */
QORVI_API int Qorvi_AFIS_SetFingerprintImage(int position, const QorviBuffer* buffer, int quality);

/*
 * Re-evaluates the pixels already in the slot as a width x height image:
 * quality below 0 is measured (0 stays 0), the NFIQ score is computed
 * again, and the slot gets the size, quality, score and state 1. 0; 18 for
 * a size that is not positive or does not fit the slot, or a position
 * outside 0-24.
 */
QORVI_API int Qorvi_AFIS_UpdateFingerprintImage(int position, int width, int height, int quality);

#endif /* QORVI_AFIS_H */
