// An auto-reset event that another library can signal through a file
// descriptor (an eventfd): a signal wakes one wait, and the wait that takes
// it resets the event.
#pragma once

#include <cstdint>

namespace tg::platform {

class AutoResetEvent {
 public:
  AutoResetEvent();
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;
  ~AutoResetEvent();

  bool Valid() const { return fd_ >= 0; }
  // The descriptor a signaller writes an 8-byte count to.
  int Fd() const { return fd_; }
  void Signal();
  // True when the event was signalled within timeoutMs (it is reset then).
  bool Wait(uint32_t timeoutMs);

 private:
  int fd_ = -1;
};

}  // namespace tg::platform
