#include "tg/platform/auto_reset_event.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace tg::platform {

AutoResetEvent::AutoResetEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AutoResetEvent::~AutoResetEvent() {
  if (fd_ >= 0) close(fd_);
}

void AutoResetEvent::Signal() {
  if (fd_ >= 0) (void)eventfd_write(fd_, 1);
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, int(timeoutMs));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  eventfd_t count = 0;
  return eventfd_read(fd_, &count) == 0 && count > 0;
}

}  // namespace tg::platform
