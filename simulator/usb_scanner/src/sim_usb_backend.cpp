#include "tg/sim/sim_usb_backend.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "tg/common/export_boundary.hpp"

namespace tg::sim {

using namespace tg::usb;

struct SimUsbBackend::Handle {
  SimUsbDevice* device = nullptr;
  std::multiset<int> claimed;
};

namespace {

SimUsbDevice* DeviceOf(UsbDevice* d) { return reinterpret_cast<SimUsbDevice*>(d); }

struct SimContext {
  int unused = 0;
};

// The bus fails as libusb does when memory runs out inside it: the call
// answers LIBUSB_ERROR_NO_MEM and changes nothing, and the next call works.
template <typename F>
int Guarded(F f) noexcept {
  return tg::Boundary_Status(kUsbErrorNoMem, kUsbErrorOther, f);
}

// The interface whose endpoint this is, or -1.
int InterfaceOfEndpoint(const SimUsbIdentity& id, uint8_t endpoint) {
  for (const SimInterface& itf : id.interfaces)
    for (const SimEndpoint& ep : itf.endpoints)
      if (ep.address == endpoint) return itf.number;
  return -1;
}

}  // namespace

SimUsbBackend::~SimUsbBackend() {
  for (Handle* h : handles_) delete h;
}

SimUsbDevice& SimUsbBackend::AddDevice(SimUsbIdentity identity, std::shared_ptr<SimUsbScanner> scanner) {
  SimUsbDevice* added = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(std::make_unique<SimUsbDevice>(std::move(identity), std::move(scanner)));
    added = devices_.back().get();
    added->bus_ = this;
  }
  Changed();
  return *added;
}

void SimUsbBackend::Watch(Watcher watcher) {
  {
    std::lock_guard<std::mutex> lock(watcherMutex_);
    watcher_ = std::move(watcher);
  }
  Changed();
}

void SimUsbBackend::Changed() {
  std::lock_guard<std::mutex> watching(watcherMutex_);
  if (!watcher_) return;
  std::vector<const SimUsbDevice*> devices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& d : devices_) devices.push_back(d.get());
  }
  watcher_(devices);
}

SimUsbDevice& SimUsbBackend::AddScanner() { return AddDevice(SimScannerIdentity(), std::make_shared<SimUsbScanner>()); }

void SimUsbBackend::FailInit(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  initFault_ = code;
}

void SimUsbBackend::FailDeviceList(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  listFault_ = code;
}

void SimUsbBackend::InjectEventError(int code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    eventError_ = code;
  }
  eventWake_.notify_all();
}

int SimUsbBackend::LiveContexts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return contexts_;
}

uint64_t SimUsbBackend::EventPumps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eventPumps_;
}

bool SimUsbBackend::EventErrorPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return eventError_ != 0;
}

int SimUsbBackend::LogLevel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logLevel_;
}

int SimUsbBackend::Init(UsbContext** ctx) {
  std::lock_guard<std::mutex> lock(mutex_);
  *ctx = nullptr;
  if (initFault_ != 0) return initFault_;
  auto* context = new (std::nothrow) SimContext;
  if (!context) return kUsbErrorNoMem;
  *ctx = reinterpret_cast<UsbContext*>(context);
  ++contexts_;
  return kUsbSuccess;
}

void SimUsbBackend::Exit(UsbContext* ctx) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ctx) return;
  delete reinterpret_cast<SimContext*>(ctx);
  --contexts_;
}

int SimUsbBackend::SetLogLevel(UsbContext*, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  logLevel_ = level;
  return kUsbSuccess;
}

int SimUsbBackend::GetDeviceList(UsbContext*, std::vector<UsbDevice*>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (listFault_ != 0) return listFault_;
  out.clear();
  const int r = Guarded([&] {
    for (const auto& d : devices_)
      if (d->Plugged()) out.push_back(reinterpret_cast<UsbDevice*>(d.get()));
    return static_cast<int>(out.size());
  });
  if (r < 0) out.clear();
  return r;
}

void SimUsbBackend::FreeDeviceList(std::vector<UsbDevice*>& list) { list.clear(); }

int SimUsbBackend::GetDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor& out) {
  const SimUsbIdentity& id = DeviceOf(device)->Identity();
  out = {};
  out.idVendor = id.vendorId;
  out.idProduct = id.productId;
  out.iManufacturer = kSimManufacturerIndex;
  out.iProduct = kSimProductIndex;
  out.iSerialNumber = kSimSerialIndex;
  out.bNumConfigurations = 1;
  return kUsbSuccess;
}

int SimUsbBackend::GetConfigDescriptor(UsbDevice* device, uint8_t index, UsbConfigDescriptor& out) {
  SimUsbDevice* d = DeviceOf(device);
  {
    std::lock_guard<std::mutex> lock(d->mutex_);
    if (d->configFault_ != 0) return d->configFault_;
  }
  if (index != 0) return kUsbErrorNotFound;
  out = {};
  const int r = Guarded([&] {
    out.bConfigurationValue = 1;
    const auto& itfs = d->Identity().interfaces;
    for (size_t i = 0; i < itfs.size(); ++i) {
      UsbInterfaceDescriptor a;
      a.bInterfaceNumber = itfs[i].number;
      a.bInterfaceClass = itfs[i].interfaceClass;
      a.iInterface = static_cast<uint8_t>(kSimFirstInterfaceIndex + i);
      for (const SimEndpoint& ep : itfs[i].endpoints) a.endpoints.push_back({ep.address, ep.attributes, 512});
      out.interfaces.push_back({{a}});
    }
    return kUsbSuccess;
  });
  if (r != kUsbSuccess) out = {};
  return r;
}

int SimUsbBackend::Open(UsbDevice* device, UsbDeviceHandle** handle) {
  SimUsbDevice* d = DeviceOf(device);
  *handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(d->mutex_);
    if (!d->plugged_) return kUsbErrorNoDevice;
    if (d->openFault_ != 0) return d->openFault_;
  }
  std::unique_ptr<Handle> h(new (std::nothrow) Handle{d, {}});
  if (!h) return kUsbErrorNoMem;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int r = Guarded([&] {
      handles_.insert(h.get());
      return kUsbSuccess;
    });
    if (r != kUsbSuccess) return r;
  }
  std::lock_guard<std::mutex> lock(d->mutex_);
  ++d->openHandles_;
  *handle = reinterpret_cast<UsbDeviceHandle*>(h.release());
  return kUsbSuccess;
}

SimUsbBackend::Handle* SimUsbBackend::HandleOf(UsbDeviceHandle* h) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto* handle = reinterpret_cast<Handle*>(h);
  return handles_.count(handle) ? handle : nullptr;
}

void SimUsbBackend::Close(UsbDeviceHandle* handle) {
  Handle* h = HandleOf(handle);
  if (!h) return;
  {
    std::lock_guard<std::mutex> lock(h->device->mutex_);
    --h->device->openHandles_;
    for (int n : h->claimed) h->device->claimed_.erase(h->device->claimed_.find(n));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  handles_.erase(h);
  delete h;
}

int SimUsbBackend::GetStringDescriptorAscii(UsbDeviceHandle* handle, uint8_t index, uint8_t* data, int length) {
  Handle* h = HandleOf(handle);
  if (!h || length <= 0) return kUsbErrorInvalidParam;
  SimUsbDevice* d = h->device;
  std::lock_guard<std::mutex> lock(d->mutex_);
  if (!d->plugged_) return kUsbErrorNoDevice;
  for (const auto& [i, code] : d->stringFaults_)
    if (i == index) return code;
  const SimUsbIdentity& id = d->identity_;
  const std::string* text = nullptr;
  if (index == kSimManufacturerIndex) text = &id.manufacturer;
  if (index == kSimProductIndex) text = &id.product;
  if (index == kSimSerialIndex) text = &id.serial;
  if (index >= kSimFirstInterfaceIndex && size_t(index - kSimFirstInterfaceIndex) < id.interfaces.size())
    text = &id.interfaces[index - kSimFirstInterfaceIndex].name;
  if (!text) return kUsbErrorPipe;
  const size_t n = std::min(text->size(), size_t(length - 1));
  std::memcpy(data, text->data(), n);
  data[n] = 0;
  return static_cast<int>(n);
}

int SimUsbBackend::ClaimInterface(UsbDeviceHandle* handle, int number) {
  Handle* h = HandleOf(handle);
  if (!h) return kUsbErrorInvalidParam;
  SimUsbDevice* d = h->device;
  std::lock_guard<std::mutex> lock(d->mutex_);
  if (!d->plugged_) return kUsbErrorNoDevice;
  if (d->claimFault_ != 0) return d->claimFault_;
  const auto& itfs = d->identity_.interfaces;
  if (std::none_of(itfs.begin(), itfs.end(), [&](const SimInterface& i) { return i.number == number; }))
    return kUsbErrorNotFound;
  if (d->claimed_.count(number) && !h->claimed.count(number)) return kUsbErrorBusy;
  // Both records of the claim, or neither.
  return Guarded([&] {
    const auto mine = h->claimed.insert(number);
    try {
      d->claimed_.insert(number);
    } catch (...) {
      h->claimed.erase(mine);
      throw;
    }
    return kUsbSuccess;
  });
}

int SimUsbBackend::ReleaseInterface(UsbDeviceHandle* handle, int number) {
  Handle* h = HandleOf(handle);
  if (!h) return kUsbErrorInvalidParam;
  SimUsbDevice* d = h->device;
  std::lock_guard<std::mutex> lock(d->mutex_);
  if (!d->plugged_) return kUsbErrorNoDevice;
  if (d->releaseFault_ != 0) return d->releaseFault_;
  const auto mine = h->claimed.find(number);
  if (mine == h->claimed.end()) return kUsbErrorNotFound;
  h->claimed.erase(mine);
  d->claimed_.erase(d->claimed_.find(number));
  return kUsbSuccess;
}

int SimUsbBackend::BulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                                unsigned /*timeoutMs*/) {
  *transferred = 0;
  return Guarded([&] { return Transfer(handle, endpoint, data, length, transferred); });
}

int SimUsbBackend::Transfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred) {
  Handle* h = HandleOf(handle);
  if (!h || !data || length < 0) return kUsbErrorInvalidParam;
  SimUsbDevice* d = h->device;
  {
    std::lock_guard<std::mutex> lock(d->mutex_);
    if (!d->plugged_) return kUsbErrorNoDevice;
    const int itf = InterfaceOfEndpoint(d->identity_, endpoint);
    if (itf < 0 || !h->claimed.count(itf)) {
      if (d->scanner_) d->scanner_->RecordViolation("transfer on endpoint of an unclaimed interface");
      return kUsbErrorNotFound;
    }
  }
  if (!d->scanner_) return kUsbErrorPipe;
  if (endpoint & kEndpointDirIn) return d->scanner_->HostRead(data, length, transferred);
  const int r = d->scanner_->HostWrite(data, length);
  if (r == kUsbSuccess) *transferred = length;
  return r;
}

int SimUsbBackend::HandleEventsTimeoutCompleted(UsbContext*, long timeoutUs, int* /*completed*/) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++eventPumps_;
  eventWake_.wait_for(lock, std::chrono::microseconds(timeoutUs), [this] { return eventError_ != 0; });
  return std::exchange(eventError_, 0);
}

}  // namespace tg::sim
