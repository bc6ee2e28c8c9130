// The link to a legacy scanner: the kernel driver's pipes, an FTDI bridge or
// a serial port, chosen by port code and driver number; opening, closing,
// moving bytes with the time-outs each transport needs, resetting a USB port,
// and the table of attached scanners. No frames here: the protocol layer
// reads and writes through Read and Write. Every result is a VantyStatus.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/link_backends.hpp"
#include "tg/legacy/scanner_codes.hpp"
#include "tg/platform/clock.hpp"

namespace tg::legacy {

class SerialLink;

inline constexpr int kLinkRows = 30;
inline constexpr int kInterfaceClasses = 14;
// A port reset reopens the row of its port code up to this one, else row 0.
inline constexpr int kResetRowLast = 10;
// The kernel driver's interface classes (0 to 13) by the scanners they
// serve: classes 0 to 9 the first model line (port code 0, then 101 to 109),
// class 10 the Veyra-D line, 11 to 13 the Ostrin line on protocol variants
// 3, 4 and 2.
enum InterfaceClassIndex : int {
  kClassFirstLine = 0,
  kClassFirstLineLast = 9,
  kClassVeyraD = 10,
  kClassOstrin = 11,
  kClassOstrinVariant4 = 12,
  kClassOstrinVariant2 = 13,
};
inline constexpr uint32_t kDefaultLinkTimeoutMs = 2000;
// How long a call of the driver interface waits on a scanner that does not
// answer (Link::BeginCall): past this, its waits end.
inline constexpr uint32_t kCallWaitBoundMs = 60000;

// One row of the attached-scanner table; an empty path marks an unused row.
struct LinkEntry {
  int32_t ftdiIndex = -1;  // FTDI device index, or -1 for a kernel-driver interface
  char path[256] = {};     // interface path, or the bridge's serial number
  int32_t byteOrder = 0;   // 1 big-endian fields on the wire, 2 little-endian
  int32_t variant = 0;
  int32_t family = 0;
};

// The link setting of an interface class: byte order, variant, family.
struct LinkTriple {
  int byteOrder;
  int variant;
  int family;
};
LinkTriple Link_ClassTriple(int classIndex);
inline constexpr LinkTriple kFtdiTriple = {kLinkLittleEndian, kVariantOstrin, kFamilyOstrin};
// Fixed text of each interface class (the socket folder's sub-folder names).
const char* Link_ClassName(int classIndex);
// The class a port code opens, or -1.
int Link_ClassOfPort(uint16_t port, int driver);

// What a link runs on. Unset members mean "not present": no registry gives
// 118 on kernel-driver opens (10 on enumeration), no FTDI library no bridges.
struct LinkEnvironment {
  platform::Clock* clock = nullptr;  // the system clock when unset
  DeviceInterfaceRegistry* registry = nullptr;
  FtdiApi* ftdi = nullptr;
  // The device name of serial port number n (1 for port code 10); the
  // default is the setting's (Link_SerialDevice).
  std::function<std::string(int)> serialDevice;
};

class Link {
 public:
  explicit Link(LinkEnvironment environment);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  static bool IsUsb(uint16_t port, int driver);
  static bool IsSerial(uint16_t port, int driver);

  int Open(uint16_t port, int driver, uint32_t timeoutMs);
  int OpenEntry(int slot, uint32_t timeoutMs, int* byteOrder, int* variant, int* family);
  int Close(uint16_t port, int driver);
  // Reads exactly n bytes or fails; *received (optional) says how many came.
  int Read(uint16_t port, int driver, uint8_t* buffer, size_t n, size_t* received = nullptr);
  int Write(uint16_t port, int driver, const uint8_t* data, size_t n);
  int SetTimeout(uint16_t port, int driver, uint32_t ms);
  int GetTimeout(uint16_t port, int driver, int* ms);
  int ResetPort(uint16_t port);
  int SetTransferSize(uint32_t n);
  int Enumerate(int* count, int* changed);
  int EntryInfo(int slot, int* byteOrder, int* variant, int* family, uint16_t* signature);
  uint16_t EntrySignature(int slot) const;
  const LinkEntry& Entry(int slot) const;

  // The bound of one driver call, from BeginCall to EndCall (nested calls
  // keep the outermost one's). A scanner that stops answering would hold a
  // call for its retries and recoveries, each wait up to 40 link time-outs
  // on the kernel driver's pipes. Once the call has run kCallWaitBoundMs:
  // a pipe read ends at its next link time-out without a byte (117), no
  // pause after a failed read or write or a port reset starts, and after the
  // first failed read or write every read and write of the call fails at
  // once (117), so that no further exchange waits. Reads that bring bytes
  // are never cut: a long transfer from a scanner that answers runs on.
  // Outside a call nothing is bounded beyond the transports' own time-outs.
  void BeginCall();
  void EndCall();
  // The call under way has run its bound.
  bool CallOverdue() const;

  // Whether a transport is open, and whether the open USB link is a bridge.
  bool UsbOpen() const;
  bool SerialOpen() const;
  bool FtdiInUse() const;
  platform::Clock& Clock() const { return *clock_; }
  // Bytes the last USB read delivered (diagnostics of the protocol layer).
  size_t LastUsbReceived() const { return lastUsbReceived_; }

 private:
  int OpenUsbByPort(uint16_t port, int driver);
  int OpenRow(int slot);
  int OpenPipes(const std::string& path);
  int OpenFtdi(int index);
  int CloseUsb();
  bool FindInstance(int classIndex, int k, std::string* path);
  int FtdiRead(uint8_t* buffer, size_t n, size_t* got);
  int FtdiWrite(const uint8_t* data, size_t n, size_t* written);
  int PipeRead(uint8_t* buffer, size_t n, size_t* got);
  int UsbRead(uint16_t port, uint8_t* buffer, size_t n, size_t* received);
  int UsbWrite(const uint8_t* data, size_t n);
  int AfterCallBound(int r);
  int32_t TableSignature() const;

  LinkEnvironment env_;
  platform::Clock* clock_;
  std::unique_ptr<SerialLink> serial_;
  std::unique_ptr<PipePair> pipes_;
  FtdiApi::Handle ftdiHandle_ = 0;
  bool ftdiInUse_ = false;
  bool ftdiSetUpDone_ = false;
  int ftdiHandles_ = 0;
  uint32_t pipeTimeoutMs_ = kDefaultLinkTimeoutMs;
  uint32_t ftdiTimeoutMs_ = kDefaultLinkTimeoutMs;
  size_t lastUsbReceived_ = 0;
  // The call under way: nesting depth, the clock's time it ends its waits
  // (kNoCallDeadline outside a call), and whether it gave up. The request
  // thread reads them while the caller waits.
  static constexpr uint64_t kNoCallDeadline = UINT64_MAX;
  std::atomic<int> callDepth_{0};
  std::atomic<uint64_t> callDeadline_{kNoCallDeadline};
  std::atomic<bool> callGaveUp_{false};
  LinkEntry table_[kLinkRows];
  int tableCount_ = 0;
  uint64_t lastEnumerationMs_ = 0;
  bool enumerated_ = false;
};

// The adaptive read limits of an FTDI read of n bytes with link time-out T.
struct FtdiReadLimits {
  uint32_t totalMs;
  uint32_t idleMs;
};
FtdiReadLimits Link_FtdiStartLimits(size_t n, uint32_t timeoutMs);

}  // namespace tg::legacy
