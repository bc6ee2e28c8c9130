#include "link/libusb_registry.hpp"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tg/platform/settings.hpp"

namespace tg::legacy {

namespace {

constexpr size_t kReadBuffer = 65536;

// The bus's device list, freed however the walk over it ends.
struct DeviceList {
  explicit DeviceList(libusb_context* context) : n(libusb_get_device_list(context, &devices)) {}
  ~DeviceList() {
    if (devices) libusb_free_device_list(devices, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  libusb_device** devices = nullptr;
  ssize_t n;
};

IoError UsbError(int r) {
  switch (r) {
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return IoError::kGone;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY:
      return IoError::kDenied;
    default:
      return IoError::kFailed;
  }
}

std::string DevicePath(libusb_device* dev) {
  uint8_t ports[8];
  int n = libusb_get_port_numbers(dev, ports, sizeof ports);
  std::string path = "usb:" + std::to_string(libusb_get_bus_number(dev)) + "-";
  for (int i = 0; i < n; ++i) path += (i ? "." : "") + std::to_string(ports[i]);
  return path;
}

class BulkPipes final : public PipePair {
 public:
  BulkPipes(libusb_device_handle* h, uint8_t in, uint8_t out) : handle_(h), in_(in), out_(out) {}
  ~BulkPipes() override {
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
  }

  // Reads whole USB transfers into our buffer, so a device that sends a
  // frame in one transfer never overflows a short read.
  IoError Read(uint8_t* buffer, size_t n, uint32_t timeoutMs, size_t* got) override {
    *got = 0;
    if (pending_.empty()) {
      std::vector<uint8_t> block(kReadBuffer);
      int moved = 0;
      int r = libusb_bulk_transfer(handle_, in_, block.data(), static_cast<int>(block.size()), &moved, timeoutMs);
      if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return UsbError(r);
      pending_.assign(block.begin(), block.begin() + moved);
    }
    *got = std::min(n, pending_.size());
    std::copy_n(pending_.begin(), *got, buffer);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(*got));
    return IoError::kNone;
  }

  IoError Write(const uint8_t* data, size_t n, uint32_t timeoutMs, size_t* written) override {
    int moved = 0;
    int r = libusb_bulk_transfer(handle_, out_, const_cast<uint8_t*>(data), static_cast<int>(n), &moved, timeoutMs);
    *written = static_cast<size_t>(moved);
    return r == 0 || r == LIBUSB_ERROR_TIMEOUT ? IoError::kNone : UsbError(r);
  }

  IoError ResetPipe() override {
    pending_.clear();
    int r = libusb_clear_halt(handle_, in_);
    return r == 0 ? IoError::kNone : UsbError(r);
  }
  // Bulk transfers need no size in advance.
  IoError SetTransferSize(uint32_t) override { return IoError::kNone; }

 private:
  libusb_device_handle* handle_;
  uint8_t in_, out_;
  std::vector<uint8_t> pending_;
};

}  // namespace

LibusbRegistry::LibusbRegistry(ClassIds ids) : ids_(std::move(ids)) {
  if (libusb_init(&context_) != 0) context_ = nullptr;
}

LibusbRegistry::~LibusbRegistry() {
  if (context_) libusb_exit(context_);
}

LibusbRegistry::ClassIds LibusbRegistry::SettingsIds() {
  ClassIds ids;
  for (int c = 0; c < 14; ++c) {
    auto value = platform::Settings_Get("LegacyUsbClass" + std::to_string(c));
    unsigned vendor = 0, product = 0;
    if (value && std::sscanf(value->c_str(), "%4x:%4x", &vendor, &product) == 2)
      ids[c] = {static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)};
  }
  return ids;
}

std::vector<std::string> LibusbRegistry::List(int classIndex) {
  std::vector<std::string> paths;
  auto id = ids_.find(classIndex);
  if (!context_ || id == ids_.end()) return paths;
  const DeviceList list(context_);
  libusb_device** devices = list.devices;
  const ssize_t n = list.n;
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(devices[i], &d) == 0 && d.idVendor == id->second.first &&
        d.idProduct == id->second.second)
      paths.push_back(DevicePath(devices[i]));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::unique_ptr<PipePair> LibusbRegistry::Open(const std::string& path, IoError* error) {
  *error = IoError::kGone;
  if (!context_) return nullptr;
  const DeviceList list(context_);
  libusb_device** devices = list.devices;
  const ssize_t n = list.n;
  libusb_device_handle* handle = nullptr;
  uint8_t in = 0, out = 0;
  for (ssize_t i = 0; i < n && !handle; ++i) {
    if (DevicePath(devices[i]) != path) continue;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(devices[i], &config) != 0) continue;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
      const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        uint8_t& slot = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? in : out;
        if (slot == 0) slot = ep.bEndpointAddress;
      }
    }
    libusb_free_config_descriptor(config);
    if (in == 0 || out == 0) continue;
    int r = libusb_open(devices[i], &handle);
    if (r != 0) {
      *error = UsbError(r);
      handle = nullptr;
      continue;
    }
    r = libusb_claim_interface(handle, 0);
    if (r != 0) {
      *error = UsbError(r);
      libusb_close(handle);
      handle = nullptr;
    }
  }
  if (!handle) return nullptr;
  // Memory that runs out here must not leave the interface claimed: the
  // next open would find the scanner busy.
  try {
    auto pipes = std::make_unique<BulkPipes>(handle, in, out);
    *error = IoError::kNone;
    return pipes;
  } catch (...) {
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    throw;
  }
}

}  // namespace tg::legacy
