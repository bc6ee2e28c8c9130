#include "link/socket_registry.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "link/link.hpp"
#include "tg/platform/settings.hpp"

namespace tg::legacy {

namespace {

IoError ErrnoError(int e) {
  switch (e) {
    case ENOENT:
    case ECONNREFUSED:
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
      return IoError::kGone;
    case EACCES:
    case EPERM:
      return IoError::kDenied;
    default:
      return IoError::kFailed;
  }
}

int ConnectTo(const std::string& path, IoError* error) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) {
    *error = IoError::kFailed;
    return -1;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = IoError::kFailed;
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    *error = ErrnoError(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// poll for one event, up to timeoutMs; false on time-out.
bool Ready(int fd, short events, uint32_t timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(timeoutMs));
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // let the transfer report the error
  }
}

class SocketPipes final : public PipePair {
 public:
  SocketPipes(int in, int out, int control) : in_(in), out_(out), control_(control) {}
  ~SocketPipes() override {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (control_ >= 0) ::close(control_);
  }

  void Adopt(int in, int out, int control) {
    in_ = in;
    out_ = out;
    control_ = control;
  }

  IoError Read(uint8_t* buffer, size_t n, uint32_t timeoutMs, size_t* got) override {
    *got = 0;
    bool failed = false;
    if (!ReadyToRead(timeoutMs, &failed)) return IoError::kNone;
    if (failed) return IoError::kFailed;
    ssize_t r = ::recv(in_, buffer, n, MSG_DONTWAIT);
    if (r > 0) {
      *got = static_cast<size_t>(r);
      return IoError::kNone;
    }
    if (r == 0) return IoError::kGone;  // the device went away
    if (errno == EAGAIN || errno == EINTR) return IoError::kNone;
    return ErrnoError(errno);
  }

  IoError Write(const uint8_t* data, size_t n, uint32_t timeoutMs, size_t* written) override {
    *written = 0;
    while (*written < n) {
      if (!Ready(out_, POLLOUT, timeoutMs)) return IoError::kNone;
      ssize_t r = ::send(out_, data + *written, n - *written, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (r > 0) {
        *written += static_cast<size_t>(r);
      } else if (r < 0 && errno != EAGAIN && errno != EINTR) {
        return ErrnoError(errno);
      }
    }
    return IoError::kNone;
  }

  IoError ResetPipe() override { return Control(kControlResetPipe, 0); }
  IoError SetTransferSize(uint32_t bytes) override { return Control(kControlTransferSize, bytes); }

 private:
  // Waits up to timeoutMs for the read pipe, or for the device to tell on
  // CTL that the transfer failed (*failed); false on time-out.
  bool ReadyToRead(uint32_t timeoutMs, bool* failed) {
    for (;;) {
      if (control_ < 0) return Ready(in_, POLLIN, timeoutMs);
      pollfd p[2] = {{in_, POLLIN, 0}, {control_, POLLIN, 0}};
      const int r = ::poll(p, 2, static_cast<int>(timeoutMs));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r < 0;  // an error: let the transfer report it
      if (p[1].revents != 0 && TakeControlRecords()) {
        *failed = true;
        return true;
      }
      if (p[0].revents != 0) return true;
    }
  }

  // Reads what the device sent on CTL: true when it told of a failed
  // transfer. A CTL the device closed is given up.
  bool TakeControlRecords() {
    uint8_t bytes[64];
    const ssize_t r = ::recv(control_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
      ::close(control_);
      control_ = -1;
      return false;
    }
    bool failed = false;
    for (ssize_t i = 0; i < r; ++i) {
      pending_[pendingBytes_++] = bytes[i];
      if (pendingBytes_ < sizeof pending_) continue;
      pendingBytes_ = 0;
      uint32_t code = 0;
      for (int b = 0; b < 4; ++b) code |= uint32_t(pending_[b]) << (8 * b);
      failed = failed || code == kControlTransferFailed;
    }
    return failed;
  }

  IoError Control(uint32_t code, uint32_t value) {
    if (control_ < 0) return IoError::kNone;
    uint8_t record[8];
    for (int i = 0; i < 4; ++i) {
      record[i] = static_cast<uint8_t>(code >> (8 * i));
      record[4 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    ssize_t r = ::send(control_, record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL);
    return r == static_cast<ssize_t>(sizeof record) ? IoError::kNone : ErrnoError(errno);
  }

  int in_, out_, control_;
  uint8_t pending_[8] = {};  // a record from the device not yet whole
  size_t pendingBytes_ = 0;
};

}  // namespace

bool SocketFolderRegistry::Available() {
  struct stat folder {};
  return !root_.empty() && ::stat(root_.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

// The folder is read with the C library's calls: the standard library's
// directory iterator makes each entry's path where an allocation that fails
// ends the process. Memory that runs out here throws, so that a listing cut
// short is never taken for a class without interfaces.
std::vector<std::string> SocketFolderRegistry::List(int classIndex) {
  std::vector<std::string> paths;
  const std::string folder = root_ + "/" + Link_ClassName(classIndex);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return paths;  // no interface of the class
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno == ENOMEM) throw std::bad_alloc();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string path = folder + "/" + entry->d_name;
    struct stat pipe {};
    if (::stat((path + "/PIPE00").c_str(), &pipe) == 0) paths.push_back(std::move(path));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every path is made before the first connection, and the pipes object
// before the sockets are handed to it: memory that runs out on the way
// leaves no socket connected, which the scanner would take for the host's
// newest connection and answer on.
std::unique_ptr<PipePair> SocketFolderRegistry::Open(const std::string& path, IoError* error) {
  const std::string inPath = path + "/PIPE00", outPath = path + "/PIPE01", controlPath = path + "/CTL";
  auto pipes = std::make_unique<SocketPipes>(-1, -1, -1);
  const int in = ConnectTo(inPath, error);
  if (in < 0) return nullptr;
  const int out = ConnectTo(outPath, error);
  if (out < 0) {
    ::close(in);
    return nullptr;
  }
  IoError ignored = IoError::kNone;
  pipes->Adopt(in, out, ConnectTo(controlPath, &ignored));
  return pipes;
}

std::string Link_DeviceFolderSetting() {
  if (const char* v = std::getenv("VANTY_LEGACY_DEVDIR"); v && *v) return v;
  return platform::Settings_Get("LegacyDeviceFolder").value_or("");
}

}  // namespace tg::legacy
