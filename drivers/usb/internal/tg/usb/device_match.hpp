// Recognising a current-protocol scanner and hooking its vendor interface.
// A USB library call that fails for lack of memory (kUsbErrorNoMem) is no
// mismatch: these throw std::bad_alloc then (IsDeviceMatching closes the
// device it opened first).
#pragma once

#include "tg/usb/usb_backend.hpp"
#include "tg/usb/usb_link.hpp"

namespace tg::usb {

// Opens the device when its ids, manufacturer and product strings are the
// scanner's; otherwise (or on any error) closes what it opened and returns null.
UsbDeviceHandle* IsDeviceMatching(UsbBackend& backend, UsbDevice* device);

// Both strings of the open device equal the scanner's, exactly.
bool IsDescriptorMatching(UsbBackend& backend, UsbDeviceHandle* handle, const UsbDeviceDescriptor& descriptor);

// A vendor-class alternate setting with exactly two endpoints whose
// interface string is the protocol interface's.
bool IsInterfaceMatching(UsbBackend& backend, UsbDeviceHandle* handle, const UsbInterfaceDescriptor& altsetting);

// Finds the protocol interface in configuration 0 (first alternate setting of
// each interface), takes its first IN and first OUT bulk or interrupt
// endpoint and claims it. Returns 0, ZELKUSB_ERR_NO_INTERFACE when no
// interface qualifies, or the mapped USB status (Status_FromUsb) when the
// configuration cannot be read or the claim fails.
int ZelkHookDevice(UsbBackend& backend, UsbDevice* device, UsbDeviceHandle* handle, HookedInterface& out);

// Releases the claimed interface, if any. Returns 0 or the mapped USB status.
int ZelkUnhookDevice(UsbLink& link);

}  // namespace tg::usb
