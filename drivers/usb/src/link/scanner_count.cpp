// The USB tree count over the USB library's device list. The list is flat:
// every connected device appears once, however many hubs lie between it and
// its root port, and a port whose device is gone is simply not in it.
#include "tg/usb/scanner_count.hpp"

#include "link/session_state.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::usb {

namespace {

bool IsRootHub(const UsbDeviceDescriptor& d) {
  return d.idVendor == kRootHubVendorId && d.idProduct >= kRootHubFirstProduct && d.idProduct <= kRootHubLastProduct;
}

// A list that cannot be had for lack of memory is reported; any other
// failure leaves the counts at 0.
int CountList(UsbScannerCounts& counts, UsbBackend& backend, UsbContext* ctx) {
  std::vector<UsbDevice*> devices;
  if (const int r = backend.GetDeviceList(ctx, devices); r < 0) return r == kUsbErrorNoMem ? ZELKUSB_ERR_NO_MEMORY : 0;
  for (UsbDevice* device : devices) {
    UsbDeviceDescriptor d;
    if (backend.GetDeviceDescriptor(device, d) != kUsbSuccess) continue;
    if (IsRootHub(d)) ++counts.hostControllers;
    UsbScannerCounts_Add(counts, d);
  }
  backend.FreeDeviceList(devices);
  return 0;
}

}  // namespace

void UsbScannerCounts_Add(UsbScannerCounts& counts, const UsbDeviceDescriptor& d) {
  if (d.idVendor != ScannerVendorId) return;
  ++counts.vendorDevices;
  const uint16_t pid = d.idProduct;
  if (pid > kCurrentScannerProductId)
    ++counts.newerScanners;
  else if (pid == kCurrentScannerProductId)
    ++counts.currentScanners;
  else if (pid == kPreviousScannerProductId)
    ++counts.previousScanners;
  else if (pid != 0 && pid < kPreviousScannerProductId)
    ++counts.olderScanners;
}

int CountScannersOnUsb(UsbScannerCounts* counts, UsbBackend& backend) {
  if (!counts) return 0;
  *counts = {};
  UsbContext* ctx = nullptr;
  if (const int r = backend.Init(&ctx); r != kUsbSuccess) return r == kUsbErrorNoMem ? ZELKUSB_ERR_NO_MEMORY : 0;
  int r = 0;
  try {
    r = CountList(*counts, backend, ctx);
  } catch (...) {
    backend.Exit(ctx);
    throw;
  }
  backend.Exit(ctx);
  if (r != 0) *counts = {};
  return r;
}

int CountScannersOnUsb(UsbScannerCounts* counts) { return CountScannersOnUsb(counts, Session_Backend()); }

}  // namespace tg::usb
