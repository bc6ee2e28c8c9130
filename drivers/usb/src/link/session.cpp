// ZELKUSB_Initialize, ZELKUSB_Finalize and the log settings.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <new>
#include <stdexcept>
#include <system_error>

#include "link/session_state.hpp"
#include "tg/usb/command_caches.hpp"
#include "tg/usb/libusb_backend.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/status.hpp"

namespace tg::usb {
namespace {

constexpr int kUsbLogLevelMax = 4;

// Apart from the session state: set while the library loads, it must not
// make that state (nor anything else).
std::atomic<UsbBackendSource> gBackendSource{nullptr};

void ApplyUsbLogLevel(SessionState& s) {
  UsbContext* ctx = s.context.load();
  if (!ctx || Session_Backend().LogLevelFixedByEnvironment()) return;
  Session_Backend().SetLogLevel(ctx, std::clamp(s.usbLogLevel.load(), 0, kUsbLogLevelMax));
}

void FinalizeLocked(SessionState& s) {
  LogMessage(LogLevel::kDebug, "ZELKUSB_Finalize", "ZELKUSB_Finalize -- BEGIN");
  s.state = kStateFinalising;
  ServiceThread_Stop(s);
  Links_CloseAll(s);
  Session_TakeSpareBuffers();  // released with the session
  if (UsbContext* ctx = s.context.exchange(nullptr)) Session_Backend().Exit(ctx);
  s.monitor.Close();
  s.state = kStateNotInitialised;
  LogMessage(LogLevel::kDebug, "ZELKUSB_Finalize", "ZELKUSB_Finalize -- END");
}

int StartLocked(SessionState& s) {
  s.state = kStateInitialising;
  s.monitor.Open();
  UsbContext* ctx = nullptr;
  if (const int r = Session_Backend().Init(&ctx); r != 0) {
    ZELK_LOG(kError, "Unable to initialize libusb");
    FinalizeLocked(s);
    return Status_FromUsb(r);
  }
  s.context = ctx;
  ApplyUsbLogLevel(s);
  if (!ServiceThread_Start(s)) {
    ZELK_LOG(kError, "Error creating internal thread");
    FinalizeLocked(s);
    return ZELKUSB_ERR_THREAD;
  }
  s.random.seed(static_cast<std::mt19937::result_type>(std::time(nullptr)));
  s.state = kStateReady;
  Caches().SetLastChallenge({});
  return ZELKUSB_OK;
}

int InitializeLocked(SessionState& s) {
  ZELK_LOG(kDebug, "ZELKUSB_Initialize -- BEGIN");
  if (s.context.load()) {
    ZELK_LOG(kWarning, "ZELKUSB_Initialize() already called");
    return ZELKUSB_OK;
  }
  // A start that fails half-way (memory ran out) finalises what it started:
  // a context left behind would make the next start a no-op on a library
  // that never became ready.
  int r = ZELKUSB_OK;
  try {
    r = StartLocked(s);
  } catch (...) {
    FinalizeLocked(s);
    throw;
  }
  ZELK_LOG(kDebug, "ZELKUSB_Initialize -- END");
  return r;
}

}  // namespace

SessionState::~SessionState() {
  try {
    ServiceThread_Stop(*this);
  } catch (...) {
  }
}

int Boundary_StatusOfException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return ZELKUSB_ERR_NO_MEMORY;
  } catch (const std::length_error&) {  // a size beyond what can be allocated
    return ZELKUSB_ERR_NO_MEMORY;
  } catch (const std::system_error&) {  // a lock, the monitor's among them, that cannot be taken
    return ZELKUSB_ERR_NOT_READY;
  } catch (...) {
    return ZELKUSB_ERR_NOT_READY;
  }
}

SessionState& Session() {
  static SessionState state;
  return state;
}

UsbBackend& Session_Backend() {
  if (UsbBackend* b = Session().backend.load()) return *b;
  if (const UsbBackendSource source = gBackendSource.load()) return source();
  return LibusbBackend_Instance();
}

platform::Clock& Session_ClockInUse() {
  platform::Clock* c = Session().clock.load();
  return c ? *c : platform::SystemClock::Instance();
}

void Session_SetBackend(UsbBackend* backend) { Session().backend = backend; }
void Session_SetBackendSource(UsbBackendSource source) { gBackendSource = source; }
void Session_SetClock(platform::Clock* clock) { Session().clock = clock; }
int Session_State() { return Session().state.load(); }
bool Session_ServiceFailed() { return Session().serviceFailed.load(); }

}  // namespace tg::usb

using tg::usb::Session;

extern "C" ZELKUSB_API int ZELKUSB_Initialize(void) {
  return tg::usb::Boundary_Run([] {
    std::lock_guard<std::mutex> lock(Session().lifetime);
    return tg::usb::InitializeLocked(Session());
  });
}

extern "C" ZELKUSB_API void ZELKUSB_Finalize(void) {
  try {
    std::lock_guard<std::mutex> lock(Session().lifetime);
    tg::usb::FinalizeLocked(Session());
  } catch (...) {
  }
}

extern "C" ZELKUSB_API void ZELKUSB_SetLogLevel(int level, int usbLevel) {
  try {
    tg::usb::Logger_SetThreshold(level);
    std::lock_guard<std::mutex> lock(Session().lifetime);
    Session().usbLogLevel = usbLevel;
    tg::usb::ApplyUsbLogLevel(Session());
  } catch (...) {
  }
}

extern "C" ZELKUSB_API void ZELKUSB_SetLogMode(int toStdout, int toDebugger) {
  tg::usb::Logger_SetSinks(toStdout != 0, toDebugger != 0);
}
