/*
 * Builds and checks layer-0 frames in the link's own frame buffer: a two-byte start marker, a
 * 16-bit type, a 32-bit little-endian payload length, the payload, then a fixed FCS word.
 * Layer0_SendFrame expects the payload to be in link.frame already, just after the header, and
 * fills in only the header and trailer around it before one bulk write. Layer0_ReceiveFrame reads
 * one bulk transfer into that same buffer, validates it with CheckFrame and copies the payload
 * out. Layer0_ReceivePurge drains whatever input is already waiting.
 */
#include "tg/usb/layer0.hpp"

#include <algorithm>
#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"
#include "tg/usb/status.hpp"

namespace tg::usb {

// The caller writes the payload at kFrameHeaderSize in link.frame first, so the buffer must hold
// payloadLength plus kFrameOverhead bytes. Only the transfer status is returned.
int Layer0_SendFrame(UsbLink& link, uint16_t frameType, uint32_t payloadLength) {
  uint8_t* f = link.frame.data();
  f[0] = kFrameMarker0;
  f[1] = kFrameMarker1;
  PutU16le(f + kFrameTypeOffset, frameType);
  PutU32le(f + kFrameLengthOffset, payloadLength);
  // The FCS is a fixed constant placed right after the payload; it is not computed from the data.
  PutU32le(f + kFrameHeaderSize + payloadLength, kFrameFcs);
  int sent = 0;
  const int r =
      link.backend->BulkTransfer(link.handle, link.endpointOut, f, static_cast<int>(payloadLength + kFrameOverhead),
                                 &sent, kDataTransferTimeoutMs);
  return Status_FromUsb(r);
}

namespace {

// The frame's length field is compared as a number, never as a signed
// 32-bit value: a field of 2^31 or more must not pass as negative.
int CheckFrame(ByteReader& r, int64_t received, uint16_t& type, uint32_t& n) {
  uint8_t m0 = 0, m1 = 0;
  r.U8(m0);
  r.U8(m1);
  r.U16le(type);
  r.U32le(n);
  if (m0 != kFrameMarker0 || m1 != kFrameMarker1) {
    ZELK_LOG(kError, "Invalid L0 frame received : start-of-frame marker mismatch, received = { 0x%02X, 0x%02X }", m0,
             m1);
    return ZELKUSB_ERR_LAYER0;
  }
  // Effective is the payload room: bytes received less kFrameOverhead, the same amount SendFrame
  // adds to a payload. A frame of exactly kFrameOverhead bytes leaves 0, so any non-zero length
  // fails.
  const int64_t effective = received - int64_t(kFrameOverhead);
  if (int64_t(n) > effective) {
    ZELK_LOG(kError,
             "Invalid L0 frame received : payload length mismatch, header-length = %lld, effective-length = %lld",
             static_cast<long long>(n), static_cast<long long>(effective));
    return ZELKUSB_ERR_LAYER0;
  }
  return ZELKUSB_OK;
}

}  // namespace

int Layer0_ReceiveFrame(UsbLink& link, uint32_t expected, uint8_t* dest, uint32_t destCapacity, Layer0Frame& out) {
  out = {};
  // The sum is taken in 64 bits so that a huge expected value cannot wrap, and it is capped at the
  // buffer size.
  const uint64_t ask = std::min<uint64_t>(link.frame.size(), uint64_t(expected) + kFrameOverhead);
  int received = 0;
  const int t = link.backend->BulkTransfer(link.handle, link.endpointIn, link.frame.data(), static_cast<int>(ask),
                                           &received, kDataTransferTimeoutMs);
  if (t != 0) {
    ZELK_LOG(kError, "Errore receiving L0 frame, err = %d", t);
    return Status_FromUsb(t);
  }
  // The clamp keeps a negative count, or one above what was asked, from reaching the parser.
  received = std::clamp(received, 0, static_cast<int>(ask));
  if (received < static_cast<int>(kFrameHeaderSize)) {
    ZELK_LOG(kError, "Invalid L0 frame received : frame too short, len = %d", received);
    return ZELKUSB_ERR_LAYER0;
  }
  ByteReader r(link.frame.data(), static_cast<size_t>(received));
  uint16_t type = 0;
  uint32_t n = 0;
  // CheckFrame has bounded n by the bytes received, so the payload view below stays inside them.
  if (const int s = CheckFrame(r, received, type, n); s != ZELKUSB_OK) return s;

  const uint8_t* payload = nullptr;
  r.View(n, &payload);
  // An oversized payload only warns. The copy is cut to destCapacity, while out.payloadLength
  // still reports the full n, so callers can see the cut.
  if (n > destCapacity) {
    ZELK_LOG(kWarning,
             "Provided buffer is too small to contain all the data actually received as layer-0 paylod, "
             "received = %u, buffer-length = %u",
             n, destCapacity);
  }
  // The copy happens before the FCS check, so dest may already be written when the frame then
  // fails.
  if (const uint32_t copy = std::min(n, destCapacity); copy > 0) std::memcpy(dest, payload, copy);
  uint32_t fcs = 0;
  r.U32le(fcs);
  if (fcs != kFrameFcs) {
    ZELK_LOG(kError, "Invalid L0 frame received : fcs mismatch, header-fcs = 0x%04X, computed-fcs = 0x%04X", fcs,
             kFrameFcs);
    return ZELKUSB_ERR_LAYER0;
  }
  // Trailing bytes after a valid frame only produce a warning.
  if (r.Remaining() > 0) {
    ZELK_LOG(kWarning, "Unexpected data after the end of a valid L0 frame, extra-bytes = %zu", r.Remaining());
  }
  ZELK_LOG(kDebug, "Valid L0 frame received, type = %d, length = %u", type, n);
  out.type = type;
  out.payloadLength = n;
  return ZELKUSB_OK;
}

// Loops until a transfer returns non-zero, usually a timeout after kPurgeTimeoutMs with nothing
// pending, and discards every chunk it reads.
void Layer0_ReceivePurge(UsbLink& link) {
  for (;;) {
    int got = 0;
    const int t = link.backend->BulkTransfer(link.handle, link.endpointIn, link.frame.data(),
                                             static_cast<int>(link.frame.size()), &got, kPurgeTimeoutMs);
    if (t != 0) return;
    ZELK_LOG(kDebug, "Layer0_ReceivePurge : %d bytes discarded", got);
  }
}

}  // namespace tg::usb
