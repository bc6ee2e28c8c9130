// The legacy driver behind the current path. When no current scanner answers
// an open, an enumeration or a device-record query, the driver turns to the
// legacy driver: it binds it (loads it and resolves its functions), hands it
// the caller's scanner selection and from then on forwards the interface to
// it while it drives the channel (legacy mode).
//
// No legacy driver can be bound by this build yet: binding fails as on a
// system where none is installed, so every fallback ends as it does there
// (open VANTY_ERR_NO_SCANNER, enumeration count 0, device records
// VANTY_ERR_NO_SCANNER or -1).
#pragma once

#include "tg/usb/scanner_count.hpp"
#include "vanty.h"

namespace tg::usb {

// Selection and binding state of the legacy driver.
struct LegacyBinding {
  bool mode = false;     // the legacy driver drives the open channel
  bool bound = false;    // loaded, resolved and its session started
  int selectedId = -1;   // VANTY_SetBlob / VANTY_SetBlobEx; -1 none
  int driverNumber = 0;  // 0 none
  int deviceCount = 0;   // legacy scanners last counted or enumerated; 0 not counted
};

// Legacy scanners as the USB tree count sees them: product id 0x0600 and
// the non-zero product ids below it.
int Legacy_CountedScanners(const UsbScannerCounts& counts);

// LoadLegacyDriver: 0 when bound; -1 when no legacy driver can be loaded.
int LoadLegacyDriver(LegacyBinding& legacy);

// The open of VANTY_OpenChannel when no current scanner opens: 0 in legacy
// mode, else VANTY_ERR_NO_SCANNER.
int Legacy_Open(LegacyBinding& legacy);

// The enumeration when no current scanner opened: 0 with the legacy
// driver's count, or 0 with count 0 when it cannot be asked.
int Legacy_Enumerate(LegacyBinding& legacy, const UsbScannerCounts& counts, int* count);

// VANTY_GetFirstDevice and VANTY_GetNextDevice when no current scanner is
// attached: VANTY_ERR_NO_SCANNER without legacy scanners, -1 when the legacy driver is missing.
int Legacy_FirstDevice(LegacyBinding& legacy, const UsbScannerCounts& counts, VantyDeviceRecord* record);
int Legacy_NextDevice(LegacyBinding& legacy, VantyDeviceRecord* record);

// VANTY_End's part: legacy mode and the binding end.
void Legacy_End(LegacyBinding& legacy);

}  // namespace tg::usb
