#include "tg/sim/sim_response_frames.hpp"

#include <algorithm>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"
#include "tg/sim/sim_wire.hpp"

namespace tg::sim {
namespace {

using namespace wire;

// What the faults put on the wire.
constexpr uint8_t kWrongMarker1 = 0x03;
constexpr uint32_t kHugeLengthField = 0xFFFFFFFEu;
constexpr size_t kShortFrameSize = 5;
constexpr size_t kShortMessageSize = 6;  // less than the response header
constexpr uint32_t kCrcSpoiler = 0x5A5A5A5Au;

bool Is(const FaultSpec& f, SimFault kind) { return f && f->first == kind; }
bool Hits(const FaultSpec& f, SimFault kind, uint32_t packet) { return Is(f, kind) && f->second == packet; }

std::vector<uint8_t> Layer2Bytes(const ResponseMessage& m, const FaultSpec& fault) {
  std::vector<uint8_t> bytes(kCommandHeaderSize + m.payload.size());
  PutU16le(bytes.data(), static_cast<uint16_t>(m.type + (Is(fault, SimFault::kWrongCommandType) ? 1 : 0)));
  PutU32le(bytes.data() + kCommandIdOffset, m.commandId + (Is(fault, SimFault::kWrongCommandId) ? 1 : 0));
  PutU32le(bytes.data() + kCommandWordOffset, m.status);
  std::copy(m.payload.begin(), m.payload.end(), bytes.begin() + kCommandHeaderSize);
  if (Is(fault, SimFault::kShortMessage)) bytes.resize(kShortMessageSize);
  return bytes;
}

uint32_t CrcField(const std::vector<uint8_t>& message, const FaultSpec& fault) {
  const uint32_t crc = Crc32_Update(0, message.data(), message.size());
  if (Is(fault, SimFault::kGoodCrc)) return crc;
  if (Is(fault, SimFault::kBadCrc)) return crc == kCrcSpoiler ? 1u : crc ^ kCrcSpoiler;  // never 0 (no CRC)
  return 0;
}

SimFrame FrameOf(uint16_t frameType, const std::vector<uint8_t>& payload, const FaultSpec& fault, uint32_t i) {
  const auto n = static_cast<uint32_t>(payload.size());
  SimFrame f(kFrameOverhead + n);
  f[0] = kFrameMarker0;
  f[1] = Hits(fault, SimFault::kBadMarker, i) ? kWrongMarker1 : kFrameMarker1;
  if (Hits(fault, SimFault::kWrongFrameType, i))
    frameType = frameType == kFrameTypeFirst ? kFrameTypeLater : kFrameTypeFirst;
  PutU16le(f.data() + kFrameTypeOffset, frameType);
  uint32_t lengthField = n;
  if (Hits(fault, SimFault::kLengthTooLong, i)) lengthField = n + 1;
  if (Hits(fault, SimFault::kHugeLength, i)) lengthField = kHugeLengthField;
  PutU32le(f.data() + kFrameLengthOffset, lengthField);
  std::copy(payload.begin(), payload.end(), f.begin() + kFrameHeaderSize);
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

std::vector<uint8_t> PacketOf(uint32_t i, uint32_t packetId, const std::vector<uint8_t>& message, uint32_t offset,
                              uint32_t chunk, const Plan& plan, uint32_t crc, const FaultSpec& fault) {
  const bool first = i == 0;
  const uint32_t header = first ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
  std::vector<uint8_t> p(header + chunk);
  PutU32le(p.data(), packetId + (Hits(fault, SimFault::kWrongPacketId, i) ? 1 : 0));
  PutU16le(p.data() + kPacketSequenceOffset,
           static_cast<uint16_t>(i + (Hits(fault, SimFault::kWrongSequence, i) ? 1 : 0)));
  PutU32le(p.data() + kPacketChunkOffset, chunk + (Hits(fault, SimFault::kChunkMismatch, i) ? 1 : 0));
  if (first) {
    const auto total = static_cast<uint32_t>(message.size());
    PutU32le(p.data() + kPacketTotalOffset, total + (Is(fault, SimFault::kTotalMismatch) ? 1 : 0));
    PutU16le(p.data() + kPacketCountOffset,
             static_cast<uint16_t>(plan.count + (Is(fault, SimFault::kCountTooHigh) ? 1 : 0)));
    PutU16le(p.data() + kPacketKindOffset,
             Is(fault, SimFault::kWrongKind) ? kMessageKindRequest : kMessageKindResponse);
    PutU32le(p.data() + kPacketCrcOffset, crc);
  }
  std::copy(message.begin() + offset, message.begin() + offset + chunk, p.begin() + header);
  if (Hits(fault, SimFault::kRuntPacket, i)) p.resize(header - 1);
  return p;
}

}  // namespace

std::vector<SimFrame> BuildResponseFrames(const ResponseMessage& m, uint32_t packetId, uint32_t packetRoom,
                                          const FaultSpec& fault) {
  const std::vector<uint8_t> message = Layer2Bytes(m, fault);
  const auto total = static_cast<uint32_t>(message.size());
  const Plan plan = PlanPackets(total, std::max<uint32_t>(packetRoom, 1));
  const uint32_t crc = CrcField(message, fault);
  std::vector<SimFrame> frames;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < plan.count; ++i) {
    const uint32_t chunk = std::min(i == 0 ? plan.firstRoom : plan.laterRoom, total - offset);
    const auto packet = PacketOf(i, packetId, message, offset, chunk, plan, crc, fault);
    frames.push_back(FrameOf(i == 0 ? kFrameTypeFirst : kFrameTypeLater, packet, fault, i));
    offset += chunk;
  }
  return frames;
}

}  // namespace tg::sim
