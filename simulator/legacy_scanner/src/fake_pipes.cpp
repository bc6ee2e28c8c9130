/*
 * Fakes the device-interface pipes the host opens for a legacy scanner. AddInterface gives each
 * scanner a path under its class, List returns a class's paths in the order they were added, and
 * Open wraps the scanner behind a path in a ScannerPipes that reads from and writes to it
 * directly. There is no failure script and no trickle here; a read that finds nothing sleeps the
 * fake clock for its timeout instead.
 */
#include "tg/sim/legacy/fake_pipes.hpp"

namespace tg::sim::legacy {
namespace {

using tg::legacy::IoError;

class ScannerPipes final : public tg::legacy::PipePair {
 public:
  ScannerPipes(LegacyScanner& scanner, platform::FakeClock& clock) : scanner_(scanner), clock_(clock) {}

  IoError Read(uint8_t* buffer, size_t n, uint32_t timeoutMs, size_t* got) override {
    if (scanner_.Disconnected()) return IoError::kGone;
    // A request that failed inside the scanner fails the read of its reply.
    if (scanner_.TakeFailedTransfer()) return IoError::kFailed;
    *got = scanner_.Take(buffer, n);
    // An empty read costs the full timeout on the fake clock, as a blocking read with nothing to
    // return would.
    if (*got == 0) clock_.SleepMs(timeoutMs);
    return IoError::kNone;
  }
  IoError Write(const uint8_t* data, size_t n, uint32_t, size_t* written) override {
    if (scanner_.Disconnected()) return IoError::kGone;
    scanner_.Receive(data, n);
    *written = n;
    return IoError::kNone;
  }
  // Resetting the pipe and setting the transfer size have no effect on the simulation.
  IoError ResetPipe() override { return IoError::kNone; }
  IoError SetTransferSize(uint32_t) override { return IoError::kNone; }

 private:
  LegacyScanner& scanner_;
  platform::FakeClock& clock_;
};

}  // namespace

std::string FakePipes::AddInterface(int classIndex, LegacyScanner* scanner) {
  std::vector<std::string>& paths = classes_[classIndex];
  // Devices are numbered from 0 within each class: the second interface added to class 3 is
  // "class3/dev1".
  const std::string path = "class" + std::to_string(classIndex) + "/dev" + std::to_string(paths.size());
  paths.push_back(path);
  scanners_[path] = scanner;
  return path;
}

std::vector<std::string> FakePipes::List(int classIndex) {
  auto it = classes_.find(classIndex);
  return it == classes_.end() ? std::vector<std::string>{} : it->second;
}

std::unique_ptr<tg::legacy::PipePair> FakePipes::Open(const std::string& path, IoError* error) {
  auto it = scanners_.find(path);
  // An unknown path or a disconnected scanner fails with kGone and returns no pipes.
  if (it == scanners_.end() || it->second->Disconnected()) {
    *error = IoError::kGone;
    return nullptr;
  }
  return std::make_unique<ScannerPipes>(*it->second, clock_);
}

}  // namespace tg::sim::legacy
