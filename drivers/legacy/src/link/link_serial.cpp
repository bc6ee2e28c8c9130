#include "link/link_serial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "tg/platform/settings.hpp"
#include "vanty.h"

namespace tg::legacy {

std::string Link_SerialDevice(int n) {
  const std::optional<std::string> setting = platform::Settings_Get("LegacySerialDevice" + std::to_string(n));
  return setting && !setting->empty() ? *setting : "/dev/ttyS" + std::to_string(n - 1);
}

namespace {

constexpr size_t kSerialChunk = 16384;
constexpr int kByteIntervalMs = 200;

// The port's own time-outs are wall-clock deadlines, as a serial device keeps
// them; they bound every wait, so no read hangs on a silent scanner.
int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - WallMs();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

int SerialLink::Open(const std::string& device) {
  Close();
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return VANTY_ERR_CANNOT_OPEN;
  termios t{};
  if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return VANTY_ERR_PORT_SETUP;
  }
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, B115200) != 0 || ::cfsetospeed(&t, B115200) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
    ::close(fd);
    return VANTY_ERR_PORT_SETUP;
  }
  fd_ = fd;
  return 0;
}

void SerialLink::Close() {
  if (fd_ < 0) return;
  ::tcflush(fd_, TCIOFLUSH);
  ::ioctl(fd_, TIOCNXCL);  // the next open may come from anyone again
  ::close(fd_);
  fd_ = -1;
}

int SerialLink::SetTimeout(uint32_t ms) {
  if (fd_ < 0) return VANTY_ERR_CANNOT_OPEN;
  timeoutMs_ = ms;
  return 0;
}

// Returns when the chunk is full, the link time-out has passed since its
// start, or 200 ms passed without a byte once one came.
size_t SerialLink::ReadChunk(uint8_t* buffer, size_t n) {
  size_t got = 0;
  const int64_t total = WallMs() + timeoutMs_;
  while (got < n) {
    int64_t deadline = got == 0 ? total : std::min(total, WallMs() + kByteIntervalMs);
    if (!WaitFor(fd_, POLLIN, deadline)) break;
    ssize_t r = ::read(fd_, buffer + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return got;
}

size_t SerialLink::WriteChunk(const uint8_t* data, size_t n) {
  size_t done = 0;
  const int64_t deadline = WallMs() + timeoutMs_;
  while (done < n) {
    if (!WaitFor(fd_, POLLOUT, deadline)) break;
    ssize_t r = ::write(fd_, data + done, n - done);
    if (r > 0) {
      done += static_cast<size_t>(r);
    } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  return done;
}

int SerialLink::Transfer(bool reading, uint8_t* buffer, size_t n, size_t* moved) {
  if (fd_ < 0) return VANTY_ERR_CANNOT_OPEN;
  while (*moved < n) {
    size_t want = std::min(kSerialChunk, n - *moved);
    size_t done = reading ? ReadChunk(buffer + *moved, want) : WriteChunk(buffer + *moved, want);
    *moved += done;
    if ((reading && done == 0) || (!reading && done < want)) {
      Close();
      return VANTY_ERR_TRANSFER;
    }
  }
  return 0;
}

}  // namespace tg::legacy
