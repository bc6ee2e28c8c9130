// The process-wide command monitor: one exchange, open or close at a time.
// It stands in for an auto-reset event created signalled, a critical section
// and the owner thread id; it exists only between Open() and Close(), and
// entering it outside that time fails at once. Not re-entrant.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tg::usb {

class CommandMonitor {
 public:
  void Open();
  // Invalidates the monitor; threads waiting to enter fail.
  void Close();
  // Waits until the monitor is free and takes it; false when it is closed.
  bool Enter();
  void Leave();
  // Threads waiting in Enter() at this moment.
  int Waiting();

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  bool valid_ = false;
  int waiting_ = 0;
  std::optional<std::thread::id> owner_;
};

// Enters a monitor for a scope; Entered() tells whether it succeeded.
class MonitorGuard {
 public:
  explicit MonitorGuard(CommandMonitor& monitor);
  ~MonitorGuard();
  MonitorGuard(const MonitorGuard&) = delete;
  MonitorGuard& operator=(const MonitorGuard&) = delete;
  bool Entered() const { return entered_; }

 private:
  CommandMonitor& monitor_;
  bool entered_;
};

}  // namespace tg::usb
