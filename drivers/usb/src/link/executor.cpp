// ExecuteCommand: every device command's exchange, under the monitor.
#include "link/session_state.hpp"
#include "tg/usb/layer2.hpp"
#include "tg/usb/protocol.hpp"

namespace tg::usb {
namespace {

// Repeats the exchange while the scanner answers busy, sleeping 20, 40, 60 ...
// ms, until the budget of sleeps is spent: 32 attempts and 10,560 ms for a
// scanner that stays busy.
int ExchangeWithBusyRetry(UsbLink& link, uint8_t commandType, const uint8_t* request, uint32_t requestLength,
                          bool withCrc, uint8_t* response, uint32_t capacity, Layer2Result& out) {
  int r =
      Layer2_HandleGenericCommand(link, commandType, request, requestLength, withCrc, response, capacity, true, out);
  uint32_t delay = 0;
  int64_t budget = kBusyBudgetMs;
  while (r == ZELKUSB_ERR_DEVICE_STATUS && out.deviceStatus == kDeviceStatusBusy) {
    delay += delay == 0 ? kBusyFirstDelayMs : kBusyDelayStepMs;
    Session_ClockInUse().SleepMs(delay);
    budget -= delay;
    if (budget <= 0) break;
    r = Layer2_HandleGenericCommand(link, commandType, request, requestLength, withCrc, response, capacity, true, out);
  }
  return r;
}

}  // namespace

int ExecuteCommand(UsbLink* link, uint8_t commandType, const uint8_t* request, uint32_t requestLength, bool withCrc,
                   uint8_t* response, uint32_t capacity, uint32_t* responseLength, uint32_t* deviceStatus) {
  SessionState& s = Session();
  if (s.serviceFailed.load()) return ZELKUSB_ERR_SERVICE_FAILED;
  MonitorGuard guard(s.monitor);
  if (!guard.Entered() || s.state.load() != kStateReady) return ZELKUSB_ERR_NOT_READY;
  if (!Session_IsLiveLink(link)) return ZELKUSB_ERR_NULL_HANDLE;
  if ((!request && requestLength > 0) || (!response && capacity > 0)) return ZELKUSB_ERR_ARGUMENT;
  Layer2Result out;
  const int r = ExchangeWithBusyRetry(*link, commandType, request, requestLength, withCrc, response, capacity, out);
  if (responseLength) *responseLength = out.responseLength;
  if (deviceStatus) *deviceStatus = out.deviceStatus;
  return r;
}

}  // namespace tg::usb
