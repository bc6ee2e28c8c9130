// ZELKUSB_OpenDevice, and the session's register of the links it opened.
#include <memory>
#include <new>
#include <utility>

#include "link/session_state.hpp"
#include "tg/usb/command_caches.hpp"
#include "tg/usb/device_match.hpp"
#include "tg/usb/layer0.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/status.hpp"

namespace tg::usb {

bool Session_IsLiveLink(UsbLink* link) {
  if (!link) return false;
  std::lock_guard<std::mutex> lock(Session().linksMutex);
  return Session().links.count(link) != 0;
}

void Session_AddLink(UsbLink* link) {
  std::lock_guard<std::mutex> lock(Session().linksMutex);
  Session().links.insert(link);
}

// Also keeps the link's buffers as the spare pair when there is none.
void Session_RemoveLink(UsbLink* link) {
  std::lock_guard<std::mutex> lock(Session().linksMutex);
  Session().links.erase(link);
  LinkBuffers& spare = Session().spareBuffers;
  if (spare.frame.empty()) {
    spare.frame = std::move(link->frame);
    spare.packet = std::move(link->packet);
  }
}

LinkBuffers Session_TakeSpareBuffers() {
  std::lock_guard<std::mutex> lock(Session().linksMutex);
  return std::exchange(Session().spareBuffers, {});
}

int Link_Close(UsbLink* link) {
  const int r = ZelkUnhookDevice(*link);
  link->backend->Close(link->handle);
  Session_RemoveLink(link);
  delete link;
  return r;
}

// Takes the register whole (no copy to allocate): it runs when memory may
// have run out.
void Links_CloseAll(SessionState& s) {
  MonitorGuard guard(s.monitor);
  std::set<UsbLink*> links;
  {
    std::lock_guard<std::mutex> lock(s.linksMutex);
    links.swap(s.links);
  }
  for (UsbLink* link : links) Link_Close(link);
}

namespace {

// The device list, released when the scope ends.
class DeviceList {
 public:
  DeviceList(UsbBackend& backend, UsbContext* ctx) : backend_(backend) { result_ = backend.GetDeviceList(ctx, list_); }
  ~DeviceList() { backend_.FreeDeviceList(list_); }
  int Result() const { return result_; }
  const std::vector<UsbDevice*>& Devices() const { return list_; }

 private:
  UsbBackend& backend_;
  std::vector<UsbDevice*> list_;
  int result_ = 0;
};

// Finds, opens and hooks the first matching scanner; the device list is
// still held while the interface is hooked.
int FindAndHook(UsbBackend& backend, UsbContext* ctx, void** selector, UsbDeviceHandle*& handle, HookedInterface& itf) {
  DeviceList list(backend, ctx);
  if (list.Result() < 0) return Status_FromUsb(list.Result());
  UsbDevice* device = nullptr;
  if (!selector || !*selector) {
    for (UsbDevice* d : list.Devices()) {
      if ((handle = IsDeviceMatching(backend, d))) {
        device = d;
        break;
      }
    }
  }
  if (!device) {
    ZELK_LOG(kError, "ZELK Device not found");
    return ZELKUSB_ERR_NOT_FOUND;
  }
  int hooked = ZELKUSB_ERR_NO_INTERFACE;
  try {
    hooked = ZelkHookDevice(backend, device, handle, itf);
  } catch (...) {
    backend.Close(handle);
    throw;
  }
  if (hooked != ZELKUSB_OK) {
    ZELK_LOG(kError, "No valid Interface found for ZELK Device");
    backend.Close(handle);
    return ZELKUSB_ERR_NO_INTERFACE;
  }
  return ZELKUSB_OK;
}

int OpenDevice(UsbLink** out, void** selector) {
  if (!out) return ZELKUSB_ERR_ARGUMENT;
  SessionState& s = Session();
  MonitorGuard guard(s.monitor);
  if (!guard.Entered() || s.state.load() != kStateReady) return ZELKUSB_ERR_NOT_READY;
  UsbBackend& backend = Session_Backend();
  UsbDeviceHandle* handle = nullptr;
  HookedInterface itf;
  if (const int r = FindAndHook(backend, s.context.load(), selector, handle, itf); r != ZELKUSB_OK) return r;
  // Until the session knows the link, a failure releases the scanner again:
  // nothing else would, and the next open would find it in use.
  std::unique_ptr<UsbLink> link;
  try {
    link = Link_Create(backend, handle, itf, static_cast<uint32_t>(s.random()), static_cast<uint32_t>(s.random()),
                       Session_TakeSpareBuffers());
    Session_AddLink(link.get());
  } catch (...) {
    backend.ReleaseInterface(handle, itf.number);
    backend.Close(handle);
    return Boundary_StatusOfException();
  }
  *out = link.release();
  Layer0_ReceivePurge(**out);
  // A stream announcement remembered from an earlier link may describe
  // another scanner, or a window changed since: the first stream transfer on
  // this link asks again.
  Caches().ForgetStream();
  s.serviceFailed = false;
  return ZELKUSB_OK;
}

}  // namespace
}  // namespace tg::usb

extern "C" ZELKUSB_API int ZELKUSB_OpenDevice(UsbLink** out, void** selector) {
  return tg::usb::Boundary_Run([&] { return tg::usb::OpenDevice(out, selector); });
}
