/*
 * Implements UsbBackend over libusb. The opaque UsbContext, UsbDevice and UsbDeviceHandle pointers
 * are cast to libusb's types, and libusb's return codes pass through unchanged. Descriptor queries
 * copy libusb's structures into the backend's own value types, so libusb's storage can be freed
 * before returning. GetDeviceList takes one reference per device and FreeDeviceList drops them, so
 * the two calls must be paired. The single instance is reached through LibusbBackend_Instance.
 */
#include "tg/usb/libusb_backend.hpp"

#include <libusb.h>
#include <sys/time.h>

#include <cstdlib>
#include <new>

namespace tg::usb {
namespace {

libusb_context* CtxOf(UsbContext* c) { return reinterpret_cast<libusb_context*>(c); }
libusb_device* DevOf(UsbDevice* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* HandleOf(UsbDeviceHandle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

UsbInterfaceDescriptor CopyAltsetting(const libusb_interface_descriptor& a) {
  UsbInterfaceDescriptor out;
  out.bInterfaceNumber = a.bInterfaceNumber;
  out.bAlternateSetting = a.bAlternateSetting;
  out.bInterfaceClass = a.bInterfaceClass;
  out.iInterface = a.iInterface;
  // bNumEndpoints gives how many entries of the endpoint array are copied.
  for (int e = 0; e < a.bNumEndpoints; ++e) {
    const libusb_endpoint_descriptor& ep = a.endpoint[e];
    out.endpoints.push_back({ep.bEndpointAddress, ep.bmAttributes, ep.wMaxPacketSize});
  }
  return out;
}

class LibusbBackend final : public UsbBackend {
 public:
  int Init(UsbContext** ctx) override {
    libusb_context* c = nullptr;
    // The context pointer is stored even when libusb_init fails.
    const int r = libusb_init(&c);
    *ctx = reinterpret_cast<UsbContext*>(c);
    return r;
  }
  void Exit(UsbContext* ctx) override { libusb_exit(CtxOf(ctx)); }
  int SetLogLevel(UsbContext* ctx, int level) override {
    return libusb_set_option(CtxOf(ctx), LIBUSB_OPTION_LOG_LEVEL, level);
  }
  // When LIBUSB_DEBUG is set, libusb takes its log level from the environment.
  bool LogLevelFixedByEnvironment() override { return std::getenv("LIBUSB_DEBUG") != nullptr; }

  int GetDeviceList(UsbContext* ctx, std::vector<UsbDevice*>& out) override {
    libusb_device** list = nullptr;
    // A negative count is a libusb error code and is returned as it is.
    const ssize_t n = libusb_get_device_list(CtxOf(ctx), &list);
    if (n < 0) return static_cast<int>(n);
    out.clear();
    // Copied before any device is referenced, so that running out of memory
    // leaves no reference behind.
    try {
      // Reserving first means the push_back calls below cannot throw once references start being
      // taken.
      out.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      libusb_free_device_list(list, 1);
      return LIBUSB_ERROR_NO_MEM;
    }
    // Each device is referenced here before the list is freed with unref set, so each device keeps
    // exactly the reference taken in this loop.
    for (ssize_t i = 0; i < n; ++i) out.push_back(reinterpret_cast<UsbDevice*>(libusb_ref_device(list[i])));
    libusb_free_device_list(list, 1);
    return static_cast<int>(n);
  }
  // Clearing the vector makes a second call release nothing.
  void FreeDeviceList(std::vector<UsbDevice*>& list) override {
    for (UsbDevice* d : list) libusb_unref_device(DevOf(d));
    list.clear();
  }
  int GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor& out) override {
    libusb_device_descriptor d{};
    const int r = libusb_get_device_descriptor(DevOf(device), &d);
    if (r < 0) return r;
    // This aggregate relies on UsbDeviceDescriptor declaring its fields in this order.
    out = {d.idVendor, d.idProduct, d.bcdDevice, d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations};
    return 0;
  }
  int GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor& out) override {
    libusb_config_descriptor* cfg = nullptr;
    const int r = libusb_get_config_descriptor(DevOf(device), index, &cfg);
    if (r < 0) return r;
    out = {};
    try {
      out.bConfigurationValue = cfg->bConfigurationValue;
      for (int i = 0; i < cfg->bNumInterfaces; ++i) {
        UsbInterface itf;
        for (int a = 0; a < cfg->interface[i].num_altsetting; ++a)
          itf.altsettings.push_back(CopyAltsetting(cfg->interface[i].altsetting[a]));
        out.interfaces.push_back(std::move(itf));
      }
    } catch (const std::bad_alloc&) {
      // On allocation failure out is reset, so a caller never sees a partly copied configuration.
      out = {};
      libusb_free_config_descriptor(cfg);
      return LIBUSB_ERROR_NO_MEM;
    }
    libusb_free_config_descriptor(cfg);
    return 0;
  }

  int Open(UsbDevice* device, UsbDeviceHandle** handle) override {
    libusb_device_handle* h = nullptr;
    // The handle is stored even when libusb_open fails.
    const int r = libusb_open(DevOf(device), &h);
    *handle = reinterpret_cast<UsbDeviceHandle*>(h);
    return r;
  }
  void Close(UsbDeviceHandle* handle) override { libusb_close(HandleOf(handle)); }
  int GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, uint8_t* data, int length) override {
    return libusb_get_string_descriptor_ascii(HandleOf(handle), index, data, length);
  }
  int ClaimInterface(UsbDeviceHandle* handle, int number) override {
    return libusb_claim_interface(HandleOf(handle), number);
  }
  int ReleaseInterface(UsbDeviceHandle* handle, int number) override {
    return libusb_release_interface(HandleOf(handle), number);
  }
  int BulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   unsigned timeoutMs) override {
    // The status passes through unchanged, and on a timeout transferred may still report bytes
    // that moved.
    return libusb_bulk_transfer(HandleOf(handle), endpoint, data, length, transferred, timeoutMs);
  }
  int HandleEventsTimeoutCompleted(UsbContext* ctx, long timeoutUs, int* completed) override {
    timeval tv{};
    // Microseconds are split into seconds and a remainder; for example 2,500,000 becomes 2 s and
    // 500,000 us.
    tv.tv_sec = timeoutUs / 1000000;
    tv.tv_usec = timeoutUs % 1000000;
    return libusb_handle_events_timeout_completed(CtxOf(ctx), &tv, completed);
  }
};

}  // namespace

UsbBackend& LibusbBackend_Instance() {
  // Never destroyed: the service thread may still use it while the session's
  // static state is destroyed at exit.
  static LibusbBackend* backend = new LibusbBackend;
  return *backend;
}

}  // namespace tg::usb
