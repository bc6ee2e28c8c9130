#include "tg/sim/sim_usb_scanner.hpp"

#include <algorithm>
#include <utility>

#include "tg/usb/usb_backend.hpp"

namespace tg::sim {

using namespace wire;

// Counts transfers that overlap: the host must never run two at once.
class TransferScope {
 public:
  explicit TransferScope(SimUsbScanner& s) : s_(s) {
    if (s_.inTransfer_.fetch_add(1) > 0) s_.concurrent_.fetch_add(1);
  }
  ~TransferScope() { s_.inTransfer_.fetch_sub(1); }

 private:
  SimUsbScanner& s_;
};

SimUsbScanner::SimUsbScanner() : device_(std::make_unique<SimScannerDevice>()), packetRoom_(kLaterPacketRoom) {
  for (auto& [type, handler] : device_->Handlers()) handlers_[type] = std::move(handler);
}

void SimUsbScanner::SetHandler(uint16_t type, SimCommandHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[type] = std::move(handler);
}

void SimUsbScanner::SetResponsePacketRoom(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  packetRoom_ = std::clamp<uint32_t>(bytes, 1, kLaterPacketRoom);
}

void SimUsbScanner::InjectFault(SimFault fault, uint32_t packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = std::make_pair(fault, packet);
}

void SimUsbScanner::AnswerBusy(uint32_t times) {
  std::lock_guard<std::mutex> lock(mutex_);
  busyLeft_ = times;
}

void SimUsbScanner::AnswerStatus(uint32_t status, uint32_t times) {
  std::lock_guard<std::mutex> lock(mutex_);
  statusValue_ = status;
  statusLeft_ = times;
}

void SimUsbScanner::FailCommand(uint16_t type, uint32_t status, uint32_t times) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (times == 0)
    commandFaults_.erase(type);
  else
    commandFaults_[type] = {status, times};
}

void SimUsbScanner::ScriptNextResponse(std::vector<SimFrame> frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(frames);
}

void SimUsbScanner::QueueStaleFrames(uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t i = 0; i < n; ++i) {
    ResponseMessage old{kSimStaleType, 0xDEAD0000u + i, 0, std::vector<uint8_t>(100 + i, 0xEE)};
    for (auto& f : BuildResponseFrames(old, 0xDEAD, packetRoom_, std::nullopt)) queue_.push_back({std::move(f), true});
  }
}

void SimUsbScanner::ClearPending() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  fault_.reset();
  script_.reset();
  busyLeft_ = statusLeft_ = 0;
  commandFaults_.clear();
  incoming_ = {};
}

std::vector<SimCommandRecord> SimUsbScanner::CommandLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {log_.begin(), log_.end()};
}

void SimUsbScanner::ClearCommandLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

size_t SimUsbScanner::CommandCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> SimUsbScanner::Violations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return violations_;
}

size_t SimUsbScanner::PendingFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void SimUsbScanner::RecordViolation(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Violation(std::move(text));
}

bool SimUsbScanner::Violation(std::string text) {
  ResetIncoming();
  violations_.push_back(std::move(text));
  return false;
}

void SimUsbScanner::ResetIncoming() {
  std::vector<uint8_t> message = std::move(incoming_.message);
  std::vector<uint32_t> frameSizes = std::move(incoming_.frameSizes);
  message.clear();
  frameSizes.clear();
  incoming_ = {};
  incoming_.message = std::move(message);
  incoming_.frameSizes = std::move(frameSizes);
}

int SimUsbScanner::HostWrite(const uint8_t* data, int length) {
  TransferScope scope(*this);
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t queued = queue_.size();
  try {
    AcceptFrame(data, static_cast<size_t>(std::max(length, 0)));
  } catch (...) {
    // Memory ran out while the scanner took the frame in or answered it:
    // the request is dropped with what was queued of its answer, and the
    // host sees its transfer fail, as a scanner that could not take the
    // frame would show it.
    ResetIncoming();
    while (queue_.size() > queued) queue_.pop_back();
    return usb::kUsbErrorIo;
  }
  return usb::kUsbSuccess;
}

int SimUsbScanner::HostRead(uint8_t* data, int length, int* transferred) {
  TransferScope scope(*this);
  std::lock_guard<std::mutex> lock(mutex_);
  *transferred = 0;
  if (queue_.empty()) return usb::kUsbErrorTimeout;
  SimFrame frame = std::move(queue_.front().bytes);
  queue_.pop_front();
  if (frame.size() > static_cast<size_t>(std::max(length, 0))) return usb::kUsbErrorOverflow;
  std::copy(frame.begin(), frame.end(), data);
  *transferred = static_cast<int>(frame.size());
  return usb::kUsbSuccess;
}

SimReply SimUsbScanner::Dispatch(const SimRequest& request) {
  if (busyLeft_ > 0) {
    --busyLeft_;
    return {kSimStatusBusy, {}};
  }
  if (statusLeft_ > 0) {
    --statusLeft_;
    return {statusValue_, {}};
  }
  if (const auto f = commandFaults_.find(request.type); f != commandFaults_.end()) {
    const uint32_t status = f->second.first;
    if (--f->second.second == 0) commandFaults_.erase(f);
    return {status, {}};
  }
  const auto h = handlers_.find(request.type);
  if (h == handlers_.end()) return {kSimStatusUnknownCommand, {}};
  SimReply reply = h->second(request);
  if (!reply.violation.empty()) Violation(reply.violation);
  return reply;
}

void SimUsbScanner::Respond(const SimRequest& request, SimReply reply) {
  const FaultSpec fault = std::exchange(fault_, std::nullopt);
  if (script_) {
    for (auto& f : *script_) queue_.push_back({std::move(f), false});
    script_.reset();
    return;
  }
  if (fault && fault->first == SimFault::kNoAnswer) return;
  // A scanner sends no more than the host accepts.
  if (!(fault && fault->first == SimFault::kIgnoreCapacity) && reply.payload.size() > request.capacity)
    reply.payload.resize(request.capacity);
  if (fault && fault->first == SimFault::kStaleFrame) {
    ResponseMessage late{request.type, lastCommandId_, 0, {}};
    for (auto& f : BuildResponseFrames(late, nextPacketId_++, packetRoom_, std::nullopt))
      queue_.push_back({std::move(f), true});
  }
  ResponseMessage m{request.type, request.id, reply.status, std::move(reply.payload)};
  for (auto& f : BuildResponseFrames(m, nextPacketId_++, packetRoom_, fault)) queue_.push_back({std::move(f), false});
  lastCommandId_ = request.id;
}

}  // namespace tg::sim
