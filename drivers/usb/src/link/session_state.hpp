// Module state of the session, shared by the files that make up the
// ZELKUSB_* lifetime (not part of the library's interface).
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tg/common/export_boundary.hpp"
#include "tg/usb/command_monitor.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/usb_link.hpp"

namespace tg::usb {

struct SessionState {
  SessionState() = default;
  // A process may exit (or unload the library) without ZELKUSB_Finalize: the
  // service thread is stopped and joined here. The USB context and the links
  // are left to the process's end.
  ~SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  // Serialises Initialize, Finalize and SetLogLevel against each other.
  std::mutex lifetime;
  std::atomic<UsbBackend*> backend{nullptr};
  std::atomic<platform::Clock*> clock{nullptr};
  std::atomic<UsbContext*> context{nullptr};
  std::atomic<int> state{kStateNotInitialised};
  std::atomic<bool> serviceFailed{false};
  std::atomic<int> usbLogLevel{0};

  std::thread serviceThread;
  std::future<void> serviceDone;
  std::atomic<bool> serviceStop{false};

  CommandMonitor monitor;

  // The links opened and not yet closed: Finalize closes them, and a handle
  // that is not here is refused instead of being used after it was freed.
  std::mutex linksMutex;
  std::set<UsbLink*> links;
  // The buffers of the last link closed, for the next one; at most one
  // pair, released at Finalize.
  LinkBuffers spareBuffers;

  // Seeds of the id counters of new links (used under the monitor).
  std::mt19937 random;
};

SessionState& Session();
UsbBackend& Session_Backend();
platform::Clock& Session_ClockInUse();

bool Session_IsLiveLink(UsbLink* link);
void Session_AddLink(UsbLink* link);
void Session_RemoveLink(UsbLink* link);
// The spare link buffers, left empty (see SessionState::spareBuffers).
LinkBuffers Session_TakeSpareBuffers();

// Starts and stops LibUsbServiceThread.
bool ServiceThread_Start(SessionState& s);
void ServiceThread_Stop(SessionState& s);

// Unhooks, closes and frees every live link (Finalize).
void Links_CloseAll(SessionState& s);
// Unhooks, closes and frees one link; returns the unhook status.
int Link_Close(UsbLink* link);

// The status that says what the exception being handled reports: memory
// that cannot be had, or a size beyond it (ZELKUSB_ERR_NO_MEMORY); a lock
// that cannot be taken, the command monitor's or another
// (ZELKUSB_ERR_NOT_READY, as when the monitor cannot be entered). Nothing
// else is thrown in the library; anything that is means the call could not
// run (ZELKUSB_ERR_NOT_READY). Call it only inside a catch block.
int Boundary_StatusOfException() noexcept;

// Runs f at the C boundary: no exception leaves the library.
template <typename F>
int Boundary_Run(F f) {
  return tg::Boundary_Guard(Boundary_StatusOfException, f);
}

}  // namespace tg::usb
