// The legacy driver behind the current path. When no current scanner answers
// an open, an enumeration or a device-record query, the driver turns to the
// legacy driver: it binds it (loads it and resolves its functions), hands it
// the caller's scanner selection and from then on forwards the interface to
// it while it drives the channel (legacy mode).
#pragma once

#include "tg/usb/legacy_binding.hpp"
#include "tg/usb/scanner_count.hpp"
#include "vanty.h"

namespace tg::usb {

struct VantyState;

// Legacy scanners as the USB tree count sees them: product id 0x0600 and
// the non-zero product ids below it.
int Legacy_CountedScanners(const UsbScannerCounts& counts);

// LoadLegacyDriver: 0 when bound (the legacy VANTY_GetOutputDPI's status
// after a new binding); -1 when no legacy driver can be bound; the legacy
// VANTY_Init's failure.
int LoadLegacyDriver(LegacyBinding& legacy);

// The open of VANTY_OpenChannel when no current scanner opens: 0 in legacy
// mode, else VANTY_ERR_NO_SCANNER.
int Legacy_Open(VantyState& s);

// The enumeration when no current scanner opened: the legacy driver's
// status and count, or 0 with count 0 when it cannot be asked.
int Legacy_Enumerate(VantyState& s, const UsbScannerCounts& counts, int* count);

// VANTY_GetFirstDevice and VANTY_GetNextDevice when no current scanner is
// attached: VANTY_ERR_NO_SCANNER without legacy scanners, -1 when the legacy
// driver is missing, else the legacy driver's record.
int Legacy_FirstDevice(VantyState& s, const UsbScannerCounts& counts, VantyDeviceRecord* record);
int Legacy_NextDevice(VantyState& s, VantyDeviceRecord* record);

// Leaves legacy mode, closing the legacy channel: its status.
int Legacy_CloseChannel(LegacyBinding& legacy);

// VANTY_End's part: legacy mode and the binding end. A legacy channel that
// fails to close gives its status and leaves the legacy driver bound.
int Legacy_End(LegacyBinding& legacy);

}  // namespace tg::usb
