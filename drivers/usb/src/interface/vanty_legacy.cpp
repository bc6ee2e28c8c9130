// The legacy fallbacks of the current path, as far as they run before the
// legacy driver is needed.
#include "tg/usb/vanty_legacy.hpp"

#include "tg/usb/logger.hpp"

namespace tg::usb {
namespace {

constexpr int kLegacyMissing = -1;
constexpr int kNoScanner = 118;

}  // namespace

int Legacy_CountedScanners(const UsbScannerCounts& counts) { return counts.previousScanners + counts.olderScanners; }

int LoadLegacyDriver(LegacyBinding& legacy) {
  if (legacy.bound) return 0;
  ZELK_LOG(kWarning, "No legacy scanner driver installed");
  return kLegacyMissing;
}

int Legacy_Open(LegacyBinding& legacy) {
  legacy.mode = false;
  if (LoadLegacyDriver(legacy) != 0) return kNoScanner;
  // Selection and the legacy open follow once a legacy driver can be bound.
  return kNoScanner;
}

int Legacy_Enumerate(LegacyBinding& legacy, const UsbScannerCounts& counts, int* count) {
  *count = 0;
  if (Legacy_CountedScanners(counts) == 0) return 0;
  legacy.deviceCount = 0;
  // A legacy driver that cannot be bound counts no scanner.
  if (LoadLegacyDriver(legacy) != 0) return 0;
  return 0;
}

int Legacy_FirstDevice(LegacyBinding& legacy, const UsbScannerCounts& counts, VantyDeviceRecord*) {
  if (legacy.deviceCount == 0) {
    if (Legacy_CountedScanners(counts) == 0) return kNoScanner;
    legacy.deviceCount = Legacy_CountedScanners(counts);
  }
  if (legacy.deviceCount <= 0) return kNoScanner;
  return LoadLegacyDriver(legacy) != 0 ? kLegacyMissing : kNoScanner;
}

int Legacy_NextDevice(LegacyBinding& legacy, VantyDeviceRecord*) {
  legacy.selectedId = -1;
  return LoadLegacyDriver(legacy) != 0 ? kLegacyMissing : kNoScanner;
}

void Legacy_End(LegacyBinding& legacy) {
  legacy.mode = false;
  legacy.bound = false;
}

}  // namespace tg::usb
