/*
 * Carries bytes between a host and a LegacyScanner on a thread that each endpoint's constructor
 * starts: PtyScanner over a raw pseudo-terminal, SocketFolderScanner over three Unix sockets named
 * PIPE00, PIPE01 and CTL in one folder. Each thread polls its descriptors together with the read
 * end of a wake pipe. The destructor writes a byte to that pipe and joins the thread before
 * closing anything, so the thread never uses a closed descriptor. After each read the replies the
 * scanner queued are written out.
 */
#include "tg/sim/legacy/scanner_endpoints.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "tg/common/byte_reader.hpp"

namespace tg::sim::legacy {

namespace fs = std::filesystem;

namespace {

void MakePipe(int fds[2]) {
  // Non-blocking, so Wake never blocks on a full pipe.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
}

void Wake(int fd) {
  uint8_t b = 1;
  // The result is ignored: a pipe that is already full still wakes poll.
  [[maybe_unused]] ssize_t r = ::write(fd, &b, 1);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes everything, waiting while the peer's buffer is full; false when the
// peer is gone.
bool WriteAll(int fd, const uint8_t* p, size_t n, bool socket) {
  while (n > 0) {
    // MSG_NOSIGNAL makes a closed peer socket fail with EPIPE instead of raising SIGPIPE.
    ssize_t r = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    // Waits up to 100 ms for room, then tries again; any other error or a zero-byte write returns
    // false.
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd q{fd, POLLOUT, 0};
      ::poll(&q, 1, 100);
      continue;
    }
    return false;
  }
  return true;
}

void FlushReplies(LegacyScanner& scanner, int fd, bool socket) {
  uint8_t buffer[65536];
  // Take returns 0 once the queue is empty; on a failed write the bytes already taken are lost and
  // the rest stay queued.
  while (size_t n = scanner.Take(buffer, sizeof buffer))
    if (!WriteAll(fd, buffer, n, socket)) return;
}

int ListenAt(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL.
  if (path.size() >= sizeof a.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen at " + path);
  }
  return fd;
}

}  // namespace

PtyScanner::PtyScanner(LegacyScanner& scanner) : scanner_(scanner) {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  // Raw, so the terminal neither echoes nor translates the frames.
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // openpty wrote the slave's name; the host opens that terminal.
  path_ = name;
  // A serial link turns chunking off in the scanner's Parse.
  scanner_.SetSerialLink(true);
  MakePipe(wake_);
  thread_ = std::thread([this] { Serve(); });
}

PtyScanner::~PtyScanner() {
  Wake(wake_[1]);
  thread_.join();
  CloseFd(master_);
  CloseFd(slave_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

void PtyScanner::Serve() {
  uint8_t buffer[65536];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Any event on the wake pipe ends the thread.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    // Zero or failed reads are ignored and polling resumes.
    if (n <= 0) continue;
    scanner_.Receive(buffer, static_cast<size_t>(n));
    // A serial line has no way to tell of a failed request: the host's read
    // finds nothing.
    scanner_.TakeFailedTransfer();
    if (scanner_.Disconnected()) {
      // The cable is pulled: nothing more comes back.
      continue;
    }
    FlushReplies(scanner_, master_, false);
  }
}

SocketFolderScanner::SocketFolderScanner(LegacyScanner& scanner, const std::string& root,
                                         const std::string& classFolder, const std::string& name)
    : scanner_(scanner), path_((fs::path(root) / classFolder / name).string()) {
  // The interface folder is root/classFolder/name.
  fs::create_directories(path_);
  const char* names[3] = {"PIPE00", "PIPE01", "CTL"};
  // Index i here matches conn[i] in Serve: 0 carries replies, 1 requests, 2 controls.
  for (int i = 0; i < 3; ++i) listeners_[i] = ListenAt(path_ + "/" + names[i]);
  MakePipe(wake_);
  // Off the serial link, variants 3 and 5 use chunks.
  scanner_.SetSerialLink(false);
  thread_ = std::thread([this] { Serve(); });
}

SocketFolderScanner::~SocketFolderScanner() {
  Wake(wake_[1]);
  thread_.join();
  for (int& fd : listeners_) CloseFd(fd);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, ec);
}

// Controls come in as 8-byte records; memory the log cannot have loses the
// records of this read (the scanner itself keeps nothing of them).
void SocketFolderScanner::KeepControls(std::vector<uint8_t>& control, const uint8_t* data, size_t n) {
  // Guards controls_ against Controls called from another thread.
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    control.insert(control.end(), data, data + n);
    // A partial record waits in control for the next read: 12 bytes give one record and leave 4.
    while (control.size() >= 8) {
      controls_.push_back({GetU32le(&control[0]), GetU32le(&control[4])});
      control.erase(control.begin(), control.begin() + 8);
    }
  } catch (const std::bad_alloc&) {
    control.clear();
  }
}

void SocketFolderScanner::TellFailedTransfer(int control) {
  uint8_t record[8] = {};
  // The record holds the failure code in its first word and zero in its second.
  PutU32le(record, kControlTransferFailed);
  WriteAll(control, record, sizeof record, true);
}

std::vector<PipeControl> SocketFolderScanner::Controls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return controls_;
}

// One connection of each socket at a time: a newer one replaces the older.
// Requests come in on PIPE01, replies go out on PIPE00.
void SocketFolderScanner::Serve() {
  // A negative fd means no connection; poll skips it and reports no events.
  int conn[3] = {-1, -1, -1};
  std::vector<uint8_t> control;
  uint8_t buffer[65536];
  for (;;) {
    pollfd fds[7];
    for (int i = 0; i < 3; ++i) fds[i] = {listeners_[i], POLLIN, 0};
    for (int i = 0; i < 3; ++i) fds[3 + i] = {conn[i], static_cast<short>(POLLIN), 0};
    fds[6] = {wake_[0], POLLIN, 0};
    if (::poll(fds, 7, -1) < 0 && errno != EINTR) break;
    if (fds[6].revents) break;
    for (int i = 0; i < 3; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int c = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // While disconnected, new connections are refused at once.
      if (scanner_.Disconnected()) {
        ::close(c);
        continue;
      }
      CloseFd(conn[i]);
      conn[i] = c;
    }
    for (int i = 0; i < 3; ++i) {
      if (conn[i] < 0 || !(fds[3 + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(conn[i], buffer, sizeof buffer, MSG_DONTWAIT);
      // End of stream or a hard error closes only that connection.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        CloseFd(conn[i]);
        continue;
      }
      if (n < 0) continue;
      // Bytes arriving on PIPE00 are read and dropped.
      if (i == 1) {
        scanner_.Receive(buffer, static_cast<size_t>(n));
        // Without a CTL connection the failure is still taken, and so never reported.
        if (scanner_.TakeFailedTransfer() && conn[2] >= 0) TellFailedTransfer(conn[2]);
      }
      if (i == 2) KeepControls(control, buffer, static_cast<size_t>(n));
    }
    // A disconnect closes every connection; new ones are refused until Reconnect.
    if (scanner_.Disconnected()) {
      for (int& c : conn) CloseFd(c);
      continue;
    }
    // Without a PIPE00 connection the replies stay queued.
    if (conn[0] >= 0) FlushReplies(scanner_, conn[0], true);
  }
  for (int& c : conn) CloseFd(c);
}

}  // namespace tg::sim::legacy
