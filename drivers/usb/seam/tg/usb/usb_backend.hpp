// The USB seam of the driver: a table of the USB library operations the
// driver makes, at the level of libusb-1.0 calls. Production code uses the
// libusb implementation (libusb_backend.hpp); tests and the simulated build
// use an in-process simulated scanner. Results follow libusb: 0 or a count on
// success, a negative LIBUSB_ERROR_* code on failure.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::usb {

// Opaque objects of a backend; each backend casts its own types to these.
struct UsbContext;
struct UsbDevice;
struct UsbDeviceHandle;

// libusb's error codes, so that code and tests need not include libusb.h.
inline constexpr int kUsbSuccess = 0;
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorInvalidParam = -2;
inline constexpr int kUsbErrorAccess = -3;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorNotFound = -5;
inline constexpr int kUsbErrorBusy = -6;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorOverflow = -8;
inline constexpr int kUsbErrorPipe = -9;
inline constexpr int kUsbErrorInterrupted = -10;
inline constexpr int kUsbErrorNoMem = -11;
inline constexpr int kUsbErrorNotSupported = -12;
inline constexpr int kUsbErrorOther = -99;

inline constexpr uint8_t kEndpointDirIn = 0x80;

struct UsbDeviceDescriptor {
  uint16_t idVendor = 0;
  uint16_t idProduct = 0;
  uint16_t bcdDevice = 0;
  uint8_t iManufacturer = 0;
  uint8_t iProduct = 0;
  uint8_t iSerialNumber = 0;
  uint8_t bNumConfigurations = 0;
};

struct UsbEndpointDescriptor {
  uint8_t bEndpointAddress = 0;
  uint8_t bmAttributes = 0;
  uint16_t wMaxPacketSize = 0;
};

struct UsbInterfaceDescriptor {
  uint8_t bInterfaceNumber = 0;
  uint8_t bAlternateSetting = 0;
  uint8_t bInterfaceClass = 0;
  uint8_t iInterface = 0;
  std::vector<UsbEndpointDescriptor> endpoints;
};

// One interface with its alternate settings, the first one first.
struct UsbInterface {
  std::vector<UsbInterfaceDescriptor> altsettings;
};

struct UsbConfigDescriptor {
  uint8_t bConfigurationValue = 0;
  std::vector<UsbInterface> interfaces;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;

  // libusb_init / libusb_exit.
  virtual int Init(UsbContext** ctx) = 0;
  virtual void Exit(UsbContext* ctx) = 0;
  // libusb_set_option(LIBUSB_OPTION_LOG_LEVEL).
  virtual int SetLogLevel(UsbContext* ctx, int level) = 0;
  // True when the USB library's level is fixed from its environment.
  virtual bool LogLevelFixedByEnvironment() = 0;

  // libusb_get_device_list: the devices, each referenced until FreeDeviceList.
  virtual int GetDeviceList(UsbContext* ctx, std::vector<UsbDevice*>& out) = 0;
  virtual void FreeDeviceList(std::vector<UsbDevice*>& list) = 0;
  virtual int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor& out) = 0;
  // libusb_get_config_descriptor, copied out and freed at once.
  virtual int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor& out) = 0;

  virtual int Open(UsbDevice* device, UsbDeviceHandle** handle) = 0;
  virtual void Close(UsbDeviceHandle* handle) = 0;
  // libusb_get_string_descriptor_ascii: bytes written (without terminator) or an error.
  virtual int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, uint8_t* data, int length) = 0;
  virtual int ClaimInterface(UsbDeviceHandle* handle, int number) = 0;
  virtual int ReleaseInterface(UsbDeviceHandle* handle, int number) = 0;
  // libusb_bulk_transfer; timeoutMs 0 waits without limit.
  virtual int BulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                           unsigned timeoutMs) = 0;

  // libusb_handle_events_timeout_completed.
  virtual int HandleEventsTimeoutCompleted(UsbContext* ctx, long timeoutUs, int* completed) = 0;
};

}  // namespace tg::usb
