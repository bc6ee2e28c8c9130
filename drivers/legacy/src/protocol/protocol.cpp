/*
 * Frames requests and replies on a Link. A frame is an 8-byte header (the payload length and its
 * bitwise complement), the payload, and a 4-byte sum of the payload bytes. One growable buffer
 * holds the outgoing request and then the incoming reply. Request sizes that buffer and returns
 * its payload area, SendFrame adds the header and sum around a payload built there, and
 * ReceiveFrame reads a reply back into the same place. Failed steps leave step_ and detail_ for
 * diagnostics, and test cases can make reads and writes one byte short or long.
 */
#include "protocol/protocol.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "tg/common/byte_reader.hpp"
#include "vanty.h"

namespace tg::legacy {

// Any byteOrder other than kLinkBigEndian means little-endian.
uint16_t Wire_Get16(const uint8_t* p, int byteOrder) { return byteOrder == kLinkBigEndian ? GetU16be(p) : GetU16le(p); }

uint32_t Wire_Get32(const uint8_t* p, int byteOrder) { return byteOrder == kLinkBigEndian ? GetU32be(p) : GetU32le(p); }

void Wire_Put16(uint8_t* p, uint16_t v, int byteOrder) {
  if (byteOrder == kLinkBigEndian) {
    PutU16be(p, v);
  } else {
    PutU16le(p, v);
  }
}

void Wire_Put32(uint8_t* p, uint32_t v, int byteOrder) {
  if (byteOrder == kLinkBigEndian) {
    PutU32be(p, v);
  } else {
    PutU32le(p, v);
  }
}

uint32_t Wire_ByteSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  // This is a plain 32-bit sum of the bytes, wrapping on overflow.
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

namespace {

void PutHeader(uint8_t* p, uint32_t length, int byteOrder) {
  Wire_Put32(p, length, byteOrder);
  // The complement lets ReceiveFrame reject a garbled header: a length of 5 goes with 0xFFFFFFFA.
  Wire_Put32(p + 4, ~length, byteOrder);
}

}  // namespace

// The buffer starts with room for a 64-byte payload and grows as frames need.
Protocol::Protocol(legacy::Link& link) : link_(link), frame_(kFrameHeaderSize + 64 + kFrameSumSize) {
  // Room for any detail text, so that a failure never needs memory.
  detail_.reserve(48);
}

void Protocol::SetLink(uint16_t port, int driver, int variant, int byteOrder) {
  port_ = port;
  driver_ = driver;
  variant_ = variant;
  byteOrder_ = byteOrder;
}

uint8_t* Protocol::Request(size_t capacity) {
  size_t need = kFrameHeaderSize + capacity + kFrameSumSize;
  // The buffer only grows. Growing may move it, so pointers taken before a larger Request go
  // stale. Send asks for the same size again through SendFrame, so nothing moves between building
  // a request and sending it.
  if (frame_.size() < need) frame_.resize(need);
  return frame_.data() + kFrameHeaderSize;
}

void Protocol::ClearDiagnostics() {
  step_ = 0;
  detail_.clear();
}

void Protocol::Fail(int step, long a, long b) {
  step_ = step;
  char text[48];
  // The detail reads like " (3/8)" after a header read that got 3 of 8 bytes.
  std::snprintf(text, sizeof text, " (%li/%li)", a, b);
  detail_ = text;
}

int Protocol::Write(const uint8_t* data, size_t n) { return link_.Write(port_, driver_, data, n); }

int Protocol::Read(uint8_t* buffer, size_t n, size_t* received) {
  return link_.Read(port_, driver_, buffer, n, received);
}

int Protocol::SendFrame(size_t n) {
  // This makes sure the 4 bytes after the payload exist for the sum.
  Request(n);
  uint8_t* header = frame_.data();
  uint8_t* payload = header + kFrameHeaderSize;
  PutHeader(header, static_cast<uint32_t>(n), byteOrder_);
  // Test cases make writes one byte short or long.
  const bool writeShort = testCase_ == kTestHeaderWriteShort || testCase_ == kTestPayloadWriteShort;
  const bool writeLong = testCase_ == kTestHeaderWriteLong || testCase_ == kTestPayloadWriteLong;
  int delta = writeShort ? -1 : writeLong ? 1 : 0;
  // Serial links get two writes, the header and then the payload with its sum. Each failure is
  // tagged with its own step.
  if (Link::IsSerial(port_, driver_)) {
    int headerDelta = testCase_ == kTestHeaderWriteShort ? -1 : testCase_ == kTestHeaderWriteLong ? 1 : 0;
    int r = Write(header, static_cast<size_t>(static_cast<int>(kFrameHeaderSize) + headerDelta));
    if (r != 0) {
      step_ = kStepHeaderWrite;
      detail_.clear();
      return r;
    }
    Wire_Put32(payload + n, Wire_ByteSum(payload, n), byteOrder_);
    int bodyDelta = testCase_ == kTestPayloadWriteShort ? -1 : testCase_ == kTestPayloadWriteLong ? 1 : 0;
    r = Write(payload, n + 4 + bodyDelta);
    if (r != 0) {
      step_ = kStepPayloadWrite;
      detail_.clear();
    }
    return r;
  }
  if (!Variant_Chunked(variant_)) {
    Wire_Put32(payload + n, Wire_ByteSum(payload, n), byteOrder_);
    // Unchunked variants send header, payload and sum in one write of n + 12 bytes.
    return Write(header, n + 12 + delta);
  }
  // Chunks: the header of each goes in the 8 bytes before it, its sum in the
  // 4 after it; those bytes of the payload are put back after the write.
  uint8_t firstHeader[2] = {header[0], header[1]};
  // Each chunk of at most kChunkPayload bytes gets its own header, holding the bytes still to send
  // (n - sent), and its own sum. After the first chunk, those 12 bytes overlap payload bytes,
  // which are saved and put back after the write. A failed chunk write returns without setting
  // step_.
  for (size_t sent = 0; sent < n;) {
    size_t p = std::min(kChunkPayload, n - sent);
    uint8_t* chunk = payload + sent;
    uint8_t* chunkHeader = chunk - kFrameHeaderSize;
    uint8_t saved[12];
    std::memcpy(saved, chunkHeader, 8);
    std::memcpy(saved + 8, chunk + p, 4);
    PutHeader(chunkHeader, static_cast<uint32_t>(n - sent), byteOrder_);
    Wire_Put32(chunk + p, Wire_ByteSum(chunk, p), byteOrder_);
    int r = delta == 0 ? Write(chunkHeader, p + 12) : Write(header, p + 12 + delta);
    // The 8 bytes before the first chunk are the frame header itself, not payload, so nothing is
    // restored there.
    if (sent > 0) std::memcpy(chunkHeader, saved, 8);
    std::memcpy(chunk + p, saved + 8, 4);
    if (r != 0) return r;
    if (delta == 0) Write(firstHeader, 2);
    sent += p;
  }
  return 0;
}

int Protocol::ReceiveFrame(size_t maximum, size_t* length) {
  // This is cleared first, so a failed receive leaves no reply length behind.
  replyLength_ = 0;
  uint8_t* header = frame_.data();
  size_t received = 0;
  size_t headerRead = testCase_ == kTestHeaderReadShort  ? kFrameHeaderSize - 1
                      : testCase_ == kTestHeaderReadLong ? kFrameHeaderSize + 1
                                                         : kFrameHeaderSize;
  int r = Read(header, headerRead, &received);
  if (r != 0) {
    Fail(kStepHeaderRead, static_cast<long>(received), static_cast<long>(kFrameHeaderSize));
    return r;
  }
  uint32_t l = Wire_Get32(header, byteOrder_);
  uint32_t c = Wire_Get32(header + 4, byteOrder_);
  // A header whose words disagree, or that announces more than maximum, closes the link and
  // returns VANTY_ERR_PRESENCE before any payload is read.
  if (l != ~c || l > maximum) {
    if (l != ~c)
      Fail(kStepComplement, static_cast<long>(l), static_cast<long>(~c));
    else
      Fail(kStepTooLong, static_cast<long>(l), static_cast<long>(maximum));
    link_.Close(port_, driver_);
    return VANTY_ERR_PRESENCE;
  }
  size_t bodyRead = l + kFrameSumSize;
  if (testCase_ == kTestPayloadReadShort) bodyRead -= 1;
  if (testCase_ == kTestPayloadReadLong) bodyRead += 1;
  try {
    // The buffer may move here, which is why header is fetched again below.
    Request(testCase_ == kTestPayloadReadLong ? l + 1 : l);
  } catch (const std::bad_alloc&) {
    // The reply is read off the link all the same, so that the next
    // exchange finds its own reply and not the rest of this one.
    Discard(bodyRead);
    throw;
  }
  header = frame_.data();
  r = Read(header + kFrameHeaderSize, bodyRead, &received);
  if (r != 0) {
    Fail(kStepPayloadRead, static_cast<long>(received), static_cast<long>(l + kFrameSumSize));
    return r;
  }
  // The length is set before the sum is compared. A VANTY_ERR_FRAME_SUM result therefore still
  // leaves the payload and its length for readers that let it through.
  replyLength_ = l;
  *length = l;
  const uint8_t* payload = header + kFrameHeaderSize;
  return Wire_Get32(payload + l, byteOrder_) == Wire_ByteSum(payload, l) ? 0 : VANTY_ERR_FRAME_SUM;
}

void Protocol::Discard(size_t n) {
  uint8_t sink[4096];
  // Reads and drops n bytes in pieces of up to 4096, and gives up at the first failing read.
  while (n > 0) {
    const size_t part = std::min(n, sizeof sink);
    if (Read(sink, part, nullptr) != 0) return;
    n -= part;
  }
}

int Protocol::TimeoutMs() {
  int ms = 0;
  // ms starts at 0 and GetTimeout's result is ignored, so 0 comes back whenever the call leaves ms
  // unset.
  link_.GetTimeout(port_, driver_, &ms);
  return ms;
}

// Negative values are sent as 0.
void Protocol::SetTimeoutMs(int ms) { link_.SetTimeout(port_, driver_, static_cast<uint32_t>(ms > 0 ? ms : 0)); }

int FrameChannel::CheckReply(uint16_t opcode, size_t n, size_t length) const {
  // The tests run in this order: payload under 3 bytes, non-zero status returned as is, opcode,
  // then exact length n + 2. Because the status is returned first, a 40 reply has not had its
  // opcode or length tested.
  if (length < 3) return VANTY_ERR_REPLY_LENGTH;
  const uint8_t* p = Reply();
  if (p[2] != 0) return p[2];
  if (Get16(p) != opcode) return VANTY_ERR_STATE;
  if (length != n + 2) return VANTY_ERR_REPLY_LENGTH;
  return 0;
}

}  // namespace tg::legacy
