/*
 * Runs one command exchange. A command header (type, a fresh command id and the receive capacity)
 * is written into the buffer from MessageBuffer, followed by the request. The message goes out
 * through layer 1, the response comes back into that same buffer, and CheckResponse validates it
 * before the payload past the header is copied to the caller. A response must be of the response
 * kind and match the command type and id. A non-zero device status ends the exchange with
 * ZELKUSB_ERR_DEVICE_STATUS and puts the status in out.
 */
#include "tg/usb/layer2.hpp"

#include <algorithm>
#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/usb/layer1.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"
#include "tg/usb/status.hpp"

namespace tg::usb {
namespace {

// Checks the response header in the message buffer; fills the device status.
int CheckResponse(const uint8_t* msg, const Layer1Message& m, uint8_t commandType, uint32_t commandId,
                  uint32_t& deviceStatus) {
  // The CRC is judged first and only counts when the message announced one.
  if (m.crcPresent && !m.crcCorrect) {
    ZELK_LOG(kError, "Received layer-1 packet with wrong CRC32");
    return ZELKUSB_ERR_CRC;
  }
  if (m.kind != kMessageKindResponse) {
    ZELK_LOG(kError, "Received wrong layer-1 packet type, expected-type = %d, received-type = %d", kMessageKindResponse,
             m.kind);
    return ZELKUSB_ERR_LAYER2;
  }
  // The length check comes before the header is read, so the three fields lie within the bytes
  // received.
  if (m.totalLength < kCommandHeaderSize) {
    ZELK_LOG(kError, "Received too short layer-1 packet, header-length = %u, received-length = %u", kCommandHeaderSize,
             m.totalLength);
    return ZELKUSB_ERR_LAYER2;
  }
  ByteReader r(msg, kCommandHeaderSize);
  uint16_t type = 0;
  uint32_t id = 0;
  r.U16le(type);
  r.U32le(id);
  r.U32le(deviceStatus);
  // The type and id must echo the request, so a stale reply to an earlier command is rejected.
  if (type != commandType) {
    ZELK_LOG(kError, "Received wrong response type, expected-cmd_type = %d, received-cmd_type = %d", commandType, type);
    return ZELKUSB_ERR_LAYER2;
  }
  if (id != commandId) {
    ZELK_LOG(kError, "Received wrong command-id, expected-cmd_id = %u, received-cmd_id = %u", commandId, id);
    return ZELKUSB_ERR_LAYER2;
  }
  return ZELKUSB_OK;
}

}  // namespace

int Layer2_HandleGenericCommand(UsbLink& link, uint8_t commandType, const uint8_t* request, uint32_t requestLength,
                                bool withCrc, uint8_t* response, uint32_t capacity, bool takesDeviceStatus,
                                Layer2Result& out) {
  out = {};
  // A longer request would be cut on the way and arrive corrupted (with a
  // CRC over the cut message), so it is refused before anything is sent.
  if (requestLength > kMaxRequestPayload) {
    ZELK_LOG(kError, "Parameter send_buff_size = %u exceeds maximum value %u", requestLength, kMaxRequestPayload);
    return ZELKUSB_ERR_ARGUMENT;
  }
  // Capacity is clamped rather than refused; the clamped value is what the header announces and
  // what bounds the reply.
  if (capacity > kMaxTransferSize) {
    ZELK_LOG(kWarning, "Parameter recv_buff_size = %u exceeds maximum value %u", capacity, kMaxTransferSize);
    capacity = kMaxTransferSize;
  }
  // Request and response share this buffer, so the request is overwritten by the reply.
  uint8_t* msg = MessageBuffer();
  // Each command gets a fresh id, which CheckResponse requires the reply to echo.
  const uint32_t commandId = ++link.nextCommandId;
  PutU16le(msg, commandType);
  PutU32le(msg + kCommandIdOffset, commandId);
  PutU32le(msg + kCommandWordOffset, capacity);
  if (requestLength > 0) std::memcpy(msg + kCommandHeaderSize, request, requestLength);
  if (const int s = Layer1_SendPacket(link, msg, requestLength + kCommandHeaderSize, withCrc); s != ZELKUSB_OK)
    return s;

  Layer1Message m;
  // Limit serves as both the expected length and the buffer size for layer 1. For example,
  // capacity 0 leaves room for the response header alone.
  const uint32_t limit = capacity + kCommandHeaderSize;
  if (const int s = Layer1_ReceivePacket(link, limit, msg, limit, m); s != ZELKUSB_OK) return s;
  uint32_t deviceStatus = 0;
  if (const int s = CheckResponse(msg, m, commandType, commandId, deviceStatus); s != ZELKUSB_OK) return s;
  // takesDeviceStatus changes only the log level; a non-zero status is always returned as an
  // error, with no payload copied.
  if (deviceStatus != 0) {
    if (takesDeviceStatus)
      ZELK_LOG(kWarning, "Received non-zero Device status code, dev_status = %u", deviceStatus);
    else
      ZELK_LOG(kError, "Received non-zero Device status code, dev_status = %u", deviceStatus);
    out.deviceStatus = deviceStatus;
    return ZELKUSB_ERR_DEVICE_STATUS;
  }
  // CheckResponse has ensured totalLength is at least the header size, so this cannot wrap.
  const uint32_t payload = m.totalLength - kCommandHeaderSize;
  if (payload > capacity) {
    ZELK_LOG(kWarning,
             "Provided buffer is too small to contain all the data actually received as layer-2 paylod, "
             "received = %u, buffer-length = %u",
             payload, capacity);
  }
  if (const uint32_t copy = std::min(payload, capacity); copy > 0)
    std::memcpy(response, msg + kCommandHeaderSize, copy);
  // responseLength reports the full payload even when the copy was cut to capacity.
  out.responseLength = payload;
  return ZELKUSB_OK;
}

}  // namespace tg::usb
