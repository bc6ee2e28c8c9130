// The count of the maker's scanners on the USB tree by product-id class,
// made from the USB library's device list without opening any device. The
// driver interface decides from it whether to try the current protocol and
// whether the legacy driver is needed.
#pragma once

#include "tg/usb/usb_backend.hpp"
#include "zelkusb.h"

namespace tg::usb {

inline constexpr uint16_t kPreviousScannerProductId = 0x0600;

// Root hubs of the USB library's list carry the kernel's own vendor id and
// one of these product ids (USB 1.1, 2.0 and 3.0 root hubs).
inline constexpr uint16_t kRootHubVendorId = 0x1D6B;
inline constexpr uint16_t kRootHubFirstProduct = 0x0001;
inline constexpr uint16_t kRootHubLastProduct = 0x0003;

struct UsbScannerCounts {
  int hostControllers = 0;   // root hubs seen (one per bus)
  int vendorDevices = 0;     // devices of ScannerVendorId, any product id
  int newerScanners = 0;     // product id above 0x0700
  int olderScanners = 0;     // non-zero product id below 0x0600
  int currentScanners = 0;   // product id 0x0700
  int previousScanners = 0;  // product id 0x0600
};

// Adds one device to the counts. Product ids between 0x0600 and 0x0700 (and
// product id 0) count only as vendor devices.
void UsbScannerCounts_Add(UsbScannerCounts& counts, const UsbDeviceDescriptor& descriptor);

// Counts the connected devices through the session's USB backend. Returns
// 0, or ZELKUSB_ERR_NO_MEMORY when the USB library cannot start or list its
// devices for lack of memory (every counter 0: the count could not be made).
// When it cannot start or list them for any other reason every counter
// stays 0 and the result is 0; a device whose descriptor cannot be read is
// skipped.
int CountScannersOnUsb(UsbScannerCounts* counts);
int CountScannersOnUsb(UsbScannerCounts* counts, UsbBackend& backend);

}  // namespace tg::usb
