#include "link/ftdi_libftdi.hpp"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <new>

namespace tg::legacy {

namespace {

constexpr int kDeviceNotFound = 2;
constexpr int kIoError = 4;
constexpr int kQueuePollMs = 2;
// libftdi's own result for a device that is gone or not available.
constexpr int kLibftdiDeviceUnavailable = -666;
constexpr int kReadBlock = 65536;

int Status(int r) {
  if (r >= 0) return 0;
  return r == kLibftdiDeviceUnavailable || r == LIBUSB_ERROR_NO_DEVICE ? kDeviceNotFound : kIoError;
}

class LibFtdi final : public FtdiApi {
 public:
  explicit LibFtdi(ftdi_context* list) : listContext_(list) {}
  ~LibFtdi() override {
    for (auto& [handle, port] : ports_) ClosePort(port);
    if (devices_) ftdi_list_free(&devices_);
    ftdi_free(listContext_);
  }

  int DeviceCount(int* count) override {
    if (devices_) ftdi_list_free(&devices_);
    int n = ftdi_usb_find_all(listContext_, &devices_, 0, 0);
    if (n < 0) return Status(n);
    *count = n;
    return 0;
  }
  int Description(int index, std::string* text) override { return Strings(index, text, nullptr); }
  int SerialNumber(int index, std::string* text) override { return Strings(index, nullptr, text); }

  int Open(int index, Handle* handle) override {
    libusb_device* dev = DeviceAt(index);
    if (!dev) return kDeviceNotFound;
    ftdi_context* ctx = ftdi_new();
    if (!ctx) return kIoError;
    int r = ftdi_usb_open_dev(ctx, dev);
    if (r < 0) {
      ftdi_free(ctx);
      return Status(r);
    }
    Handle h = reinterpret_cast<Handle>(ctx);
    ports_[h] = Port{ctx, {}};
    *handle = h;
    return 0;
  }
  int Close(Handle handle) override {
    auto it = ports_.find(handle);
    if (it == ports_.end()) return kDeviceNotFound;
    ClosePort(it->second);
    ports_.erase(it);
    return 0;
  }
  int Read(Handle handle, uint8_t* buffer, uint32_t n, uint32_t* got) override {
    Port* p = PortOf(handle);
    if (!p) return kDeviceNotFound;
    if (p->queue.empty()) {
      if (int r = Fill(*p)) return r;
    }
    *got = static_cast<uint32_t>(std::min<size_t>(n, p->queue.size()));
    std::copy_n(p->queue.begin(), *got, buffer);
    p->queue.erase(p->queue.begin(), p->queue.begin() + *got);
    return 0;
  }
  int Write(Handle handle, const uint8_t* data, uint32_t n, uint32_t* written) override {
    Port* p = PortOf(handle);
    if (!p) return kDeviceNotFound;
    int r = ftdi_write_data(p->ctx, data, static_cast<int>(n));
    if (r < 0) return Status(r);
    *written = static_cast<uint32_t>(r);
    return 0;
  }
  int ResetDevice(Handle handle) override {
    return Call(handle, [](ftdi_context* c) { return ftdi_usb_reset(c); });
  }
  int Purge(Handle handle, uint32_t mask) override {
    Port* p = PortOf(handle);
    if (!p) return kDeviceNotFound;
    if (mask & 1) p->queue.clear();
    return Status(ftdi_tciflush(p->ctx));
  }
  int SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) override {
    Port* p = PortOf(handle);
    if (!p) return kDeviceNotFound;
    p->ctx->usb_read_timeout = static_cast<int>(readMs);
    p->ctx->usb_write_timeout = static_cast<int>(writeMs);
    return 0;
  }
  int QueueStatus(Handle handle, uint32_t* queued) override {
    Port* p = PortOf(handle);
    if (!p) return kDeviceNotFound;
    if (int r = Fill(*p)) return r;
    *queued = static_cast<uint32_t>(p->queue.size());
    return 0;
  }
  int SetLatencyTimer(Handle handle, uint8_t ms) override {
    return Call(handle, [ms](ftdi_context* c) { return ftdi_set_latency_timer(c, ms); });
  }
  int LatencyTimer(Handle handle, uint8_t* ms) override {
    return Call(handle, [ms](ftdi_context* c) { return ftdi_get_latency_timer(c, ms); });
  }
  int SetUsbParameters(Handle handle, uint32_t inSize, uint32_t) override {
    return Call(handle, [inSize](ftdi_context* c) { return ftdi_read_data_set_chunksize(c, inSize); });
  }
  int Query(Handle handle, uint32_t* value) override {
    unsigned short modem = 0;
    int r = Call(handle, [&modem](ftdi_context* c) { return ftdi_poll_modem_status(c, &modem); });
    *value = modem;
    return r;
  }
  int StopInTask(Handle handle) override { return PortOf(handle) ? 0 : kDeviceNotFound; }
  int RestartInTask(Handle handle) override { return PortOf(handle) ? 0 : kDeviceNotFound; }
  int SetResetPipeRetryCount(Handle handle, uint32_t) override { return PortOf(handle) ? 0 : kDeviceNotFound; }
  int ResetPort(Handle handle) override {
    return Call(handle, [](ftdi_context* c) { return libusb_reset_device(c->usb_dev); });
  }
  int CyclePort(Handle handle) override { return ResetPort(handle); }
  int DriverVersion(Handle handle, uint32_t* version) override {
    *version = 0;
    return PortOf(handle) ? 0 : kDeviceNotFound;
  }
  int LibraryVersion(uint32_t* version) override {
    ftdi_version_info v = ftdi_get_library_version();
    *version = static_cast<uint32_t>(v.major << 16 | v.minor << 8 | v.micro);
    return 0;
  }

 private:
  struct Port {
    ftdi_context* ctx;
    std::deque<uint8_t> queue;
  };

  Port* PortOf(Handle h) {
    auto it = ports_.find(h);
    return it == ports_.end() ? nullptr : &it->second;
  }
  template <typename F>
  int Call(Handle h, F f) {
    Port* p = PortOf(h);
    return p ? Status(f(p->ctx)) : kDeviceNotFound;
  }
  static void ClosePort(Port& p) {
    ftdi_usb_close(p.ctx);
    ftdi_free(p.ctx);
  }
  // Whatever the bridge holds now, waiting only briefly.
  int Fill(Port& p) {
    int saved = p.ctx->usb_read_timeout;
    p.ctx->usb_read_timeout = kQueuePollMs;
    uint8_t block[kReadBlock];
    int r = ftdi_read_data(p.ctx, block, sizeof block);
    p.ctx->usb_read_timeout = saved;
    if (r < 0) return Status(r);
    p.queue.insert(p.queue.end(), block, block + r);
    return 0;
  }
  libusb_device* DeviceAt(int index) {
    int i = 0;
    for (ftdi_device_list* d = devices_; d; d = d->next, ++i)
      if (i == index) return d->dev;
    return nullptr;
  }
  int Strings(int index, std::string* description, std::string* serial) {
    libusb_device* dev = DeviceAt(index);
    if (!dev) return kDeviceNotFound;
    char text[256] = {}, number[256] = {};
    int r = ftdi_usb_get_strings(listContext_, dev, nullptr, 0, text, sizeof text, number, sizeof number);
    if (r < 0) return Status(r);
    text[sizeof text - 1] = number[sizeof number - 1] = 0;
    if (description) *description = text;
    if (serial) *serial = number;
    return 0;
  }

  ftdi_context* listContext_;
  ftdi_device_list* devices_ = nullptr;
  std::map<Handle, Port> ports_;
};

}  // namespace

std::unique_ptr<FtdiApi> Ftdi_Open() {
  errno = 0;
  ftdi_context* ctx = ftdi_new();
  if (!ctx) {
    // Memory that ran out in libftdi or libusb is no host without bridges.
    if (errno == ENOMEM) throw std::bad_alloc();
    return nullptr;
  }
  return std::make_unique<LibFtdi>(ctx);
}

}  // namespace tg::legacy
