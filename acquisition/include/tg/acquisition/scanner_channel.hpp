// Binding the scanner driver and the lazy scanner channel: loaded and
// resolved once, a driver session started at every binding, the channel
// opened by the operation that needs it and closed before the operation
// returns, and reopened when a driver error was seen while it was open.
#pragma once

#include "qorviscan.h"
#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

// Status of a guarded driver call whose entry is missing.
inline constexpr int kMissingEntryStatus = QORVISCAN_CHANNEL_FAILED;

// Calls a driver entry, or gives kMissingEntryStatus when the entry is not
// bound.
template <typename Fn, typename... Args>
int Driver_Call(Fn fn, Args... args) {
  return fn ? fn(args...) : kMissingEntryStatus;
}

// VANTY_EnableParallelism, or 0 when it is not bound; its result is not used.
void Driver_EnableParallelism(LibraryState& lib, bool on);

// Writes a sensor parameter (VANTY_SensorConfiguration, write).
int Driver_WriteSensor(LibraryState& lib, uint8_t id, uint16_t value, uint16_t* result);

bool IsSlapScanner(const LibraryState& lib);

// Loads and resolves the driver the first time (QORVISCAN_DRIVER_UNAVAILABLE,
// QORVISCAN_DRIVER_INCOMPLETE or QORVISCAN_CHANNEL_FAILED on failure), then
// starts a driver session (VANTY_Init); a session that does not start gives
// QORVISCAN_CHANNEL_FAILED, and the library is not bound.
int LoadScannerDriver(LibraryState& lib);

// Makes the library bound: the slap scanner's libraries
// (QORVISCAN_CHANNEL_FAILED on failure, the channel then counts as open) or
// the driver. Nothing when already bound.
int BindScanner(LibraryState& lib);

// Closes the channel, then binds.
int RebindScanner(LibraryState& lib);

// Binds when needed and opens the channel unless it is open without a
// recorded driver error. QORVISCAN_CHANNEL_FAILED when the driver session or
// the open fails.
int OpenScannerChannel(LibraryState& lib);

// Closes an open channel: the driver's close status,
// QORVISCAN_DRIVER_UNAVAILABLE when the driver has no VANTY_CloseChannel;
// QORVISCAN_OK when nothing was open.
int CloseScannerChannel(LibraryState& lib);

// Closes the channel and ends the driver session; the driver stays loaded.
int UnbindScanner(LibraryState& lib);

// Keeps a failing driver status, only while the channel is open.
void RecordDriverError(LibraryState& lib, int status);

// Around driver work done from inside the grab dialog: its frame timer
// stops (and parallel capture with it) and starts again.
void StopGrabTimer(LibraryState& lib);
void StartGrabTimer(LibraryState& lib);

}  // namespace tg::acquisition
