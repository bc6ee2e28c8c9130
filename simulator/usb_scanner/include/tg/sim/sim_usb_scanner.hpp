// The device side of the current scanner protocol: it reassembles and checks
// every frame the host writes (as strictly as the host checks the device's),
// answers each request through a table of command handlers, splits the
// response into packets of any size, and can break its answers on purpose.
// Its device (sim_scanner_device.hpp) answers the device commands 1-30;
// tests may add or replace handlers.
//
// The backend (sim_usb_backend.hpp) routes the host's bulk transfers here.
// Thread-safe; handlers run under the scanner's lock and must not call back
// into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tg/sim/sim_response_frames.hpp"
#include "tg/sim/sim_scanner_device.hpp"

namespace tg::sim {

// What the scanner answers to a command type it has no handler for.
inline constexpr uint32_t kSimStatusUnknownCommand = 3;
inline constexpr uint32_t kSimStatusBusy = 10;
// The command type of the stale frames queueStaleFrames leaves behind.
inline constexpr uint16_t kSimStaleType = 0xFE;

// The command log keeps the most recent requests, each with the start of
// its payload, so that a long run does not grow without end.
inline constexpr size_t kSimCommandLogLimit = 4096;
inline constexpr size_t kSimLoggedPayloadBytes = 4096;

struct SimCommandRecord {
  uint16_t type = 0;
  uint32_t capacity = 0;
  bool crcPresent = false;
  uint32_t payloadSize = 0;
  std::vector<uint8_t> payload;      // at most kSimLoggedPayloadBytes
  std::vector<uint32_t> frameSizes;  // the request's frames as written
};

class SimUsbScanner {
 public:
  SimUsbScanner();

  // ---- control verbs ----
  void SetHandler(uint16_t type, SimCommandHandler handler);
  // Message bytes per response packet (capped by the protocol's packet room).
  void SetResponsePacketRoom(uint32_t bytes);
  // Breaks the next response.
  void InjectFault(SimFault fault, uint32_t packet = 0);
  // The next `times` requests are answered with device status kSimStatusBusy.
  void AnswerBusy(uint32_t times);
  // The next `times` requests are answered with this device status.
  void AnswerStatus(uint32_t status, uint32_t times = 1);
  // The next `times` requests of this command type are answered with this
  // device status (0 times: no longer).
  void FailCommand(uint16_t type, uint32_t status, uint32_t times = 1);
  // The next response is these frames, as they stand.
  void ScriptNextResponse(std::vector<SimFrame> frames);
  // Puts n stale frames in the IN queue now, as if left from a lost exchange.
  void QueueStaleFrames(uint32_t n);
  // Empties the IN queue and forgets injected faults, scripts, busy answers
  // and device statuses still to come.
  void ClearPending();

  // The device behind the commands: state and its own control verbs.
  SimScannerDevice& Device() { return *device_; }

  // ---- observation ----
  std::vector<SimCommandRecord> CommandLog() const;
  void ClearCommandLog();
  // Requests answered since the scanner was made (not only those logged).
  size_t CommandCount() const;
  // Every host frame that broke the protocol, in words.
  std::vector<std::string> Violations() const;
  // Requests that began while frames of an earlier response were unread.
  uint32_t InterleavedRequests() const { return interleaved_.load(); }
  // Bulk transfers that entered while another was running.
  uint32_t ConcurrentTransfers() const { return concurrent_.load(); }
  size_t PendingFrames() const;

  // ---- bulk endpoints, called by the backend ----
  // OUT: one frame from the host. Accepts the bytes, unless memory runs out
  // while the frame is taken in or answered: then the request is dropped
  // (with what was queued of its answer) and the transfer fails (I/O error).
  int HostWrite(const uint8_t* data, int length);
  // IN: the next queued frame; time-out when none is queued (also for an
  // unlimited time-out: the simulator never blocks), overflow when the frame
  // is longer than the read.
  int HostRead(uint8_t* data, int length, int* transferred);
  void RecordViolation(std::string text);

 private:
  struct Queued {
    SimFrame bytes;
    bool stale = false;
  };
  struct Incoming {
    bool active = false;
    uint32_t packetId = 0;
    uint32_t total = 0;
    uint16_t count = 0;
    uint16_t next = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> message;
    std::vector<uint32_t> frameSizes;
  };

  bool AcceptFrame(const uint8_t* data, size_t size);
  bool AcceptFirstPacket(const uint8_t* p, uint32_t n);
  bool AcceptLaterPacket(const uint8_t* p, uint32_t n);
  void FinishRequest();
  SimReply Dispatch(const SimRequest& request);
  void Respond(const SimRequest& request, SimReply reply);
  bool Violation(std::string text);
  // No request under way; the buffers keep their room for the next one.
  void ResetIncoming();

  mutable std::mutex mutex_;
  std::unique_ptr<SimScannerDevice> device_;
  std::map<uint16_t, SimCommandHandler> handlers_;
  std::map<uint16_t, std::pair<uint32_t, uint32_t>> commandFaults_;  // type: status, times left
  uint32_t packetRoom_;
  uint32_t nextPacketId_ = 0x5000;
  std::optional<std::pair<SimFault, uint32_t>> fault_;
  std::optional<std::vector<SimFrame>> script_;
  uint32_t busyLeft_ = 0;
  uint32_t statusLeft_ = 0;
  uint32_t statusValue_ = 0;
  Incoming incoming_;
  std::deque<Queued> queue_;
  std::deque<SimCommandRecord> log_;
  size_t commands_ = 0;
  std::vector<std::string> violations_;
  uint32_t lastCommandId_ = 0;
  std::atomic<int> inTransfer_{0};
  std::atomic<uint32_t> concurrent_{0};
  std::atomic<uint32_t> interleaved_{0};

  friend class TransferScope;
};

}  // namespace tg::sim
