#include "tg/usb/device_match.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "tg/usb/logger.hpp"
#include "tg/usb/status.hpp"
#include "tg/usb/usb_identity.hpp"

namespace tg::usb {
namespace {

// USB string descriptors hold at most 126 characters.
constexpr int kStringBufferSize = 256;

// A USB library call that could not have memory: no mismatch, the open
// fails with it.
void ThrowIfNoMemory(int usbResult) {
  if (usbResult == kUsbErrorNoMem) throw std::bad_alloc();
}

// Reads string descriptor index as ASCII; false on error.
bool ReadString(UsbBackend& backend, UsbDeviceHandle* handle, uint8_t index, std::string& out, int& err) {
  uint8_t buffer[kStringBufferSize] = {};
  const int n = backend.GetStringDescriptorAscii(handle, index, buffer, kStringBufferSize);
  ThrowIfNoMemory(n);
  err = n;
  if (n < 0) return false;
  out.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min(n, kStringBufferSize)));
  return true;
}

bool StringEquals(UsbBackend& backend, UsbDeviceHandle* handle, uint8_t index, std::string_view expected) {
  std::string text;
  int err = 0;
  if (!ReadString(backend, handle, index, text, err)) {
    ZELK_LOG(kError, "Unable to get descriptor-string #%i, err = %d", index, err);
    return false;
  }
  return text == expected;
}

}  // namespace

bool IsDescriptorMatching(UsbBackend& backend, UsbDeviceHandle* handle, const UsbDeviceDescriptor& descriptor) {
  return StringEquals(backend, handle, descriptor.iManufacturer, kScannerManufacturer) &&
         StringEquals(backend, handle, descriptor.iProduct, kScannerProduct);
}

UsbDeviceHandle* IsDeviceMatching(UsbBackend& backend, UsbDevice* device) {
  UsbDeviceDescriptor d;
  if (const int r = backend.GetDeviceDescriptor(device, d); r != 0) {
    ThrowIfNoMemory(r);
    return nullptr;
  }
  if (d.idVendor != ScannerVendorId || d.idProduct != kCurrentScannerProductId) return nullptr;
  UsbDeviceHandle* handle = nullptr;
  if (const int r = backend.Open(device, &handle); r != 0) {
    ZELK_LOG(kError, "Unable to open device, err = %d", r);
    ThrowIfNoMemory(r);
    return nullptr;
  }
  bool matching = false;
  try {
    matching = IsDescriptorMatching(backend, handle, d);
  } catch (...) {
    backend.Close(handle);
    throw;
  }
  if (!matching) {
    backend.Close(handle);
    return nullptr;
  }
  return handle;
}

bool IsInterfaceMatching(UsbBackend& backend, UsbDeviceHandle* handle, const UsbInterfaceDescriptor& altsetting) {
  if (altsetting.bInterfaceClass != kVendorInterfaceClass ||
      altsetting.endpoints.size() != size_t(kProtocolInterfaceEndpoints))
    return false;
  std::string name;
  int err = 0;
  if (!ReadString(backend, handle, altsetting.iInterface, name, err)) {
    ZELK_LOG(kError, "Unable to get interface string");
    return false;
  }
  return name == kProtocolInterfaceName;
}

namespace {

// The first IN and the first OUT endpoint that carry bulk or interrupt transfers.
bool PickEndpoints(const UsbInterfaceDescriptor& a, HookedInterface& out) {
  bool haveIn = false, haveOut = false;
  for (const UsbEndpointDescriptor& ep : a.endpoints) {
    if (!(ep.bmAttributes & kEndpointBulkOrInterruptBit)) continue;
    const bool in = (ep.bEndpointAddress & kEndpointDirIn) != 0;
    if (in && !haveIn) {
      out.endpointIn = ep.bEndpointAddress;
      haveIn = true;
    } else if (!in && !haveOut) {
      out.endpointOut = ep.bEndpointAddress;
      haveOut = true;
    }
  }
  out.number = a.bInterfaceNumber;
  return haveIn && haveOut;
}

}  // namespace

int ZelkHookDevice(UsbBackend& backend, UsbDevice* device, UsbDeviceHandle* handle, HookedInterface& out) {
  UsbConfigDescriptor config;
  if (const int r = backend.GetConfigDescriptor(device, kProtocolConfigIndex, config); r != 0) {
    ZELK_LOG(kError, "Unable to get config description");
    ThrowIfNoMemory(r);
    return ZELKUSB_USB_NEGATIVE_BASE - r;
  }
  bool found = false;
  for (const UsbInterface& itf : config.interfaces) {
    if (itf.altsettings.empty() || !IsInterfaceMatching(backend, handle, itf.altsettings.front())) continue;
    if (PickEndpoints(itf.altsettings.front(), out)) {
      found = true;
      break;
    }
  }
  if (!found) return ZELKUSB_ERR_NO_INTERFACE;
  if (const int r = backend.ClaimInterface(handle, out.number); r != 0) {
    ZELK_LOG(kError, "Unable to claim interface, err = %d", r);
    ThrowIfNoMemory(r);
    return ZELKUSB_USB_NEGATIVE_BASE - r;
  }
  return ZELKUSB_OK;
}

int ZelkUnhookDevice(UsbLink& link) {
  if (link.interfaceNumber == kNoInterfaceClaimed) return ZELKUSB_OK;
  const int r = link.backend->ReleaseInterface(link.handle, link.interfaceNumber);
  link.interfaceNumber = kNoInterfaceClaimed;
  if (r != 0) {
    ZELK_LOG(kError, "Unable to release interface, err = %d", r);
    return ZELKUSB_USB_NEGATIVE_BASE - r;
  }
  return ZELKUSB_OK;
}

}  // namespace tg::usb
