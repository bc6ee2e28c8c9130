// The device operations of the exports besides grabs, LEDs and the scanner
// list: the output resolution, the last image again, random bytes, the
// finger presence, resume and standby, and the clean-on-start request.
#pragma once

#include <cstdint>

#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

// The output resolution of the next acquisitions through VANTY_SetOutputDPI;
// leaves the channel open. QORVISCAN_OK; the channel's status;
// QORVISCAN_FUNCTION_MISSING without the driver entry;
// QORVISCAN_INVALID_ARGUMENT when the driver refuses (recorded);
// QORVISCAN_NOT_SUPPORTED for the slap scanner. Every failure leaves 500 dpi.
int SetAcquisitionDpi(LibraryState& lib, int dpi);

// The last frame again at dpi into buffer (QORVISCAN_MAX_IMAGE_BYTES):
// QORVISCAN_OK; QORVISCAN_LAST_IMAGE_UNAVAILABLE when the driver has none
// (kDriverNoLastImage), QORVISCAN_NOT_SUPPORTED when it cannot give it at dpi
// (kDriverLastImageUnsupported) or for the slap scanner,
// QORVISCAN_INVALID_ARGUMENT for other driver failures and null pointers,
// QORVISCAN_FUNCTION_MISSING without the driver entry; the channel's status.
// The channel is closed again.
int GetLastImageNormal(LibraryState& lib, uint8_t* buffer, int* width, int* height, int dpi);

// length scanner random bytes, drawn in whole challenges (the driver gives
// random bytes only 16 at a time). QORVISCAN_OK; QORVISCAN_INVALID_ARGUMENT
// for a null buffer, a length not positive or a driver failure (recorded);
// QORVISCAN_NOT_SUPPORTED for the slap scanner; the channel's status. The
// channel is closed again.
int GetRandom(LibraryState& lib, uint8_t* buffer, int length);

// The presence 0-100 of a new frame on the open channel, the status LEDs
// red. QORVISCAN_CHANNEL_FAILED when the channel is not open or saw a driver
// error, QORVISCAN_CAPTURE_FAILED when the capture fails,
// QORVISCAN_START_FAILED when the presence cannot be read,
// QORVISCAN_INVALID_ARGUMENT for null, QORVISCAN_NOT_SUPPORTED for the slap
// scanner.
int GetPresence(LibraryState& lib, uint8_t* presence);

// Opens the channel and leaves it open.
int ResumeScanner(LibraryState& lib);

// Light and switches off, LEDs off, the channel closed. QORVISCAN_OK.
int StandbyScanner(LibraryState& lib);

// Arms the background rule of the next acquisition start. QORVISCAN_OK, or
// QORVISCAN_NOT_SUPPORTED for the slap scanner.
int CleanImageOnStart(LibraryState& lib, int clean, int cleanButton);

}  // namespace tg::acquisition
