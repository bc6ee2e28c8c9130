#include "tg/sim/sim_response_frames.hpp"

#include <algorithm>
#include <span>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"
#include "tg/sim/sim_wire.hpp"

namespace tg::sim {
namespace {

using namespace wire;

// What the faults put on the wire.
constexpr size_t kExtraByteCount = 3;
constexpr uint8_t kWrongMarker1 = 0x03;
constexpr uint32_t kHugeLengthField = 0xFFFFFFFEu;
constexpr size_t kShortFrameSize = 5;
constexpr size_t kShortMessageSize = 6;  // less than the response header
constexpr uint32_t kCrcSpoiler = 0x5A5A5A5Au;

bool Is(const FaultSpec& f, SimFault kind) { return f && f->first == kind; }
bool Hits(const FaultSpec& f, SimFault kind, uint32_t packet) { return Is(f, kind) && f->second == packet; }

// The layer-2 message as it goes out: its header, then the payload where it
// lies. Images travel in messages of megabytes: each frame is filled once
// from here, header then copied bytes, and no other copy of the message is
// made.
class Layer2Message {
 public:
  Layer2Message(const ResponseMessage& m, const FaultSpec& fault) : payload_(m.payload) {
    PutU16le(header_, static_cast<uint16_t>(m.type + (Is(fault, SimFault::kWrongCommandType) ? 1 : 0)));
    PutU32le(header_ + kCommandIdOffset, m.commandId + (Is(fault, SimFault::kWrongCommandId) ? 1 : 0));
    PutU32le(header_ + kCommandWordOffset, m.status);
    if (Is(fault, SimFault::kShortMessage)) {
      headerSize_ = kShortMessageSize;
      payload_ = {};
    }
  }
  uint32_t Size() const { return static_cast<uint32_t>(headerSize_ + payload_.size()); }
  // Appends count bytes of the message from offset.
  void AppendTo(SimFrame& out, size_t offset, size_t count) const {
    if (offset < headerSize_) {
      const size_t n = std::min(count, headerSize_ - offset);
      out.insert(out.end(), header_ + offset, header_ + offset + n);
      offset += n;
      count -= n;
    }
    const uint8_t* from = payload_.data() + (offset - headerSize_);
    out.insert(out.end(), from, from + count);
  }
  uint32_t Crc() const { return Crc32_Update(Crc32_Update(0, header_, headerSize_), payload_.data(), payload_.size()); }

 private:
  uint8_t header_[kCommandHeaderSize] = {};
  size_t headerSize_ = kCommandHeaderSize;
  std::span<const uint8_t> payload_;
};

// A response carries a CRC only when a fault asks for one.
uint32_t CrcField(const Layer2Message& message, const FaultSpec& fault) {
  if (!Is(fault, SimFault::kGoodCrc) && !Is(fault, SimFault::kBadCrc)) return 0;
  const uint32_t crc = message.Crc();
  if (Is(fault, SimFault::kGoodCrc)) return crc;
  return crc == kCrcSpoiler ? 1u : crc ^ kCrcSpoiler;  // never 0 (no CRC)
}

// A packet: its header, and the part of the message it carries (none for a
// runt, which is cut inside its header).
struct Packet {
  uint8_t header[kFirstPacketHeaderSize] = {};
  size_t headerSize = 0;
  size_t offset = 0;  // of the chunk in the message
  size_t chunk = 0;
};

SimFrame FrameOf(uint16_t frameType, const Layer2Message& message, const Packet& packet, const FaultSpec& fault,
                 uint32_t i) {
  const auto n = static_cast<uint32_t>(packet.headerSize + packet.chunk);
  SimFrame f;
  f.reserve(kFrameOverhead + n + kExtraByteCount);
  f.resize(kFrameHeaderSize);
  f[0] = kFrameMarker0;
  f[1] = Hits(fault, SimFault::kBadMarker, i) ? kWrongMarker1 : kFrameMarker1;
  if (Hits(fault, SimFault::kWrongFrameType, i))
    frameType = frameType == kFrameTypeFirst ? kFrameTypeLater : kFrameTypeFirst;
  PutU16le(f.data() + kFrameTypeOffset, frameType);
  uint32_t lengthField = n;
  if (Hits(fault, SimFault::kLengthTooLong, i)) lengthField = n + 1;
  if (Hits(fault, SimFault::kHugeLength, i)) lengthField = kHugeLengthField;
  PutU32le(f.data() + kFrameLengthOffset, lengthField);
  f.insert(f.end(), packet.header, packet.header + packet.headerSize);
  message.AppendTo(f, packet.offset, packet.chunk);
  f.resize(f.size() + kFrameOverhead - kFrameHeaderSize);
  PutU32le(f.data() + kFrameHeaderSize + n, Hits(fault, SimFault::kNonZeroFcs, i) ? 1u : kFrameFcs);
  if (Hits(fault, SimFault::kExtraBytes, i)) f.insert(f.end(), {0xAA, 0xBB, 0xCC});
  if (Hits(fault, SimFault::kShortFrame, i)) f.resize(kShortFrameSize);
  if (Hits(fault, SimFault::kTenByteFrame, i)) f = {kFrameMarker0, kFrameMarker1, 1, 0, 0, 0, 0, 0, 0, 0};
  return f;
}

struct Plan {
  uint32_t firstRoom, laterRoom, count;
};

Plan PlanPackets(uint32_t total, uint32_t room) {
  Plan p{std::min(kFirstPacketRoom, room), std::min(kLaterPacketRoom, room), 1};
  if (total > p.firstRoom) p.count = 1 + (total - p.firstRoom + p.laterRoom - 1) / p.laterRoom;
  return p;
}

Packet PacketOf(uint32_t i, uint32_t packetId, uint32_t total, uint32_t offset, uint32_t chunk, const Plan& plan,
                uint32_t crc, const FaultSpec& fault) {
  const bool first = i == 0;
  Packet p;
  p.headerSize = first ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
  uint8_t* h = p.header;
  PutU32le(h, packetId + (Hits(fault, SimFault::kWrongPacketId, i) ? 1 : 0));
  PutU16le(h + kPacketSequenceOffset, static_cast<uint16_t>(i + (Hits(fault, SimFault::kWrongSequence, i) ? 1 : 0)));
  PutU32le(h + kPacketChunkOffset, chunk + (Hits(fault, SimFault::kChunkMismatch, i) ? 1 : 0));
  if (first) {
    PutU32le(h + kPacketTotalOffset, total + (Is(fault, SimFault::kTotalMismatch) ? 1 : 0));
    PutU16le(h + kPacketCountOffset, static_cast<uint16_t>(plan.count + (Is(fault, SimFault::kCountTooHigh) ? 1 : 0)));
    PutU16le(h + kPacketKindOffset, Is(fault, SimFault::kWrongKind) ? kMessageKindRequest : kMessageKindResponse);
    PutU32le(h + kPacketCrcOffset, crc);
  }
  if (Hits(fault, SimFault::kRuntPacket, i)) {
    --p.headerSize;
    return p;
  }
  p.offset = offset;
  p.chunk = chunk;
  return p;
}

}  // namespace

std::vector<SimFrame> BuildResponseFrames(const ResponseMessage& m, uint32_t packetId, uint32_t packetRoom,
                                          const FaultSpec& fault) {
  const Layer2Message message(m, fault);
  const uint32_t total = message.Size();
  const Plan plan = PlanPackets(total, std::max<uint32_t>(packetRoom, 1));
  const uint32_t crc = CrcField(message, fault);
  std::vector<SimFrame> frames;
  frames.reserve(plan.count);
  uint32_t offset = 0;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const uint32_t chunk = std::min(i == 0 ? plan.firstRoom : plan.laterRoom, total - offset);
    const Packet packet = PacketOf(i, packetId, total, offset, chunk, plan, crc, fault);
    frames.push_back(FrameOf(i == 0 ? kFrameTypeFirst : kFrameTypeLater, message, packet, fault, i));
    offset += chunk;
  }
  return frames;
}

}  // namespace tg::sim
