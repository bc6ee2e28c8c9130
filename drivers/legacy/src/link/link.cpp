#include "link/link.hpp"

#include <algorithm>
#include <cstring>

#include "link/link_serial.hpp"
#include "vanty.h"

namespace tg::legacy {

namespace {

constexpr size_t kPipeReadChunk = 1331200;
constexpr int kPipeWatchdogTimeouts = 40;  // a pipe read gives up after 40 link time-outs of silence
constexpr uint32_t kFtdiWriteChunk = 524288;
constexpr uint32_t kFtdiReadChunk = 65536;
constexpr int kFtdiDeviceGone = 2;

int MapIo(IoError e) {
  switch (e) {
    case IoError::kNone:
      return 0;
    case IoError::kGone:
      return VANTY_ERR_NO_SCANNER;
    case IoError::kDenied:
      return VANTY_ERR_CANNOT_OPEN;
    default:
      return VANTY_ERR_TRANSFER;
  }
}

int MapFtdi(int status) { return status == kFtdiDeviceGone ? VANTY_ERR_NO_SCANNER : VANTY_ERR_TRANSFER; }

}  // namespace

Link::Link(LinkEnvironment environment)
    : env_(std::move(environment)),
      clock_(env_.clock ? env_.clock : &platform::SystemClock::Instance()),
      serial_(std::make_unique<SerialLink>()) {}

Link::~Link() {
  CloseUsb();
  serial_->Close();
}

bool Link::UsbOpen() const { return pipes_ != nullptr || ftdiHandle_ != 0; }
bool Link::SerialOpen() const { return serial_->IsOpen(); }
bool Link::FtdiInUse() const { return ftdiInUse_ && ftdiHandle_ != 0; }

int Link::Open(uint16_t port, int driver, uint32_t timeoutMs) {
  if (IsUsb(port, driver)) {
    CloseUsb();
    int r = driver == kDriverListSlot ? OpenRow(port) : OpenUsbByPort(port, driver);
    if (r != 0) return r;
    // A fresh pipe, then the caller's time-out; neither result counts.
    if (pipes_) pipes_->ResetPipe();
    SetTimeout(port, driver, timeoutMs);
    return 0;
  }
  if (IsSerial(port, driver)) {
    std::string name =
        env_.serialDevice ? env_.serialDevice(port - kPortSerialBase) : Link_SerialDevice(port - kPortSerialBase);
    int r = serial_->Open(name);
    if (r != 0) return r;
    return SetTimeout(port, driver, timeoutMs);
  }
  return VANTY_ERR_NO_TRANSPORT;
}

int Link::OpenUsbByPort(uint16_t port, int driver) {
  int classIndex = Link_ClassOfPort(port, driver);
  if (classIndex < 0) return VANTY_ERR_NO_SCANNER;
  if (env_.registry && !env_.registry->Available()) return VANTY_ERR_NO_SCANNER;
  std::string path;
  if (FindInstance(classIndex, 0, &path)) {
    if (OpenPipes(path) != 0) return VANTY_ERR_CANNOT_OPEN;
    ftdiInUse_ = false;
    return 0;
  }
  if (env_.ftdi && OpenFtdi(0) == 0) {
    ftdiInUse_ = true;
    return 0;
  }
  return VANTY_ERR_NO_SCANNER;
}

bool Link::FindInstance(int classIndex, int k, std::string* path) {
  if (!env_.registry) return false;
  int openable = 0;
  for (const std::string& candidate : env_.registry->List(classIndex)) {
    IoError error = IoError::kNone;
    if (!env_.registry->Open(candidate, &error)) continue;
    if (openable++ == k) {
      *path = candidate;
      return true;
    }
  }
  return false;
}

int Link::OpenPipes(const std::string& path) {
  if (!env_.registry) return VANTY_ERR_CANNOT_OPEN;
  IoError error = IoError::kNone;
  pipes_ = env_.registry->Open(path, &error);
  return pipes_ ? 0 : VANTY_ERR_CANNOT_OPEN;
}

int Link::OpenRow(int slot) {
  if (slot < 0 || slot >= kLinkRows || table_[slot].path[0] == 0) return VANTY_ERR_NO_SCANNER;
  const LinkEntry& e = table_[slot];
  if (e.ftdiIndex >= 0) {
    if (!env_.ftdi || OpenFtdi(e.ftdiIndex) != 0) return VANTY_ERR_CANNOT_OPEN;
    ftdiInUse_ = true;
    return 0;
  }
  if (OpenPipes(e.path) != 0) return VANTY_ERR_CANNOT_OPEN;
  ftdiInUse_ = false;
  return 0;
}

int Link::OpenFtdi(int index) {
  FtdiApi& f = *env_.ftdi;
  std::string serial;
  FtdiApi::Handle h = 0;
  if (f.SerialNumber(index, &serial) != 0 || f.Open(index, &h) != 0) return kStatusLowLevel;
  ++ftdiHandles_;
  uint32_t version = 0;
  f.LibraryVersion(&version);
  f.DriverVersion(h, &version);
  auto fail = [&](int code) {
    f.Close(h);
    --ftdiHandles_;
    return code;
  };
  int tries = 0;
  while (f.StopInTask(h) != 0)
    if (++tries == 10) return fail(VANTY_ERR_LOW_LEVEL_2);
  if (f.Purge(h, 1) != 0 || f.ResetDevice(h) != 0) return fail(kStatusLowLevel);
  tries = 0;
  while (f.RestartInTask(h) != 0)
    if (++tries == 20) return fail(VANTY_ERR_LOW_LEVEL_3);
  if (!ftdiSetUpDone_) {
    uint8_t latency = 0;
    uint32_t value = 0;
    bool ok = f.SetTimeouts(h, 15000 / 5, 15000 / 5) == 0 && f.SetUsbParameters(h, 65536, 0) == 0;
    if (ok) f.LatencyTimer(h, &latency);
    ok = ok && f.SetLatencyTimer(h, 2) == 0 && f.SetResetPipeRetryCount(h, 100) == 0 && f.Query(h, &value) == 0 &&
         f.SetTimeouts(h, 400, 400) == 0;
    if (!ok) return fail(kStatusLowLevel);
    ftdiTimeoutMs_ = kDefaultLinkTimeoutMs;
    ftdiSetUpDone_ = true;
  }
  ftdiHandle_ = h;
  return 0;
}

int Link::CloseUsb() {
  pipes_.reset();
  if (ftdiHandle_ == 0) return 0;
  int r = env_.ftdi->Close(ftdiHandle_);
  --ftdiHandles_;
  ftdiHandle_ = 0;
  return r == 0 ? 0 : kStatusLowLevel;
}

int Link::OpenEntry(int slot, uint32_t timeoutMs, int* byteOrder, int* variant, int* family) {
  CloseUsb();
  int r = OpenRow(slot);
  if (r != 0) return r;
  *byteOrder = table_[slot].byteOrder;
  *variant = table_[slot].variant;
  *family = table_[slot].family;
  SetTimeout(static_cast<uint16_t>(slot), kDriverListSlot, timeoutMs);
  return 0;
}

int Link::Close(uint16_t port, int driver) {
  if (IsUsb(port, driver)) {
    CloseUsb();
    return 0;
  }
  if (IsSerial(port, driver)) {
    serial_->Close();
    return 0;
  }
  return VANTY_ERR_NO_TRANSPORT;
}

int Link::SetTimeout(uint16_t port, int driver, uint32_t ms) {
  if (IsUsb(port, driver)) {
    if (FtdiInUse()) {
      ftdiTimeoutMs_ = ms;
      int r = env_.ftdi->SetTimeouts(ftdiHandle_, ms / 5, ms / 5);
      return r == 0 ? 0 : MapFtdi(r);
    }
    pipeTimeoutMs_ = ms;
    return 0;
  }
  if (IsSerial(port, driver)) return serial_->SetTimeout(ms);
  return VANTY_ERR_NO_TRANSPORT;
}

int Link::GetTimeout(uint16_t port, int driver, int* ms) {
  if (IsUsb(port, driver)) {
    *ms = static_cast<int>(FtdiInUse() ? ftdiTimeoutMs_ : pipeTimeoutMs_);
    return 0;
  }
  if (IsSerial(port, driver)) {
    if (!serial_->IsOpen()) return VANTY_ERR_CANNOT_OPEN;
    *ms = static_cast<int>(serial_->TimeoutMs());
    return 0;
  }
  return VANTY_ERR_NO_TRANSPORT;
}

void Link::BeginCall() {
  if (callDepth_++ > 0) return;
  callGaveUp_ = false;
  callDeadline_ = clock_->NowMs() + kCallWaitBoundMs;
}

void Link::EndCall() {
  if (--callDepth_ > 0) return;
  callDeadline_ = kNoCallDeadline;
  callGaveUp_ = false;
}

bool Link::CallOverdue() const {
  const uint64_t deadline = callDeadline_.load();
  return deadline != kNoCallDeadline && clock_->NowMs() >= deadline;
}

// A failure past the call's bound: the call has waited its time, and no
// further read or write of it waits.
int Link::AfterCallBound(int r) {
  if (r != 0 && CallOverdue()) callGaveUp_ = true;
  return r;
}

int Link::Read(uint16_t port, int driver, uint8_t* buffer, size_t n, size_t* received) {
  if (callGaveUp_) {
    if (received) *received = 0;
    return VANTY_ERR_TRANSFER_THREAD;
  }
  size_t got = 0;
  int r;
  if (IsUsb(port, driver))
    r = UsbRead(port, buffer, n, &got);
  else if (IsSerial(port, driver))
    r = serial_->Transfer(true, buffer, n, &got);
  else
    r = VANTY_ERR_NO_TRANSPORT;
  if (received) *received = got;
  return AfterCallBound(r);
}

int Link::Write(uint16_t port, int driver, const uint8_t* data, size_t n) {
  if (callGaveUp_) return VANTY_ERR_TRANSFER_THREAD;
  if (IsUsb(port, driver)) return AfterCallBound(UsbWrite(data, n));
  if (IsSerial(port, driver)) {
    size_t moved = 0;
    return AfterCallBound(serial_->Transfer(false, const_cast<uint8_t*>(data), n, &moved));
  }
  return VANTY_ERR_NO_TRANSPORT;
}

int Link::UsbRead(uint16_t port, uint8_t* buffer, size_t n, size_t* received) {
  if (!UsbOpen()) return VANTY_ERR_NO_SCANNER;
  size_t got = 0;
  uint32_t timeoutMs = FtdiInUse() ? ftdiTimeoutMs_ : pipeTimeoutMs_;
  int r = FtdiInUse() ? FtdiRead(buffer, n, &got) : PipeRead(buffer, n, &got);
  lastUsbReceived_ = got;
  *received = got;
  if (r != 0) {
    if (r != VANTY_ERR_TRANSFER && r != VANTY_ERR_TRANSFER_THREAD && got == 0) ResetPort(port);
  } else if (got == n) {
    return 0;
  } else if (got > 0) {
    r = VANTY_ERR_PARTIAL_READ;
  } else {
    if (!CallOverdue()) clock_->SleepMs(timeoutMs);
    r = VANTY_ERR_NO_DATA;
  }
  if (r != VANTY_ERR_TRANSFER) CloseUsb();
  return r;
}

int Link::UsbWrite(const uint8_t* data, size_t n) {
  if (!UsbOpen()) return VANTY_ERR_NO_SCANNER;
  size_t written = 0;
  uint32_t timeoutMs = FtdiInUse() ? ftdiTimeoutMs_ : pipeTimeoutMs_;
  int r;
  if (FtdiInUse()) {
    r = FtdiWrite(data, n, &written);
  } else {
    r = MapIo(pipes_->Write(data, n, timeoutMs, &written));
  }
  if (r == 0 && written < n) {
    if (!CallOverdue()) clock_->SleepMs(timeoutMs);
    r = VANTY_ERR_SHORT_WRITE;
  }
  if (r != 0) CloseUsb();
  return r;
}

// Chunks until all n bytes are in; a chunk that brings nothing within the
// time-out is issued again, up to the watchdog's limit or the call's bound.
int Link::PipeRead(uint8_t* buffer, size_t n, size_t* got) {
  int silent = 0;
  while (*got < n) {
    size_t g = 0;
    IoError e = pipes_->Read(buffer + *got, std::min(kPipeReadChunk, n - *got), pipeTimeoutMs_, &g);
    if (e != IoError::kNone) return MapIo(e);
    *got += g;
    if (g == 0 && (++silent == kPipeWatchdogTimeouts || CallOverdue())) return VANTY_ERR_TRANSFER_THREAD;
  }
  return 0;
}

// Success with fewer bytes than asked when the time ran out; the caller
// turns that into 114 or 126.
int Link::FtdiRead(uint8_t* buffer, size_t n, size_t* got) {
  FtdiApi& f = *env_.ftdi;
  const uint32_t t = ftdiTimeoutMs_;
  const FtdiReadLimits sized = Link_FtdiStartLimits(n, t);
  FtdiReadLimits limits = sized;
  const uint64_t start = clock_->NowMs();
  uint64_t lastByte = 0;
  bool anyByte = false;
  for (;;) {
    size_t remaining = n - *got;
    uint32_t want = static_cast<uint32_t>(std::min<size_t>(remaining, kFtdiReadChunk));
    uint32_t threshold =
        remaining > kFtdiReadChunk ? 1024 : static_cast<uint32_t>(std::min<size_t>(remaining / 16, 1024));
    uint32_t queued = 0;
    int status = f.QueueStatus(ftdiHandle_, &queued);
    uint64_t idle = 0;
    bool arrived = false;
    if (status == 0 && queued >= threshold && queued > 0 && want > 0) {
      uint32_t g = 0;
      status = f.Read(ftdiHandle_, buffer + *got, std::min(want, queued), &g);
      if (status == 0 && g > 0) {
        *got += g;
        lastByte = clock_->NowMs();
        anyByte = true;
        arrived = true;
      }
    }
    if (status != 0) return MapFtdi(status);
    if (!arrived) {
      idle = anyByte ? clock_->NowMs() - lastByte : 0;
      clock_->SleepMs(0);
    }
    uint64_t total = clock_->NowMs() - start;
    if (*got > 0 && *got * 100 / n < 70 && total <= limits.totalMs && idle <= t / 5 && *got > n / 3 && total >= 16) {
      uint64_t estimate =
          n >= 2000000 || total + 8 >= 1000 ? (n / 10) * (total + 8) / (*got / 10) : n * (total + 8) / *got;
      uint64_t limit = std::min<uint64_t>(2 * estimate, sized.totalMs);
      limits.totalMs = static_cast<uint32_t>(std::max<uint64_t>(limit, t / 5));
      limits.idleMs = t / 5 >= 8 ? t / 5 - 8 : 0;
    }
    if (*got == n) return 0;
    if (total >= limits.totalMs || idle >= limits.idleMs) return 0;
  }
}

int Link::FtdiWrite(const uint8_t* data, size_t n, size_t* written) {
  FtdiApi& f = *env_.ftdi;
  const uint64_t start = clock_->NowMs();
  while (*written < n) {
    if (clock_->NowMs() - start >= ftdiTimeoutMs_) return 0;  // short: the caller gives 119
    uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(n - *written, kFtdiWriteChunk));
    uint32_t w = 0;
    int status = f.Write(ftdiHandle_, data + *written, chunk, &w);
    if (status != 0) return MapFtdi(status);
    *written += w;
  }
  return 0;
}

int Link::ResetPort(uint16_t port) {
  int slot = port <= kResetRowLast ? port : 0;
  if (!UsbOpen()) {
    int r = OpenRow(slot);
    if (r != 0) return r;
  }
  if (FtdiInUse()) {
    env_.ftdi->ResetPort(ftdiHandle_);
    env_.ftdi->CyclePort(ftdiHandle_);
    if (!CallOverdue()) clock_->SleepMs(1000);
  } else if (pipes_) {
    pipes_->ResetPipe();
  }
  CloseUsb();
  return OpenRow(slot);
}

int Link::SetTransferSize(uint32_t n) {
  if (!UsbOpen()) return VANTY_ERR_CANNOT_OPEN;
  if (FtdiInUse()) {
    uint32_t in = std::clamp<uint32_t>(n, 64, 65536);
    return env_.ftdi->SetUsbParameters(ftdiHandle_, in, 0) == 0 ? 0 : VANTY_ERR_CANNOT_OPEN;
  }
  return pipes_->SetTransferSize(n) == IoError::kNone ? 0 : VANTY_ERR_CANNOT_OPEN;
}

}  // namespace tg::legacy
