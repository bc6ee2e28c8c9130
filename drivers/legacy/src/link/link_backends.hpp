// The outside components a legacy link runs on, each behind a small
// interface: the kernel driver's device interfaces (two pipes each), the FTDI
// bridge library by role, and the name of a serial device. Production code
// gets the socket-folder or libusb registry and libftdi1; tests get fakes or
// the simulated scanner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tg::legacy {

// How a transfer of the kernel driver or the FTDI library failed; the link
// turns these into statuses (gone 118, denied 116, anything else 110).
enum class IoError { kNone = 0, kGone, kDenied, kFailed };

// The read pipe and the write pipe of one opened device interface.
class PipePair {
 public:
  virtual ~PipePair() = default;
  // Reads at most n bytes, waiting at most timeoutMs for the first of them.
  // *got = 0 with kNone means nothing came in time.
  virtual IoError Read(uint8_t* buffer, size_t n, uint32_t timeoutMs, size_t* got) = 0;
  // Writes n bytes within timeoutMs; *written says how many went out.
  virtual IoError Write(const uint8_t* data, size_t n, uint32_t timeoutMs, size_t* written) = 0;
  // The read pipe's controls: reset, and the size of the transfer to come.
  virtual IoError ResetPipe() = 0;
  virtual IoError SetTransferSize(uint32_t bytes) = 0;
};

// The kernel driver's device interfaces, by class index 0..13.
class DeviceInterfaceRegistry {
 public:
  virtual ~DeviceInterfaceRegistry() = default;
  // False when the registry cannot be used at all (no folder, no library).
  virtual bool Available() = 0;
  // Paths of the present interfaces of a class, in index order.
  virtual std::vector<std::string> List(int classIndex) = 0;
  // Opens both pipes of an interface; nullptr with *error set on failure.
  virtual std::unique_ptr<PipePair> Open(const std::string& path, IoError* error) = 0;
};

// The FTDI bridge library by role. Every call returns 0 on success, else the
// library's non-zero status. Handles are opaque non-zero values.
class FtdiApi {
 public:
  using Handle = uintptr_t;
  virtual ~FtdiApi() = default;
  virtual int DeviceCount(int* count) = 0;
  virtual int Description(int index, std::string* text) = 0;
  virtual int SerialNumber(int index, std::string* text) = 0;
  virtual int Open(int index, Handle* handle) = 0;
  virtual int Close(Handle handle) = 0;
  virtual int Read(Handle handle, uint8_t* buffer, uint32_t n, uint32_t* got) = 0;
  virtual int Write(Handle handle, const uint8_t* data, uint32_t n, uint32_t* written) = 0;
  virtual int ResetDevice(Handle handle) = 0;
  virtual int Purge(Handle handle, uint32_t mask) = 0;
  virtual int SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) = 0;
  virtual int QueueStatus(Handle handle, uint32_t* queued) = 0;
  virtual int SetLatencyTimer(Handle handle, uint8_t ms) = 0;
  virtual int LatencyTimer(Handle handle, uint8_t* ms) = 0;
  virtual int SetUsbParameters(Handle handle, uint32_t inSize, uint32_t outSize) = 0;
  // A status query whose value nobody uses; only its success counts.
  virtual int Query(Handle handle, uint32_t* value) = 0;
  virtual int StopInTask(Handle handle) = 0;
  virtual int RestartInTask(Handle handle) = 0;
  virtual int SetResetPipeRetryCount(Handle handle, uint32_t count) = 0;
  virtual int ResetPort(Handle handle) = 0;
  virtual int CyclePort(Handle handle) = 0;
  virtual int DriverVersion(Handle handle, uint32_t* version) = 0;
  virtual int LibraryVersion(uint32_t* version) = 0;
};

// The description an FTDI bridge of a scanner carries.
inline constexpr const char* kScannerBridgeDescription = "Tessarigon Device";

}  // namespace tg::legacy
