// An FTDI bridge library with simulated legacy scanners behind its devices,
// on a fake clock: every queue query costs `pollCostMs`, and the bridge hands
// over at most `trickle` bytes per millisecond (0: all that is queued), so
// the driver's adaptive reads and time limits run without waiting. Calls can
// be made to fail, and every call is logged by role.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "link/link_backends.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::sim::legacy {

class FakeFtdi final : public tg::legacy::FtdiApi {
 public:
  explicit FakeFtdi(platform::FakeClock& clock) : clock_(clock) {}

  // A device with a scanner behind it (nullptr: a bridge that answers
  // nothing); returns its index.
  int AddDevice(LegacyScanner* scanner, std::string serial, std::string description = kDescription);
  void SetTrickle(uint32_t bytesPerMs) { trickle_ = bytesPerMs; }
  void SetPollCostMs(uint32_t ms) { pollCostMs_ = ms; }
  // The next `times` calls of a role fail (role names as in calls()).
  void FailNext(const std::string& role, int times) { failures_[role] = times; }
  // Roles called so far, in order ("open", "stopInTask", "read", ...).
  const std::vector<std::string>& Calls() const { return calls_; }
  // The bytes of every successful write, in order.
  const std::vector<std::vector<uint8_t>>& Writes() const { return writes_; }
  int OpenHandles() const { return openHandles_; }
  uint32_t LastReadTimeoutMs() const { return readTimeoutMs_; }
  uint32_t LastInTransferSize() const { return inTransferSize_; }

  int DeviceCount(int* count) override;
  int Description(int index, std::string* text) override;
  int SerialNumber(int index, std::string* text) override;
  int Open(int index, Handle* handle) override;
  int Close(Handle handle) override;
  int Read(Handle handle, uint8_t* buffer, uint32_t n, uint32_t* got) override;
  int Write(Handle handle, const uint8_t* data, uint32_t n, uint32_t* written) override;
  int ResetDevice(Handle handle) override;
  int Purge(Handle handle, uint32_t mask) override;
  int SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) override;
  int QueueStatus(Handle handle, uint32_t* queued) override;
  int SetLatencyTimer(Handle handle, uint8_t ms) override;
  int LatencyTimer(Handle handle, uint8_t* ms) override;
  int SetUsbParameters(Handle handle, uint32_t inSize, uint32_t outSize) override;
  int Query(Handle handle, uint32_t* value) override;
  int StopInTask(Handle handle) override;
  int RestartInTask(Handle handle) override;
  int SetResetPipeRetryCount(Handle handle, uint32_t count) override;
  int ResetPort(Handle handle) override;
  int CyclePort(Handle handle) override;
  int DriverVersion(Handle handle, uint32_t* version) override;
  int LibraryVersion(uint32_t* version) override;

  static constexpr const char* kDescription = "Tessarigon Device";
  static constexpr int kDeviceNotFound = 2;
  static constexpr int kIoError = 4;

 private:
  struct Device {
    LegacyScanner* scanner;
    std::string serial, description;
    bool open = false;
  };
  // Logs the call; non-zero when it is to fail or the handle is bad.
  int Enter(const char* role, Handle handle = 0, bool needsHandle = false);
  Device* Find(Handle handle);

  platform::FakeClock& clock_;
  std::vector<Device> devices_;
  std::map<std::string, int> failures_;
  std::vector<std::string> calls_;
  std::vector<std::vector<uint8_t>> writes_;
  uint32_t trickle_ = 0;
  uint32_t pollCostMs_ = 1;
  uint64_t budget_ = 0;
  int openHandles_ = 0;
  uint32_t readTimeoutMs_ = 0;
  uint32_t inTransferSize_ = 0;
};

}  // namespace tg::sim::legacy
