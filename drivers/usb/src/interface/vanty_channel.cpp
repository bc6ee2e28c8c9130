// VANTY_OpenChannel and VANTY_CloseChannel / VANTY_CloseStandbyChannel.
#include "interface/vanty_internal.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/status.hpp"
#include "tg/usb/vanty_legacy.hpp"

namespace tg::usb {

bool Channel_IsOpen(const VantyState& s) { return s.channel != nullptr; }

int Channel_CloseLink(VantyState& s) {
  const int r = ZELKUSB_CloseDevice(s.channel);
  s.channel = nullptr;
  s.capturing = false;
  return r;
}

namespace {

// Neither a failed refresh nor a failed quality setting fails the open: the
// scanner is open, and the next command reports what is wrong.
void PrepareOpenedScanner(VantyState& s) {
  if (const int r = RefreshDeviceData(s); r != ZELKUSB_OK) {
    ZELK_LOG(kWarning, "Device data of the scanner incomplete (status %d)", r);
    return;
  }
  if (s.legacy.mode)
    s.legacy.api.VANTY_SetBackgroundCompensation(1);
  else
    Settings_EnsureQuality(s, kInitialQuality);
}

}  // namespace

int Channel_Open(VantyState& s) {
  // One channel at a time: a second open keeps the channel it has.
  if (s.channel) return kVantyOk;
  UsbLink* link = nullptr;
  if (const int r = ZELKUSB_OpenDevice(&link, nullptr); r != ZELKUSB_OK) {
    s.channel = nullptr;
    // A scanner that could not be opened for lack of memory is not absent:
    // the legacy driver is not asked in its place.
    if (Status_IsNoMemory(r)) return r;
    return Legacy_Open(s);
  }
  s.channel = link;
  try {
    PrepareOpenedScanner(s);
  } catch (...) {
    // The driver itself failed (memory ran out) half-way through the device
    // data: the open fails, and the next one reads everything again instead
    // of trusting a cache that was never completed.
    DeviceData_Clear(s.device);
    Channel_CloseLink(s);
    throw;
  }
  return kVantyOk;
}

int Channel_Close(VantyState& s) {
  if (s.legacy.mode) return Legacy_CloseChannel(s.legacy);
  if (!s.channel) return kVantyNoChannel;
  return Channel_CloseLink(s);
}

}  // namespace tg::usb

using tg::usb::Vanty_Run;

extern "C" VANTY_API int VANTY_OpenChannel(void) { return Vanty_Run(tg::usb::Channel_Open); }

extern "C" VANTY_API int VANTY_CloseChannel(void) { return Vanty_Run(tg::usb::Channel_Close); }

extern "C" VANTY_API int VANTY_CloseStandbyChannel(void) { return Vanty_Run(tg::usb::Channel_Close); }
