// Wire layout of the link to a current-protocol scanner. All multi-byte
// fields are little-endian.
//
// Layer 0 frames one bulk transfer:
//   0x10 0x02 | frame type u16 | payload length n u32 | payload | FCS u32 (0)
// Layer 1 splits a message into packets, one per frame. First packet header
// (22 bytes): packet id u32, sequence 0 u16, chunk length u32, total length
// u32, packet count u16, message kind u16, CRC-32 u32 (0: none). Later packet
// header (10 bytes): packet id u32, sequence u16, chunk length u32.
// Layer 2 request: command type u16, command id u32, receive capacity u32,
// payload. Response: command type u16, command id u32, device status u32,
// payload.
#pragma once

#include <cstdint>

namespace tg::usb {

inline constexpr uint8_t kFrameMarker0 = 0x10;
inline constexpr uint8_t kFrameMarker1 = 0x02;
inline constexpr uint32_t kFrameHeaderSize = 8;
inline constexpr uint32_t kFrameFcsSize = 4;
inline constexpr uint32_t kFrameOverhead = kFrameHeaderSize + kFrameFcsSize;  // 12
inline constexpr uint32_t kFrameFcs = 0;                                      // every device sends 0

// Field offsets in the frame header.
inline constexpr uint32_t kFrameTypeOffset = 2;
inline constexpr uint32_t kFrameLengthOffset = 4;

inline constexpr uint16_t kFrameTypeFirst = 1;
inline constexpr uint16_t kFrameTypeLater = 2;

inline constexpr uint32_t kFrameCapacity = 0x200200;                          // 2,097,664
inline constexpr uint32_t kPacketCapacity = kFrameCapacity - kFrameOverhead;  // 2,097,652

inline constexpr uint32_t kFirstPacketHeaderSize = 22;
inline constexpr uint32_t kLaterPacketHeaderSize = 10;
// Field offsets in the packet headers (the first three in both).
inline constexpr uint32_t kPacketSequenceOffset = 4;
inline constexpr uint32_t kPacketChunkOffset = 6;
inline constexpr uint32_t kPacketTotalOffset = 10;
inline constexpr uint32_t kPacketCountOffset = 14;
inline constexpr uint32_t kPacketKindOffset = 16;
inline constexpr uint32_t kPacketCrcOffset = 18;
inline constexpr uint32_t kFirstPacketRoom = kPacketCapacity - kFirstPacketHeaderSize;  // 2,097,630
inline constexpr uint32_t kLaterPacketRoom = kPacketCapacity - kLaterPacketHeaderSize;  // 2,097,642

inline constexpr uint16_t kMessageKindRequest = 1;
inline constexpr uint16_t kMessageKindResponse = 2;

inline constexpr uint32_t kCommandHeaderSize = 10;
inline constexpr uint32_t kCommandIdOffset = 2;
inline constexpr uint32_t kCommandWordOffset = 6;  // receive capacity or device status
// The largest layer-2 payload either way, and the largest layer-1 message.
inline constexpr uint32_t kMaxTransferSize = 0xA00000;  // 10,485,760
// A request's payload and its header must fit in one message.
inline constexpr uint32_t kMaxRequestPayload = kMaxTransferSize - kCommandHeaderSize;

// The process-wide message buffer: one request being sent, then the response.
inline constexpr uint32_t kMessageBufferSize = 13439076;

// The device status of a scanner that is busy; the executor retries it.
inline constexpr uint32_t kDeviceStatusBusy = 10;

// Packets needed for a message of length bytes (an empty message is one packet).
constexpr uint32_t PacketCount(uint32_t length) {
  if (length <= kFirstPacketRoom) return 1;
  return 1 + (length - kFirstPacketRoom + kLaterPacketRoom - 1) / kLaterPacketRoom;
}

}  // namespace tg::usb
