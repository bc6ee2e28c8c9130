/*
 * Splits a message into layer-1 packets, each sent as one layer-0 frame, and reassembles them on
 * receive. The first packet has a larger header that announces the message id, total length,
 * packet count, kind and an optional CRC32; later packets carry only the id, the sequence number
 * and the chunk length. Layer1_SendPacket serializes each packet straight into link.frame after
 * the frame header and sends it before the next one overwrites it. Layer1_ReceivePacket receives
 * each frame payload into link.packet, checks it with CheckPacket, appends the chunk to the
 * caller's buffer and keeps a running CRC.
 */
#include "tg/usb/layer1.hpp"

#include <algorithm>
#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc32.hpp"
#include "tg/usb/layer0.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"
#include "tg/usb/status.hpp"

namespace tg::usb {

// An over-long message is cut to kMaxTransferSize with a warning, so both the packets and the CRC
// cover only the cut length.
int Layer1_SendPacket(UsbLink& link, const uint8_t* message, uint32_t length, bool withCrc) {
  if (length > kMaxTransferSize) {
    ZELK_LOG(kWarning, "Parameter buff_size = %u exceeds maximum value %u", length, kMaxTransferSize);
    length = kMaxTransferSize;
  }
  // Every packet of one message shares this id, and the receiver checks later packets against the
  // id of the first.
  const uint32_t packetId = ++link.nextPacketId;
  const uint32_t count = PacketCount(length);
  // A CRC field of 0 means no CRC; the receiver treats a zero field as absent.
  const uint32_t crc = withCrc ? Crc32_Update(0, message, length) : 0;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = link.frame.data() + kFrameHeaderSize;
    const bool first = i == 0;
    const uint32_t header = first ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
    // The first packet has less room because its header is larger. The last chunk is whatever
    // remains, and an empty message sends one header-only first packet with chunk 0.
    const uint32_t chunk = std::min(first ? kFirstPacketRoom : kLaterPacketRoom, length - offset);
    PutU32le(p, packetId);
    // The sequence number and the packet count are written as 16-bit fields.
    PutU16le(p + kPacketSequenceOffset, static_cast<uint16_t>(i));
    PutU32le(p + kPacketChunkOffset, chunk);
    if (first) {
      PutU32le(p + kPacketTotalOffset, length);
      PutU16le(p + kPacketCountOffset, static_cast<uint16_t>(count));
      PutU16le(p + kPacketKindOffset, kMessageKindRequest);
      PutU32le(p + kPacketCrcOffset, crc);
    }
    if (chunk > 0) std::memcpy(p + header, message + offset, chunk);
    // A failure in any packet ends the send, although the packets before it have already gone out.
    const int s = Layer0_SendFrame(link, first ? kFrameTypeFirst : kFrameTypeLater, header + chunk);
    if (s != ZELKUSB_OK) return s;
    offset += chunk;
  }
  return ZELKUSB_OK;
}

namespace {

// What the first packet announces for the whole message.
struct FirstHeader {
  uint32_t packetId = 0;
  uint32_t totalLength = 0;
  uint16_t count = 0;
  uint16_t kind = 0;
  uint32_t crc = 0;
};

// Fields that every packet starts with; on the first packet the first-only fields of FirstHeader
// follow them.
struct PacketHeader {
  uint32_t packetId = 0;
  uint16_t sequence = 0;
  uint32_t chunk = 0;
};

// Checks packet i (payload of `got` bytes in link.packet) against the
// message so far; fills the header fields.
int CheckPacket(const UsbLink& link, uint32_t i, uint32_t got, uint16_t frameType, FirstHeader& first,
                PacketHeader& h) {
  const uint16_t wantType = i == 0 ? kFrameTypeFirst : kFrameTypeLater;
  if (frameType != wantType) {
    ZELK_LOG(kError, "Received wrong layer-1 packet type, expected-type = %d, received-type = %d", wantType, frameType);
    return ZELKUSB_ERR_LAYER1;
  }
  // The packet must hold at least its header before any field is read.
  const uint32_t header = i == 0 ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
  if (got < header) {
    ZELK_LOG(kError, "Received layer-1 runt packet, min-expected-length = %u, received-len = %u", header, got);
    return ZELKUSB_ERR_LAYER1;
  }
  ByteReader r(link.packet.data(), got);
  r.U32le(h.packetId);
  r.U16le(h.sequence);
  r.U32le(h.chunk);
  if (i == 0) {
    first.packetId = h.packetId;
    r.U32le(first.totalLength);
    r.U16le(first.count);
    r.U16le(first.kind);
    r.U32le(first.crc);
  } else if (h.packetId != first.packetId) {
    ZELK_LOG(kError, "Received unexpected packet-id, expected-id = %u, received-id = %u", first.packetId, h.packetId);
    return ZELKUSB_ERR_LAYER1;
  } else if (h.sequence != i) {
    ZELK_LOG(kError, "Received out-of-sequence layer-1 packet type, expected-seq = %u, received-seq = %u", i,
             h.sequence);
    return ZELKUSB_ERR_LAYER1;
  }
  // The announced chunk length must equal the payload after the header exactly, neither shorter
  // nor longer.
  if (h.chunk != got - header) {
    ZELK_LOG(kError, "Received size-mismatched layer-1 packet type, header-len = %u, received-len = %u", h.chunk,
             got - header);
    return ZELKUSB_ERR_LAYER1;
  }
  return ZELKUSB_OK;
}

}  // namespace

int Layer1_ReceivePacket(UsbLink& link, uint32_t expected, uint8_t* dest, uint32_t capacity, Layer1Message& out) {
  out = {};
  FirstHeader first;
  uint64_t sum = 0;  // message bytes announced by the packets so far
  uint32_t copied = 0;
  uint32_t running = 0;
  uint32_t count = 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t header = i == 0 ? kFirstPacketHeaderSize : kLaterPacketHeaderSize;
    // Left is the number of message bytes still expected. The request asks for one header plus
    // that much, capped at the packet buffer size.
    const uint64_t left = expected > sum ? expected - sum : 0;
    const auto ask = static_cast<uint32_t>(std::min<uint64_t>(link.packet.size(), header + left));
    Layer0Frame f;
    const int s = Layer0_ReceiveFrame(link, ask, link.packet.data(), static_cast<uint32_t>(link.packet.size()), f);
    if (s != ZELKUSB_OK) return s;
    // Capped at the packet buffer, because ReceiveFrame copies no more than that into it.
    const uint32_t got = std::min<uint32_t>(f.payloadLength, static_cast<uint32_t>(link.packet.size()));
    PacketHeader h;
    if (const int c = CheckPacket(link, i, got, f.type, first, h); c != ZELKUSB_OK) return c;
    // Only the first packet sets the count, and a count of 0 is treated as 1.
    if (i == 0) count = std::max<uint32_t>(1, first.count);

    const uint8_t* chunk = link.packet.data() + header;
    // Copied never exceeds capacity, so the subtraction cannot wrap. Bytes beyond capacity are
    // dropped but still counted and included in the CRC.
    const uint32_t take = std::min(h.chunk, capacity - copied);
    if (take > 0) std::memcpy(dest + copied, chunk, take);
    copied += take;
    // The CRC runs over each full chunk, not just the part that was copied, and only when the
    // first packet announced one.
    if (first.crc != 0) running = Crc32_Update(running, chunk, h.chunk);
    sum += h.chunk;
  }
  // The packets' chunk lengths must add up to the announced total. The sum is kept in 64 bits so
  // that many large chunks cannot wrap it.
  if (sum != first.totalLength) {
    ZELK_LOG(kError,
             "The sum of lengths of sequence packets mismatches the expected length, expected-length = %u, "
             "computed-length = %llu",
             first.totalLength, static_cast<unsigned long long>(sum));
    return ZELKUSB_ERR_LAYER1;
  }
  // Truncation only warns here; out.totalLength still reports the full length.
  if (first.totalLength > capacity) {
    ZELK_LOG(kWarning,
             "Provided buffer is too small to contain all the data actually received as layer-1 paylod, "
             "received = %u, buffer-length = %u",
             first.totalLength, capacity);
  }
  // A CRC mismatch only warns at this layer; crcCorrect hands the decision to the caller.
  if (first.crc != 0 && first.crc != running) {
    ZELK_LOG(kWarning, "Receied packet has mismatching CRC32, expected-crc = %08X, received-crc = %08X", first.crc,
             running);
  }
  out.kind = first.kind;
  out.totalLength = first.totalLength;
  out.crcPresent = first.crc != 0;
  // With no CRC, both values are 0, so crcCorrect is true alongside crcPresent false.
  out.crcCorrect = first.crc == running;
  return ZELKUSB_OK;
}

}  // namespace tg::usb
