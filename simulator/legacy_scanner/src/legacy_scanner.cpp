/*
 * Cuts the host's bytes into frames (32-bit length, its complement, the payload, a 32-bit sum of
 * the payload bytes) and hands each whole request to HandleRequest. Replies come back through
 * Emit, which frames them into out_; an endpoint drains out_ with Pending and Take. Every
 * multi-byte value follows profile_.byteOrder: 1 is big-endian, any other value little-endian.
 * Injected faults change or drop replies while they are framed. The public methods lock mutex_,
 * while Parse, TakeFault and Emit take no lock and need it held by their caller.
 */
#include "tg/sim/legacy/legacy_scanner.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "tg/common/byte_reader.hpp"

namespace tg::sim::legacy {

namespace {

// Payload bytes per chunk on a chunked link: a 120-byte request comes as chunks whose length
// fields read 120, 68 and 16, carrying 52, 52 and 16 bytes.
constexpr size_t kChunk = 52;
constexpr uint32_t kLargestRequest = 64u << 20;  // refuses absurd lengths from a broken host

}  // namespace

namespace {

// Carries over the serial's first 16 bytes, the byte order and the invalid-negotiation answer, and
// sets the three preferences to 0.
tg::sim::LegacySecurityProfile SecurityOf(const LegacyProfile& p) {
  tg::sim::LegacySecurityProfile s;
  std::copy(p.serial, p.serial + 16, s.serial.begin());
  s.byteOrder = p.byteOrder;
  s.preferredMode = 0;
  s.preferredCipher = 0;
  s.preferredDerivation = 0;
  s.invalidAnswer = p.invalidNegotiation;
  return s;
}

}  // namespace

LegacyScanner::LegacyScanner(LegacyProfile profile) : profile_(profile), security_(SecurityOf(profile)) {}

uint16_t LegacyScanner::Get16(const uint8_t* p) const {
  // With byte order 1 the bytes 0x12 0x34 read as 0x1234; with any other order they read as
  // 0x3412.
  return profile_.byteOrder == 1 ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

uint32_t LegacyScanner::Get32(const uint8_t* p) const { return profile_.byteOrder == 1 ? GetU32be(p) : GetU32le(p); }

void LegacyScanner::Put16(std::vector<uint8_t>& out, uint16_t v) const {
  uint8_t lo = static_cast<uint8_t>(v), hi = static_cast<uint8_t>(v >> 8);
  if (profile_.byteOrder == 1) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

void LegacyScanner::Put32(std::vector<uint8_t>& out, uint32_t v) const {
  // With byte order 1 the shifts are 24, 16, 8, 0, so 0x01020304 goes out as 01 02 03 04;
  // otherwise it goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (profile_.byteOrder == 1 ? 24 - 8 * i : 8 * i)));
}

void LegacyScanner::Receive(const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // After a disconnect fault all input is dropped until Reconnect.
  if (disconnected_) return;
  try {
    in_.insert(in_.end(), data, data + n);
    Parse();
  } catch (const std::bad_alloc&) {
    // A reply is queued whole or not at all, so the failed request has none.
    in_.clear();
    // The partly gathered chunked request goes too, so the next frame starts a new request; the
    // flag waits for the endpoint's TakeFailedTransfer.
    chunked_.clear();
    chunkedTotal_ = 0;
    failedTransfer_ = true;
  }
}

bool LegacyScanner::TakeFailedTransfer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reading clears the flag, so each failure is reported once.
  return std::exchange(failedTransfer_, false);
}

// Whole frames (or chunks of variants 3 and 5 on USB) off the input; a frame
// whose complement or sum is wrong is dropped and counted.
void LegacyScanner::Parse() {
  // Chunks are used only off the serial link and only for variants 3 and 5.
  bool chunked = !serialLink_ && (profile_.variant == 3 || profile_.variant == 5);
  for (;;) {
    if (in_.size() < 8) return;
    uint32_t length = Get32(in_.data());
    uint32_t complement = Get32(in_.data() + 4);
    // Within a chunked request each length must equal the bytes still missing: after 52 of 120 it
    // must be 68.
    bool continues = chunkedTotal_ == 0 || length == chunkedTotal_ - chunked_.size();
    // A broken header makes every later boundary untrustworthy, so all buffered input and any
    // partial request are discarded.
    if (length != ~complement || length > kLargestRequest || !continues) {
      ++badFrames_;
      in_.clear();
      chunked_.clear();
      chunkedTotal_ = 0;
      return;
    }
    // A chunk is followed by a 2-byte write (the start of the first header).
    size_t body = chunked ? std::min<size_t>(kChunk, length) : length;
    size_t tail = chunked ? 2 : 0;
    // An incomplete frame stays in in_ until a later Receive brings the rest.
    if (in_.size() < 8 + body + 4 + tail) return;
    const uint8_t* payload = in_.data() + 8;
    uint32_t sum = 0;
    for (size_t i = 0; i < body; ++i) sum += payload[i];
    bool sumOk = Get32(payload + body) == sum;
    std::vector<uint8_t> bytes(payload, payload + body);
    // The frame is consumed whether or not its sum matches.
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(8 + body + 4 + tail));
    // A bad sum drops only this frame and any partial request; parsing goes on with the next
    // frame.
    if (!sumOk) {
      ++badFrames_;
      chunked_.clear();
      chunkedTotal_ = 0;
      continue;
    }
    if (!chunked) {
      HandleRequest(bytes);
      continue;
    }
    // The first chunk's length fixes the size of the whole request.
    if (chunkedTotal_ == 0) chunkedTotal_ = length;
    chunked_.insert(chunked_.end(), bytes.begin(), bytes.end());
    if (chunked_.size() == chunkedTotal_) {
      std::vector<uint8_t> whole;
      // The swap leaves chunked_ empty for the next request.
      whole.swap(chunked_);
      chunkedTotal_ = 0;
      HandleRequest(whole);
    }
  }
}

// Takes the first fault of this kind whose onlyOpcode is 0 or the request's opcode. A positive
// count is used up one hit at a time and the fault is erased at zero; a count of 0 or less never
// expires.
bool LegacyScanner::TakeFault(uint16_t opcode, Fault kind, FaultSpec* hit) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind != kind || (it->onlyOpcode != 0 && it->onlyOpcode != opcode)) continue;
    *hit = *it;
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return true;
  }
  return false;
}

void LegacyScanner::Emit(const Reply& reply, uint16_t requestOpcode) {
  FaultSpec hit;
  // A disconnect also throws away replies already queued and not yet taken.
  if (TakeFault(requestOpcode, Fault::kDisconnect, &hit)) {
    disconnected_ = true;
    out_.clear();
    return;
  }
  // A reply marked none consumes no silence fault, since the check short-circuits first.
  if (reply.none || TakeFault(requestOpcode, Fault::kSilence, &hit)) return;
  std::vector<uint8_t> payload;
  // Raw replies carry no opcode or status, so the wrong-opcode and status faults are neither
  // applied nor used up on them.
  if (!reply.raw) {
    uint16_t opcode = reply.opcode;
    uint8_t status = reply.status;
    if (TakeFault(requestOpcode, Fault::kWrongOpcode, &hit)) opcode = static_cast<uint16_t>(opcode + 100);
    if (TakeFault(requestOpcode, Fault::kStatus, &hit)) status = static_cast<uint8_t>(hit.status);
    Put16(payload, opcode);
    payload.push_back(status);
  }
  payload.insert(payload.end(), reply.data.begin(), reply.data.end());
  // The length counts opcode, status and data, not the header or the sum.
  uint32_t length = static_cast<uint32_t>(payload.size());
  uint32_t sum = 0;
  for (uint8_t b : payload) sum += b;
  if (TakeFault(requestOpcode, Fault::kBadSum, &hit)) sum += 1;
  uint32_t complement = ~length;
  // One flipped bit makes length differ from ~complement.
  if (TakeFault(requestOpcode, Fault::kBadComplement, &hit)) complement ^= 0x100;
  std::vector<uint8_t> frame;
  Put32(frame, length);
  Put32(frame, complement);
  frame.insert(frame.end(), payload.begin(), payload.end());
  Put32(frame, sum);
  // The host receives only the first hit.bytes bytes of the frame.
  if (TakeFault(requestOpcode, Fault::kShortReply, &hit)) frame.resize(std::min(hit.bytes, frame.size()));
  out_.insert(out_.end(), frame.begin(), frame.end());
}

size_t LegacyScanner::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_.size();
}

size_t LegacyScanner::Take(uint8_t* buffer, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copies at most n bytes, oldest first, and removes them from the queue.
  n = std::min(n, out_.size());
  std::copy(out_.begin(), out_.begin() + static_cast<long>(n), buffer);
  out_.erase(out_.begin(), out_.begin() + static_cast<long>(n));
  return n;
}

bool LegacyScanner::Disconnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disconnected_;
}

// Injected faults, recorded requests, parameters and the bad-frame count survive a reconnect.
void LegacyScanner::Reconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  disconnected_ = false;
  failedTransfer_ = false;
  in_.clear();
  chunked_.clear();
  chunkedTotal_ = 0;
  out_.clear();
}

void LegacyScanner::InjectFault(const FaultSpec& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void LegacyScanner::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void LegacyScanner::SetFingerOn(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  fingerOn_ = on;
}

void LegacyScanner::SetFingerOnAtCapture(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  fingerAtCapture_ = n;
}

std::vector<uint16_t> LegacyScanner::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::vector<uint8_t>> LegacyScanner::RequestPayloads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payloads_;
}

int LegacyScanner::BadFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return badFrames_;
}

uint16_t LegacyScanner::Parameter(uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = parameters_.find(id);
  return it == parameters_.end() ? 0 : it->second;
}

void LegacyScanner::SetParameter(uint8_t id, uint16_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[id] = value;
}

std::vector<uint8_t> LegacyScanner::Memory(uint8_t kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = memory_.find(kind);
  return it == memory_.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<uint8_t> LegacyScanner::DeviceKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceKey_;
}

std::vector<uint8_t> LegacyScanner::Firmware() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firmware_;
}

}  // namespace tg::sim::legacy
