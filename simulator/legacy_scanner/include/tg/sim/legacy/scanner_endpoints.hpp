// The simulated legacy scanner behind a real file descriptor: on the master
// side of a pseudo-terminal (the driver opens the terminal as its serial
// port), or serving a socket folder as the kernel driver's pipes. Each runs
// one thread, stopped and joined by the destructor.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::sim::legacy {

class PtyScanner {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  explicit PtyScanner(LegacyScanner& scanner);
  ~PtyScanner();
  PtyScanner(const PtyScanner&) = delete;
  PtyScanner& operator=(const PtyScanner&) = delete;
  // The terminal the driver opens.
  const std::string& DevicePath() const { return path_; }

 private:
  void Serve();
  LegacyScanner& scanner_;
  int master_ = -1, slave_ = -1, wake_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
};

// Control records the scanner received on CTL (code, value).
struct PipeControl {
  uint32_t code;
  uint32_t value;
};

// The record (code, value 0) the scanner sends the host on CTL when a
// request failed inside it: the host's transfer of its reply fails.
inline constexpr uint32_t kControlTransferFailed = 0x2200FF;

class SocketFolderScanner {
 public:
  // Creates root/classFolder/name with the sockets PIPE00, PIPE01 and CTL.
  // Throws std::runtime_error when they cannot be made.
  SocketFolderScanner(LegacyScanner& scanner, const std::string& root, const std::string& classFolder,
                      const std::string& name);
  ~SocketFolderScanner();
  SocketFolderScanner(const SocketFolderScanner&) = delete;
  SocketFolderScanner& operator=(const SocketFolderScanner&) = delete;
  const std::string& InterfacePath() const { return path_; }
  std::vector<PipeControl> Controls() const;

 private:
  void Serve();
  void KeepControls(std::vector<uint8_t>& control, const uint8_t* data, size_t n);
  void TellFailedTransfer(int control);
  LegacyScanner& scanner_;
  std::string path_;
  int listeners_[3] = {-1, -1, -1};  // PIPE00, PIPE01, CTL
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<PipeControl> controls_;
  std::thread thread_;
};

}  // namespace tg::sim::legacy
