// The request thread: one request at a time, handed over under the request
// lock; the submitter waits until the thread has run it. Stopping joins the
// thread, so nothing it uses goes away under it.
#include "session/session.hpp"
#include "tg/common/export_boundary.hpp"

namespace tg::legacy {

namespace {
constexpr uint32_t kSettleMs = 30;
}

int Session::Worker_Start() {
  int expected = kWorkerStopped;
  if (!state_.compare_exchange_strong(expected, kWorkerStarting))
    return expected == kWorkerRunning ? 0 : kStatusLowLevel;
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    posted_ = nullptr;
    done_ = false;
    stop_ = false;
  }
  try {
    thread_ = std::thread([this] { ThreadLoop(); });
  } catch (const std::system_error&) {
    state_ = kWorkerStopped;
    return kStatusLowLevel;
  } catch (...) {
    // Memory for the thread: stopped as before, so that a later start tries again.
    state_ = kWorkerStopped;
    throw;
  }
  Clock().SleepMs(kSettleMs);
  state_ = kWorkerRunning;
  return 0;
}

void Session::Worker_Stop() {
  int expected = kWorkerRunning;
  if (!state_.compare_exchange_strong(expected, kWorkerStopping)) return;
  Clock().SleepMs(kSettleMs);
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    stop_ = true;
  }
  slotChanged_.notify_all();
  // A request being run finishes first: every exchange ends within its
  // link deadlines.
  thread_.join();
  state_ = kWorkerStopped;
}

void Session::ThreadLoop() {
  std::unique_lock<std::mutex> lock(slotMutex_);
  for (;;) {
    slotChanged_.wait(lock, [this] { return stop_ || (posted_ != nullptr && !done_); });
    if (posted_ && !done_) {
      if (stop_) {
        postedResult_ = kStatusLowLevel;
      } else {
        DriverRequest* request = posted_;
        lock.unlock();
        // Memory the request cannot have fails it, as its caller's own
        // allocations fail the call, rather than ending the thread; the
        // call is told, so that it answers the failure whatever its steps
        // make of the request's.
        const int result = tg::Boundary_Guard(
            [this] {
              NoteNoMemory();
              return kStatusLowLevel;
            },
            [&] { return std::visit([this](auto& r) { return Run(r); }, *request); });
        lock.lock();
        postedResult_ = result;
      }
      done_ = true;
      slotChanged_.notify_all();
    }
    if (stop_) return;
  }
}

int Session::Worker_Submit(DriverRequest& request) {
  if (state_.load() != kWorkerRunning) return kStatusLowLevel;
  std::lock_guard<std::recursive_mutex> requestLock(requestLock_);
  std::unique_lock<std::mutex> lock(slotMutex_);
  if (stop_) return kStatusLowLevel;
  posted_ = &request;
  postedResult_ = 0;
  done_ = false;
  slotChanged_.notify_all();
  slotChanged_.wait(lock, [this] { return done_ || (stop_ && posted_ == nullptr); });
  posted_ = nullptr;
  done_ = false;
  return postedResult_;
}

int Session::Worker_Lock() {
  if (state_.load() != kWorkerRunning) return kStatusLowLevel;
  requestLock_.lock();
  lockOwner_ = std::this_thread::get_id();
  ++lockDepth_;
  return 0;
}

int Session::Worker_Unlock() {
  if (lockOwner_.load() != std::this_thread::get_id() || lockDepth_ == 0) return kStatusLowLevel;
  if (--lockDepth_ == 0) lockOwner_ = std::thread::id();
  requestLock_.unlock();
  return 0;
}

}  // namespace tg::legacy
