// Host requests as frames, written here independently of the driver, so
// that tests can talk to the simulated scanner directly.
#pragma once

#include <algorithm>
#include <vector>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"
#include "tg/sim/sim_usb_scanner.hpp"
#include "tg/sim/sim_wire.hpp"

namespace tg::sim {

using namespace wire;

// A host message as frames, written here independently of the driver;
// firstRoom lets a test split it where the host never would.
inline std::vector<SimFrame> FramesOf(const std::vector<uint8_t>& msg, bool withCrc,
                                      uint32_t firstRoom = kFirstPacketRoom) {
  const auto total = static_cast<uint32_t>(msg.size());
  // This is one packet if the message fits the first room; otherwise the remainder is divided by
  // the later room, rounded up. For example, 450 bytes with a first room of 100 and later rooms of
  // 200 give 1 + (350 + 199) / 200 = 3 packets.
  const uint32_t count = total <= firstRoom ? 1 : 1 + (total - firstRoom + kLaterPacketRoom - 1) / kLaterPacketRoom;
  std::vector<SimFrame> frames;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t header = i == 0 ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
    const uint32_t chunk = std::min(i == 0 ? firstRoom : kLaterPacketRoom, total - offset);
    // Bytes 4 to 7 hold the packet's length, its header plus its chunk, excluding kFrameOverhead.
    SimFrame f(kFrameOverhead + header + chunk);
    f[0] = kFrameMarker0;
    f[1] = kFrameMarker1;
    PutU16le(&f[2], i == 0 ? kFrameTypeFirst : kFrameTypeLater);
    PutU32le(&f[4], header + chunk);
    uint8_t* p = &f[kFrameHeaderSize];
    PutU32le(p, 0x77);
    // The packet's index comes before its chunk length.
    PutU16le(p + 4, static_cast<uint16_t>(i));
    PutU32le(p + 6, chunk);
    // Only the first packet carries the message's total length, packet count, kind and CRC.
    if (i == 0) {
      PutU32le(p + 10, total);
      PutU16le(p + 14, static_cast<uint16_t>(count));
      PutU16le(p + 16, kMessageKindRequest);
      // The CRC covers the whole message, not just this chunk, and is zero when withCrc is false.
      PutU32le(p + 18, withCrc ? Crc32_Update(0, msg.data(), msg.size()) : 0);
    }
    std::copy(msg.begin() + offset, msg.begin() + offset + chunk, p + header);
    frames.push_back(std::move(f));
    offset += chunk;
  }
  return frames;
}

inline std::vector<uint8_t> RequestMessage(uint16_t type, uint32_t id, uint32_t capacity,
                                           const std::vector<uint8_t>& payload) {
  // The command header has the type at byte 0, the id at byte 2 and the capacity at byte 6; the
  // payload follows at kCommandHeaderSize.
  std::vector<uint8_t> msg(kCommandHeaderSize + payload.size());
  PutU16le(msg.data(), type);
  PutU32le(msg.data() + 2, id);
  PutU32le(msg.data() + 6, capacity);
  std::copy(payload.begin(), payload.end(), msg.begin() + kCommandHeaderSize);
  return msg;
}

inline std::vector<SimFrame> RequestFrames(uint16_t type, uint32_t id, uint32_t capacity,
                                           const std::vector<uint8_t>& payload, bool withCrc) {
  // This uses the default first room, so the split is the one a host makes.
  return FramesOf(RequestMessage(type, id, capacity, payload), withCrc);
}

}  // namespace tg::sim
