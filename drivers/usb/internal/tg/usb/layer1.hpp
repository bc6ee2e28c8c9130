// Layer 1: a message split into packets, one packet per layer-0 frame,
// optionally protected by a CRC-32 of the whole message (see protocol.hpp).
#pragma once

#include <cstdint>

#include "tg/usb/usb_link.hpp"

namespace tg::usb {

// Sends length bytes of message as a request (kind 1), with the message's
// CRC-32 when withCrc. A message over kMaxTransferSize is cut to it.
// Returns 0 or the mapped USB status of the first failed transfer.
int Layer1_SendPacket(UsbLink& link, const uint8_t* message, uint32_t length, bool withCrc);

struct Layer1Message {
  uint16_t kind = 0;
  uint32_t totalLength = 0;  // as the first packet announces it
  bool crcPresent = false;
  bool crcCorrect = false;
};

// Receives one message expecting `expected` bytes and copies at most
// capacity of them to dest. Returns 0, ZELKUSB_ERR_LAYER1 for a bad packet sequence, or a
// layer-0 status. A CRC mismatch is only reported in out (the caller decides).
int Layer1_ReceivePacket(UsbLink& link, uint32_t expected, uint8_t* dest, uint32_t capacity, Layer1Message& out);

}  // namespace tg::usb
