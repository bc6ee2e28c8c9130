// Layer 0: one frame per bulk transfer (see protocol.hpp).
#pragma once

#include <cstdint>

#include "tg/usb/usb_link.hpp"

namespace tg::usb {

// Data transfers wait without limit: a scanner that stops answering blocks
// the caller.
inline constexpr unsigned kDataTransferTimeoutMs = 0;
inline constexpr unsigned kPurgeTimeoutMs = 200;

struct Layer0Frame {
  uint16_t type = 0;
  uint32_t payloadLength = 0;
};

// Sends the frame whose payloadLength bytes of payload the caller has put in
// link.frame at offset kFrameHeaderSize. Returns 0 or the mapped USB status.
int Layer0_SendFrame(UsbLink& link, uint16_t frameType, uint32_t payloadLength);

// Receives one frame expecting `expected` payload bytes, checks it and copies
// up to destCapacity payload bytes to dest. Returns 0, 51 for a bad frame, or
// the mapped USB status of a failed transfer.
int Layer0_ReceiveFrame(UsbLink& link, uint32_t expected, uint8_t* dest, uint32_t destCapacity, Layer0Frame& out);

// Reads and discards whatever the scanner still has to send, until a read
// fails (normally by time-out). Never fails.
void Layer0_ReceivePurge(UsbLink& link);

}  // namespace tg::usb
