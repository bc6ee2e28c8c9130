// LibUsbServiceThread: pumps USB events for the library's lifetime.
#include <chrono>
#include <system_error>

#include "link/session_state.hpp"
#include "tg/usb/logger.hpp"

namespace tg::usb {
namespace {

constexpr long kEventTimeoutUs = 100000;
constexpr auto kStopWait = std::chrono::milliseconds(5000);

// Errors that leave the event service working.
bool IsTolerated(int r) {
  return r == kUsbErrorBusy || r == kUsbErrorTimeout || r == kUsbErrorOverflow || r == kUsbErrorInterrupted;
}

void LibUsbServiceThread(SessionState* s, UsbBackend* backend, UsbContext* ctx, std::promise<void> done) {
  while (!s->serviceStop.load()) {
    int completed = 0;
    const int r = backend->HandleEventsTimeoutCompleted(ctx, kEventTimeoutUs, &completed);
    if (r >= 0) continue;
    ZELK_LOG(kError, "handle_events() error, erro = %d", r);
    if (!IsTolerated(r)) {
      s->serviceFailed = true;
      break;
    }
  }
  done.set_value();
}

}  // namespace

// False when the thread cannot be made: the system refuses one, or memory
// for its state cannot be had.
bool ServiceThread_Start(SessionState& s) {
  s.serviceStop = false;
  try {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    s.serviceThread = std::thread(LibUsbServiceThread, &s, &Session_Backend(), s.context.load(), std::move(done));
    s.serviceDone = std::move(finished);
  } catch (...) {
    return false;
  }
  return true;
}

// The thread is always joined, also after the wait has timed out: the USB
// context it pumps is ended right after this returns.
void ServiceThread_Stop(SessionState& s) {
  if (!s.serviceThread.joinable()) return;
  s.serviceStop = true;
  if (s.serviceDone.wait_for(kStopWait) == std::future_status::timeout)
    LogMessage(LogLevel::kError, "ZELKUSB_Finalize", "Error terminating internal thread");
  s.serviceThread.join();
  s.serviceDone = {};
}

}  // namespace tg::usb
