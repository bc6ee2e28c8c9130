// The device side of receiving: every frame the host writes is checked as
// strictly as the host checks the device's, and the packets of a request are
// put back together. The host sends exact frames (no extra bytes), fills
// every packet but the last, and numbers packets and commands as it should.
#include <algorithm>
#include <string>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"
#include "tg/sim/sim_usb_scanner.hpp"

namespace tg::sim {

using namespace wire;

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

}  // namespace

bool SimUsbScanner::AcceptFrame(const uint8_t* data, size_t size) {
  if (size < kFrameOverhead) return Violation("host frame of " + Num(size) + " bytes");
  ByteReader r(data, size);
  uint8_t m0 = 0, m1 = 0;
  uint16_t type = 0;
  uint32_t n = 0;
  r.U8(m0);
  r.U8(m1);
  r.U16le(type);
  r.U32le(n);
  if (m0 != kFrameMarker0 || m1 != kFrameMarker1) return Violation("host frame marker");
  if (uint64_t(n) + kFrameOverhead != size)
    return Violation("host frame length field " + Num(n) + " in " + Num(size) + " bytes");
  if (GetU32le(data + kFrameHeaderSize + n) != kFrameFcs) return Violation("host frame FCS not 0");
  if (!incoming_.active && !queue_.empty() &&
      std::any_of(queue_.begin(), queue_.end(), [](const Queued& q) { return !q.stale; }))
    interleaved_.fetch_add(1);
  const uint8_t* payload = data + kFrameHeaderSize;
  if (type == kFrameTypeFirst) {
    if (incoming_.active) Violation("host began a message before packet " + Num(incoming_.next) + " of the last");
    if (!AcceptFirstPacket(payload, n)) return false;
  } else if (type == kFrameTypeLater) {
    if (!incoming_.active) return Violation("host sent a later packet without a first one");
    if (!AcceptLaterPacket(payload, n)) return false;
  } else {
    return Violation("host frame type " + Num(type));
  }
  incoming_.frameSizes.push_back(static_cast<uint32_t>(size));
  if (incoming_.next == incoming_.count) FinishRequest();
  return true;
}

bool SimUsbScanner::AcceptFirstPacket(const uint8_t* p, uint32_t n) {
  if (n < kFirstPacketHeaderSize) return Violation("host first packet of " + Num(n) + " bytes");
  ByteReader r(p, n);
  uint32_t id = 0, chunk = 0, total = 0, crc = 0;
  uint16_t seq = 0, count = 0, kind = 0;
  r.U32le(id);
  r.U16le(seq);
  r.U32le(chunk);
  r.U32le(total);
  r.U16le(count);
  r.U16le(kind);
  r.U32le(crc);
  if (seq != 0) return Violation("host first packet sequence " + Num(seq));
  if (kind != kMessageKindRequest) return Violation("host message kind " + Num(kind));
  if (total > kMaxMessageSize) return Violation("host message of " + Num(total) + " bytes");
  if (count != PacketsFor(total)) return Violation("host packet count " + Num(count) + " for " + Num(total));
  if (chunk != n - kFirstPacketHeaderSize || chunk != std::min(kFirstPacketRoom, total))
    return Violation("host first chunk " + Num(chunk) + " in " + Num(n) + " bytes of a " + Num(total) + " message");
  ResetIncoming();
  incoming_.active = true;
  incoming_.packetId = id;
  incoming_.total = total;
  incoming_.count = count;
  incoming_.crc = crc;
  incoming_.next = 1;
  incoming_.message.assign(p + kFirstPacketHeaderSize, p + n);
  return true;
}

bool SimUsbScanner::AcceptLaterPacket(const uint8_t* p, uint32_t n) {
  if (n < kLaterPacketHeaderSize) return Violation("host later packet of " + Num(n) + " bytes");
  ByteReader r(p, n);
  uint32_t id = 0, chunk = 0;
  uint16_t seq = 0;
  r.U32le(id);
  r.U16le(seq);
  r.U32le(chunk);
  if (id != incoming_.packetId) return Violation("host packet id " + Num(id));
  if (seq != incoming_.next) return Violation("host packet sequence " + Num(seq) + ", expected " + Num(incoming_.next));
  const uint32_t left = incoming_.total - static_cast<uint32_t>(incoming_.message.size());
  if (chunk != n - kLaterPacketHeaderSize || chunk != std::min(kLaterPacketRoom, left))
    return Violation("host later chunk " + Num(chunk) + " in " + Num(n) + " bytes, " + Num(left) + " left");
  incoming_.message.insert(incoming_.message.end(), p + kLaterPacketHeaderSize, p + n);
  ++incoming_.next;
  return true;
}

// The request is read where it was put together: the buffers of incoming_
// serve the next request too.
void SimUsbScanner::FinishRequest() {
  const Incoming& in = incoming_;
  if (in.crc != 0 && Crc32_Update(0, in.message.data(), in.message.size()) != in.crc) {
    Violation("host message CRC wrong");
    return;
  }
  ByteReader r(in.message.data(), in.message.size());
  SimRequest q;
  r.U16le(q.type);
  r.U32le(q.id);
  r.U32le(q.capacity);
  if (!r.Ok()) {
    Violation("host request of " + Num(in.message.size()) + " bytes");
    return;
  }
  if (q.capacity > kMaxMessageSize) {
    Violation("host receive capacity " + Num(q.capacity));
    return;
  }
  q.crcPresent = in.crc != 0;
  q.payload.assign(in.message.begin() + kCommandHeaderSize, in.message.end());
  const size_t logged = std::min(q.payload.size(), kSimLoggedPayloadBytes);
  log_.push_back({q.type,
                  q.capacity,
                  q.crcPresent,
                  static_cast<uint32_t>(q.payload.size()),
                  {q.payload.begin(), q.payload.begin() + static_cast<std::ptrdiff_t>(logged)},
                  in.frameSizes});
  if (log_.size() > kSimCommandLogLimit) log_.pop_front();
  ++commands_;
  ResetIncoming();
  Respond(q, Dispatch(q));
}

}  // namespace tg::sim
