// The device side of sending: a layer-2 response in layer-1 packets in
// layer-0 frames, with an optional fault.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tg::sim {

// The bytes of one frame on the wire.
using SimFrame = std::vector<uint8_t>;

// Ways to break the next response. Frame and packet faults hit the packet
// chosen with injectFault's second argument (0: the first).
enum class SimFault {
  // layer 0
  kShortFrame,  // 5 bytes
  kBadMarker,
  kLengthTooLong,  // length field one more than the payload
  kHugeLength,     // length field 0xFFFFFFFE
  kTenByteFrame,   // marker, type 1, length 0, and nothing else
  kNonZeroFcs,
  kExtraBytes,  // three bytes after a valid frame
  // layer 1
  kWrongFrameType,
  kRuntPacket,  // shorter than its header
  kWrongPacketId,
  kWrongSequence,
  kChunkMismatch,  // chunk field one more than the bytes carried
  kTotalMismatch,  // total field one more than the message
  kCountTooHigh,   // announces one packet more than it sends
  kBadCrc,
  kGoodCrc,  // a correct CRC on the response
  // layer 2
  kWrongKind,     // kind 1 (request) instead of 2
  kShortMessage,  // 6 bytes, less than the response header
  kWrongCommandType,
  kWrongCommandId,
  kIgnoreCapacity,  // sends the whole payload whatever the host accepts
  // link
  kNoAnswer,    // the response never comes
  kStaleFrame,  // a late answer to an earlier command arrives first
};

struct ResponseMessage {
  uint16_t type = 0;
  uint32_t commandId = 0;
  uint32_t status = 0;
  std::vector<uint8_t> payload;
};

using FaultSpec = std::optional<std::pair<SimFault, uint32_t>>;

// packetRoom: message bytes per packet, at most the protocol's room.
std::vector<SimFrame> BuildResponseFrames(const ResponseMessage& message, uint32_t packetId, uint32_t packetRoom,
                                          const FaultSpec& fault);

}  // namespace tg::sim
