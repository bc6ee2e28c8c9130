#include "tg/usb/command_monitor.hpp"

#include "tg/usb/logger.hpp"

namespace tg::usb {

void CommandMonitor::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  valid_ = true;
  owner_.reset();
}

void CommandMonitor::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    valid_ = false;
    owner_.reset();
  }
  freed_.notify_all();
}

bool CommandMonitor::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  freed_.wait(lock, [this] { return !valid_ || !owner_; });
  --waiting_;
  if (!valid_) return false;
  owner_ = std::this_thread::get_id();
  return true;
}

void CommandMonitor::Leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_.reset();
  }
  freed_.notify_one();
}

int CommandMonitor::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

MonitorGuard::MonitorGuard(CommandMonitor& monitor) : monitor_(monitor), entered_(monitor.Enter()) {
  if (!entered_) LogMessage(LogLevel::kDebug, "Zelk_MonitorEnter", "Wait event failure");
}

MonitorGuard::~MonitorGuard() {
  if (entered_) monitor_.Leave();
}

}  // namespace tg::usb
