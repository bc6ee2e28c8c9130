// ZELKUSB_CloseDevice: the scanner is put on standby, then its link is closed.
#include "link/session_state.hpp"
#include "tg/usb/acquisition_control.hpp"

namespace tg::usb {
namespace {

int CloseDevice(UsbLink* link) {
  // Standby before closing; its result does not matter, nor does a failure
  // to send it: the link is closed all the same.
  if (link) {
    try {
      Acquisition_Standby(link);
    } catch (...) {
    }
  }
  SessionState& s = Session();
  MonitorGuard guard(s.monitor);
  if (!guard.Entered() || s.state.load() != kStateReady) return ZELKUSB_ERR_NOT_READY;
  if (!Session_IsLiveLink(link)) return ZELKUSB_ERR_NULL_HANDLE;
  return Link_Close(link);
}

}  // namespace
}  // namespace tg::usb

extern "C" ZELKUSB_API int ZELKUSB_CloseDevice(UsbLink* link) {
  return tg::usb::Boundary_Run([&] { return tg::usb::CloseDevice(link); });
}
