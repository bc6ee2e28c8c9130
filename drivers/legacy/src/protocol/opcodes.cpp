/*
 * Builds each opcode's request and parses its reply over a FrameChannel. Send writes a 16-bit
 * opcode and its operands straight into the channel's frame buffer and sends them as one frame.
 * The matching Read* receives the reply into that same buffer and copies data out only after its
 * checks. Most replies start with the reply opcode and a status byte, which are checked through
 * CheckReply. Readers that accept status 40 with data test the opcode and length again themselves,
 * because CheckReply stops at a non-zero status.
 */
#include "protocol/opcodes.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vanty.h"

namespace tg::legacy {

namespace {

constexpr size_t kReplyHeader = 3;  // opcode and status
// The second byte of every firmware-upgrade request, the same for each kind.
constexpr uint8_t kUpgradeSecondByte = 2;

// Sends a request of the opcode and `n` operand bytes written by `fill`.
template <typename Fill>
int Send(FrameChannel& p, uint16_t opcode, size_t n, Fill fill) {
  // Request returns the start of the payload area, with room for 2 + n bytes. The opcode fills the
  // first two bytes, so fill writes its operands from q + 2.
  uint8_t* q = p.Request(2 + n);
  p.Put16(q, opcode);
  fill(q + 2);
  // The payload length given here counts the opcode and the operands, and SendFrame puts it in the
  // frame header.
  return p.SendFrame(2 + n);
}

int SendBare(FrameChannel& p, uint16_t opcode) {
  // A request that is the opcode alone, a 2-byte payload.
  return Send(p, opcode, 0, [](uint8_t*) {});
}

// Receives a reply of exactly `data` bytes after opcode and status and checks
// it; 40 passes with the data when accept40. On success (or 40) the data
// start at p.reply() + 3.
int Receive(FrameChannel& p, uint16_t opcode, size_t data, bool accept40 = false) {
  size_t length = 0;
  // The largest payload allowed is 3 + data. A reply that announces more fails in ReceiveFrame
  // before its payload is read.
  int r = p.ReceiveFrame(kReplyHeader + data, &length);
  if (r != 0) return r;
  // CheckReply wants a payload of n + 2 bytes, so 1 + data makes it exactly 3 + data: 8 bytes for
  // 5 data bytes. A non-zero status comes back before the opcode or length is tested, so without
  // accept40 a 40 is returned as a failure.
  r = p.CheckReply(opcode, 1 + data, length);
  if (r == kStatusAcceptedWithData && accept40) {
    // Taken with the data, so the reply must still have its shape.
    if (p.Get16(p.Reply()) != opcode) return VANTY_ERR_STATE;
    if (length != kReplyHeader + data) return VANTY_ERR_REPLY_LENGTH;
  }
  // This is 0, a status or error, or 40 when accept40 is set and the reply has its full shape.
  return r;
}

// These are the results that let a reader copy its data: success, or 40 from a Receive called with
// accept40.
bool Passes(int r) { return r == 0 || r == kStatusAcceptedWithData; }

}  // namespace

size_t Proto_ImageSize(int imageType, int width, int height, int elementType) {
  // Non-positive sides give 0. Halving truncates: a 101 x 80 sensor gives 8080 bytes full, 50 x 40
  // = 2000 reduced and 2000 / 4 = 500 quarter.
  if (width <= 0 || height <= 0) return 0;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  switch (imageType) {
    case VANTY_IMAGE_FULL:
      return w * h;
    case VANTY_IMAGE_REDUCED:
      return (w / 2) * (h / 2);
    case VANTY_IMAGE_FULL_HEIGHT:
      // Full-height images exist only for kElement1188x780. Every other element type gets 0.
      return elementType == kElement1188x780 ? (h / 2) * w : 0;
    case VANTY_IMAGE_QUARTER:
      return ((w / 2) * (h / 2)) / 4;
    default:
      return 0;
  }
}

size_t Proto_ContrastMapSize(int width, int height, int block) {
  // Each side counts (side - 24) / block + 1 blocks: 256 x 360 at block 8 gives 30 x 43 = 1290
  // bytes. Sides under 24 or a non-positive block give 0.
  if (block <= 0 || width < 24 || height < 24) return 0;
  return static_cast<size_t>((width - 24) / block + 1) * static_cast<size_t>((height - 24) / block + 1);
}

int Proto_SendNegotiate(FrameChannel& p, uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask) {
  // The mode byte goes at 0, and the two masks go through the channel's Put16 at 1 and 3.
  return Send(p, opcode::kNegotiate, 5, [&](uint8_t* q) {
    q[0] = modeMask;
    p.Put16(q + 1, cipherMask);
    p.Put16(q + 3, keyMask);
  });
}

int Proto_ReadNegotiate(FrameChannel& p, uint8_t* mode, uint16_t* cipher, uint16_t* derivation) {
  int r = Receive(p, opcode::kNegotiateReply, 5);
  if (r != 0) return r;
  // The reply data mirror the request: mode at 0, cipher at 1, derivation at 3.
  const uint8_t* d = p.Reply() + kReplyHeader;
  *mode = d[0];
  *cipher = p.Get16(d + 1);
  *derivation = p.Get16(d + 3);
  return 0;
}

int Proto_SendSerial(FrameChannel& p) { return SendBare(p, opcode::kSerial); }

int Proto_ReadSerial(FrameChannel& p, uint8_t serial[16], uint8_t check[16]) {
  // A 40 reply must still be exactly 35 bytes. Its data are copied and the 40 is handed back to
  // the caller.
  int r = Receive(p, opcode::kSerialReply, 32, true);
  if (!Passes(r)) return r;
  std::memcpy(serial, p.Reply() + kReplyHeader, 16);
  std::memcpy(check, p.Reply() + kReplyHeader + 16, 16);
  return r;
}

int Proto_SendDeviceKey(FrameChannel& p, const uint8_t key[16]) {
  return Send(p, opcode::kDeviceKey, 16, [&](uint8_t* q) { std::memcpy(q, key, 16); });
}

// Only the opcode and status come back, so the payload must be exactly 3 bytes.
int Proto_ReadDeviceKey(FrameChannel& p) { return Receive(p, opcode::kDeviceKeyReply, 0); }

int Proto_SendCapture(FrameChannel& p) { return SendBare(p, opcode::kCapture); }
int Proto_ReadCapture(FrameChannel& p) { return Receive(p, opcode::kCaptureReply, 0); }

int Proto_SendCaptureArray(FrameChannel& p, uint16_t mode) {
  return Send(p, opcode::kCaptureArray, 2, [&](uint8_t* q) { p.Put16(q, mode); });
}

int Proto_ReadCaptureArray(FrameChannel& p, uint32_t* arraySize) {
  int r = Receive(p, opcode::kCaptureArrayReply, 4);
  if (r != 0) return r;
  *arraySize = p.Get32(p.Reply() + kReplyHeader);
  return 0;
}

int Proto_SendPresence(FrameChannel& p) { return SendBare(p, opcode::kPresence); }

int Proto_ReadPresence(FrameChannel& p, uint8_t* presence) {
  int r = Receive(p, opcode::kPresenceReply, 1);
  if (r != 0) return r;
  *presence = p.Reply()[kReplyHeader];
  return 0;
}

int Proto_SendTransfer(FrameChannel& p, const uint8_t nonce[16]) {
  return Send(p, opcode::kTransfer, 16, [&](uint8_t* q) { std::memcpy(q, nonce, 16); });
}

int Proto_ReadImage(FrameChannel& p, size_t padded, uint8_t* image, uint8_t* extra) {
  size_t length = 0;
  // The largest payload is opcode, status, the optional extra byte and the padded data, padded + 4
  // bytes.
  int r = p.ReceiveFrame(padded + 4, &length);
  // A bad byte sum still leaves the whole payload in the buffer. It is let through only on
  // variants that Variant_AfterPaced admits.
  bool sumAccepted = r == VANTY_ERR_FRAME_SUM && Variant_AfterPaced(p.Variant());
  if (r != 0 && !sumAccepted) return r;
  int sum = r;
  // The form is chosen by length alone. Exactly padded + 3 is the 2201 reply. Any other length is
  // taken as 2207, which CheckReply then wants to be exactly padded + 4, so a stray length fails
  // there.
  bool withExtra = length != padded + 3;
  uint16_t expected = withExtra ? opcode::kImageReplyExtra : opcode::kImageReply;
  r = p.CheckReply(expected, withExtra ? padded + 2 : padded + 1, length);
  if (r != 0) return r;
  const uint8_t* d = p.Reply() + kReplyHeader;
  if (withExtra) {
    if (extra) *extra = d[0];
    // The extra byte comes before the image bytes, so d steps past it.
    ++d;
  }
  std::memcpy(image, d, padded);
  // On kVariantPaced a sum error that was let through is still returned, after the copy. The other
  // admitted variants get 0.
  return sum == VANTY_ERR_FRAME_SUM && p.Variant() == kVariantPaced ? sum : 0;
}

int Proto_SendContrastMap(FrameChannel& p, uint8_t blockSize) {
  return Send(p, opcode::kContrastMap, 1, [&](uint8_t* q) { q[0] = blockSize; });
}

int Proto_ReadContrastMap(FrameChannel& p, uint8_t* map, size_t mapSize) {
  // The reply must carry exactly mapSize data bytes.
  int r = Receive(p, opcode::kContrastMapReply, mapSize);
  if (r != 0) return r;
  std::memcpy(map, p.Reply() + kReplyHeader, mapSize);
  return 0;
}

int Proto_SendGrab(FrameChannel& p, const uint8_t nonce[16]) {
  return Send(p, opcode::kGrab, 16, [&](uint8_t* q) { std::memcpy(q, nonce, 16); });
}

int Proto_ReadGrab(FrameChannel& p, size_t maximum, size_t minimum, uint8_t* image, size_t capacity, size_t* length) {
  size_t n = 0;
  // This reply has no opcode or status, so CheckReply is not used, and a bad byte sum is accepted
  // on every variant.
  int r = p.ReceiveFrame(maximum, &n);
  if (r != 0 && r != VANTY_ERR_FRAME_SUM) return r;
  // A short payload leaves image and *length untouched.
  if (n < minimum) return kStatusNotSupported;
  // The payload and the 2 bytes after it (the low half of the sum field).
  size_t copy = std::min(n + 2, capacity);
  // The copy starts at the first payload byte because there is no reply header. image must hold
  // min(n + 2, capacity) bytes.
  std::memcpy(image, p.Reply(), copy);
  *length = copy;
  return 0;
}

int Proto_SendImageArray(FrameChannel& p, uint32_t count) {
  return Send(p, opcode::kImageArray, 8, [&](uint8_t* q) {
    // Both words are written little-endian through Wire_Put32 rather than the channel's Put32, and
    // the second word is always 0.
    Wire_Put32(q, count, kLinkLittleEndian);
    Wire_Put32(q + 4, 0, kLinkLittleEndian);
  });
}

int Proto_ReadImageArray(FrameChannel& p, uint8_t* data, uint32_t count, uint8_t* extra) {
  size_t length = 0;
  // The payload is opcode, status, one extra byte, then count data bytes.
  int r = p.ReceiveFrame(size_t{count} + 4, &length);
  if (r != 0 && r != VANTY_ERR_FRAME_SUM) return r;
  // An n of count + 2 makes the expected payload count + 4. A wrong opcode is let through, but
  // CheckReply returns it before the length test, so the length is tested again below. A non-zero
  // status still fails.
  r = p.CheckReply(opcode::kImageArrayReply, size_t{count} + 2, length);
  if (r != 0 && r != VANTY_ERR_STATE) return r;
  if (length != size_t{count} + 4) return VANTY_ERR_REPLY_LENGTH;
  // The extra byte sits at offset 3 and the data start at 4.
  if (extra) *extra = p.Reply()[kReplyHeader];
  std::memcpy(data, p.Reply() + kReplyHeader + 1, count);
  return 0;
}

int Proto_SendVersion(FrameChannel& p) { return SendBare(p, opcode::kVersion); }

int Proto_ReadVersion(FrameChannel& p, uint16_t* first, uint16_t* second) {
  int r = Receive(p, opcode::kVersionReply, 4, true);
  if (!Passes(r)) return r;
  *first = p.Get16(p.Reply() + kReplyHeader);
  *second = p.Get16(p.Reply() + kReplyHeader + 2);
  return r;
}

int Proto_SendParameter(FrameChannel& p, uint8_t id, uint8_t operation, uint16_t value) {
  // The operands are id, operation, then the 16-bit value at offset 2.
  return Send(p, opcode::kParameter, 4, [&](uint8_t* q) {
    q[0] = id;
    q[1] = operation;
    p.Put16(q + 2, value);
  });
}

int Proto_ReadParameter(FrameChannel& p, uint16_t* value) {
  int r = Receive(p, opcode::kParameterReply, 2);
  if (r != 0) return r;
  *value = p.Get16(p.Reply() + kReplyHeader);
  return 0;
}

int Proto_SendPlomtVersion(FrameChannel& p) { return SendBare(p, opcode::kPlomtVersion); }

int Proto_ReadPlomtVersion(FrameChannel& p, PlomtVersion* v) {
  int r = Receive(p, opcode::kPlomtVersionReply, 14, true);
  if (!Passes(r)) return r;
  const uint8_t* d = p.Reply() + kReplyHeader;
  // The 14 data bytes hold hardware at 0, boot at 2, firmware at 6, day at 10, month at 11 and
  // year at 12.
  v->hardware = p.Get16(d);
  v->boot = p.Get32(d + 2);
  v->firmware = p.Get32(d + 6);
  v->day = d[10];
  v->month = d[11];
  v->year = p.Get16(d + 12);
  // Unlike ReadVersion and ReadScannerInfo, this reader turns an accepted 40 into 0.
  return 0;
}

int Proto_SendScannerInfo(FrameChannel& p) { return SendBare(p, opcode::kScannerInfo); }

int Proto_ReadScannerInfo(FrameChannel& p, uint8_t info[kScannerInfoSize]) {
  int r = Receive(p, opcode::kScannerInfoReply, kScannerInfoSize, true);
  if (!Passes(r)) return r;
  std::memcpy(info, p.Reply() + kReplyHeader, kScannerInfoSize);
  return r;
}

int Proto_SendElement(FrameChannel& p, uint8_t id, uint8_t operation, uint8_t value, uint8_t extra) {
  return Send(p, opcode::kElement, 4, [&](uint8_t* q) {
    q[0] = id;
    q[1] = operation;
    q[2] = value;
    q[3] = extra;
  });
}

int Proto_ReadElement(FrameChannel& p, uint8_t* first, uint8_t* second) {
  int r = Receive(p, opcode::kElementReply, 2);
  if (r != 0) return r;
  *first = p.Reply()[kReplyHeader];
  *second = p.Reply()[kReplyHeader + 1];
  return 0;
}

int Proto_SendElementArray(FrameChannel& p, uint16_t a1, uint8_t a2, uint16_t a3, uint8_t a4, uint16_t a5) {
  // On the wire the 16-bit a1 and a3 come first, then the bytes a2 and a4, then a5 at offset 6.
  // This is not the parameter order.
  return Send(p, opcode::kElementArray, 8, [&](uint8_t* q) {
    p.Put16(q, a1);
    p.Put16(q + 2, a3);
    q[4] = a2;
    q[5] = a4;
    p.Put16(q + 6, a5);
  });
}

int Proto_ReadElementArray(FrameChannel& p, uint16_t* value) {
  int r = Receive(p, opcode::kElementArrayReply, 2);
  if (r != 0) return r;
  *value = p.Get16(p.Reply() + kReplyHeader);
  return 0;
}

int Proto_SendReset(FrameChannel& p, uint8_t kind) {
  return Send(p, opcode::kReset, 1, [&](uint8_t* q) { q[0] = kind; });
}

int Proto_ReadReset(FrameChannel& p, uint16_t* value) {
  int r = Receive(p, opcode::kResetReply, 2);
  if (r != 0) return r;
  *value = p.Get16(p.Reply() + kReplyHeader);
  return 0;
}

int Proto_SendCodeTransfer(FrameChannel& p, uint8_t direction, uint8_t kind, uint32_t address, uint32_t length,
                           const uint8_t* data) {
  // Only a write carries data. A read sends the 10 operand bytes alone, and length says how much
  // to bring back.
  size_t n = direction == kCodeWrite ? length : 0;
  return Send(p, opcode::kCodeTransfer, 10 + n, [&](uint8_t* q) {
    q[0] = direction;
    q[1] = kind;
    p.Put32(q + 2, address);
    p.Put32(q + 6, length);
    if (n) std::memcpy(q + 10, data, n);
  });
}

int Proto_ReadCodeTransfer(FrameChannel& p, uint8_t direction, uint32_t length, uint8_t* data, size_t capacity,
                           size_t* moved) {
  *moved = 0;
  // A read reply brings up to length bytes after its 32-bit length field, while a write reply
  // brings only the field. The largest payload is therefore 7 + expected.
  size_t expected = direction == kCodeWrite ? 0 : length;
  size_t n = 0;
  int r = p.ReceiveFrame(kReplyHeader + 4 + expected, &n);
  if (r != 0) return r;
  // An exact reply is 7 + expected bytes. A 40 reply skipped CheckReply's opcode and length tests.
  // It must still carry the reply opcode and at least the 7 bytes up to the end of the length
  // field, or the result is VANTY_ERR_REPLY_LENGTH.
  r = p.CheckReply(opcode::kCodeTransferReply, 5 + expected, n);
  if (r == kStatusAcceptedWithData && (p.Get16(p.Reply()) != opcode::kCodeTransferReply || n < kReplyHeader + 4))
    return VANTY_ERR_REPLY_LENGTH;
  if (!Passes(r)) return r;
  size_t announced = p.Get32(p.Reply() + kReplyHeader);
  if (direction == kCodeWrite) {
    *moved = std::min<size_t>(announced, length);
    return r;
  }
  // The n - 7 bound matters for a short 40 reply. With length 256, capacity 512 and a 107-byte
  // reply announcing 256, 100 bytes are copied.
  size_t copy = std::min({announced, size_t{length}, n - kReplyHeader - 4, capacity});
  if (copy) std::memcpy(data, p.Reply() + kReplyHeader + 4, copy);
  *moved = copy;
  return r;
}

int Proto_SendExecute(FrameChannel& p, uint32_t address) {
  return Send(p, opcode::kExecute, 4, [&](uint8_t* q) { p.Put32(q, address); });
}

int Proto_ReadExecute(FrameChannel& p) { return Receive(p, opcode::kExecuteReply, 0); }

int Proto_SendRs232(FrameChannel& p, uint8_t portArgument, const uint8_t* data, uint32_t n) {
  // The operands are the 32-bit count, the port byte, the n data bytes and then 5 zero bytes, n +
  // 10 in all.
  return Send(p, opcode::kRs232, size_t{n} + 10, [&](uint8_t* q) {
    p.Put32(q, n);
    q[4] = portArgument;
    if (n) std::memcpy(q + 5, data, n);
    std::memset(q + 5 + n, 0, 5);
  });
}

int Proto_ReadRs232(FrameChannel& p, uint8_t* answer, size_t capacity, size_t* length) {
  *length = 0;
  size_t n = 0;
  // Status and opcode are not checked here. A bad byte sum is returned before anything is copied.
  int r = p.ReceiveFrame(kReplyHeader + 4 + capacity, &n);
  if (r != 0) return r;
  if (n < 7) return VANTY_ERR_REPLY_LENGTH;
  size_t announced = p.Get32(p.Reply() + 3);
  // The answer starts at offset 7, after the 32-bit count at 3. It is bounded by that count, by
  // what the payload holds and by capacity.
  size_t copy = std::min({announced, n - 7, capacity});
  if (copy) std::memcpy(answer, p.Reply() + 7, copy);
  *length = copy;
  return 0;
}

int Proto_SendUpgrade(FrameChannel& p, uint8_t kind, const uint8_t* firmware, uint32_t length) {
  // The operands are kind, the fixed second byte, the 32-bit length, then the firmware, length + 6
  // in all.
  return Send(p, opcode::kUpgrade, size_t{length} + 6, [&](uint8_t* q) {
    q[0] = kind;
    q[1] = kUpgradeSecondByte;
    p.Put32(q + 2, length);
    if (length) std::memcpy(q + 6, firmware, length);
  });
}

int Proto_ReadUpgrade(FrameChannel& p) { return Receive(p, opcode::kUpgradeReply, 0); }

int Proto_SendConfigStoreReset(FrameChannel& p) { return SendBare(p, opcode::kConfigStoreReset); }
int Proto_ReadConfigStoreReset(FrameChannel& p) { return Receive(p, opcode::kConfigStoreResetReply, 0); }

int Proto_SendConfigStoreRead(FrameChannel& p) { return SendBare(p, opcode::kConfigStoreRead); }

int Proto_ReadConfigStore(FrameChannel& p, uint8_t* data, size_t capacity, size_t* length) {
  *length = 0;
  size_t n = 0;
  // The payload is opcode, status, a little-endian 16-bit count, the data and 2 more bytes, so at
  // most capacity + 7.
  int r = p.ReceiveFrame(kReplyHeader + 2 + capacity + 2, &n);
  if (r != 0) return r;
  if (n < kReplyHeader + 2) return VANTY_ERR_REPLY_LENGTH;
  size_t m = Wire_Get16(p.Reply() + kReplyHeader, kLinkLittleEndian);
  // The copy and *length happen before any status or opcode check, bounded by the count, the
  // payload and capacity.
  size_t copy = std::min({m, n - kReplyHeader - 2, capacity});
  if (copy) std::memcpy(data, p.Reply() + kReplyHeader + 2, copy);
  *length = copy;
  // The reply must then be exactly m + 7 bytes, 107 for a count of 100. A failure here comes back
  // with *length already set.
  return p.CheckReply(opcode::kConfigStoreReadReply, m + 5, n);
}

int Proto_SendSetupData(FrameChannel& p, uint16_t a, uint8_t b, uint8_t c, uint16_t d) {
  return Send(p, opcode::kSetupData, 6, [&](uint8_t* q) {
    // a and d are little-endian at offsets 0 and 4, with the bytes b and c between them.
    Wire_Put16(q, a, kLinkLittleEndian);
    q[2] = b;
    q[3] = c;
    Wire_Put16(q + 4, d, kLinkLittleEndian);
  });
}

int Proto_ReadSetupData(FrameChannel& p) { return Receive(p, opcode::kSetupDataReply, 0); }

int Proto_SendApplication(FrameChannel& p, uint16_t requestOpcode, uint16_t command, uint32_t lengthField,
                          const uint8_t* nonce, const uint8_t* data, uint32_t n) {
  // The nonce is sent only when a pointer is given. lengthField is written as passed and is not
  // taken from n.
  size_t nonceBytes = nonce ? kNonceSize : 0;
  return Send(p, requestOpcode, 6 + nonceBytes + n, [&](uint8_t* q) {
    p.Put16(q, command);
    p.Put32(q + 2, lengthField);
    if (nonceBytes) std::memcpy(q + 6, nonce, nonceBytes);
    if (n) std::memcpy(q + 6 + nonceBytes, data, n);
  });
}

namespace {

constexpr size_t kAppHeader = kReplyHeader + 5;  // opcode, status, length, one byte

// Status and opcode of a reply of n payload bytes, whatever its length.
int CheckHeader(FrameChannel& p, uint16_t replyOpcode, size_t n) {
  // Passing n - 2 makes the exact-length test hold for any payload of 3 bytes or more, so only the
  // status and opcode are tested. Under 3 bytes the result is still VANTY_ERR_REPLY_LENGTH.
  return p.CheckReply(replyOpcode, n < 2 ? 0 : n - 2, n);
}

}  // namespace

int Proto_ReadApplication(FrameChannel& p, uint16_t replyOpcode, bool exact, uint8_t* data, size_t capacity,
                          size_t* length, uint8_t* extra) {
  *length = 0;
  size_t n = 0;
  // The payload is at most 8 + capacity: opcode, status, the 32-bit length field, the extra byte,
  // then the data.
  int r = p.ReceiveFrame(kAppHeader + capacity, &n);
  if (r != 0) return r;
  size_t announced = capacity;
  // Without exact, the status and opcode are reported first. Next comes a payload too short for
  // the length field, then a little-endian length field beyond capacity.
  if (!exact) {
    r = CheckHeader(p, replyOpcode, n);
    if (r != 0) return r;
    if (n < kAppHeader) return VANTY_ERR_REPLY_LENGTH;
    announced = Wire_Get32(p.Reply() + kReplyHeader, kLinkLittleEndian);
    if (announced > capacity) return VANTY_ERR_REPLY_LENGTH;
  }
  // Either way the payload must be exactly announced + 8 bytes. With exact and a capacity of 20,
  // that is 28.
  r = p.CheckReply(replyOpcode, announced + 6, n);
  if (r != 0) return r;
  // The extra byte is at offset 7, just before the data.
  if (extra) *extra = p.Reply()[kReplyHeader + 4];
  if (announced) std::memcpy(data, p.Reply() + kAppHeader, announced);
  *length = announced;
  return 0;
}

int Proto_ReadMobEnciphered(FrameChannel& p, bool variable, PayloadCipher& cipher, uint8_t* data, size_t capacity,
                            size_t* length) {
  *length = 0;
  // The data come as whole cipher blocks, so a capacity of 100 allows up to 112 bytes.
  size_t blocks = Proto_Padded(capacity);
  size_t n = 0;
  int r = p.ReceiveFrame(kAppHeader + blocks, &n);
  // A bad byte sum is let through only for payloads of at least kAppBadSumTolerated bytes.
  // ReceiveFrame sets n before it compares the sum.
  if (r != 0 && !(r == VANTY_ERR_FRAME_SUM && n >= kAppBadSumTolerated)) return r;
  r = CheckHeader(p, opcode::kMobReply, n);
  if (r != 0) return r;
  if (n < kAppHeader) return VANTY_ERR_REPLY_LENGTH;
  size_t announced = Wire_Get32(p.Reply() + kReplyHeader, kLinkLittleEndian);
  size_t taken = capacity;
  // With variable, the length field may stay under capacity, and the payload length decides how
  // many bytes are deciphered. Otherwise the field must equal capacity and the payload must be
  // exactly 8 + Proto_Padded(capacity) bytes.
  if (variable) {
    if (announced > capacity) return VANTY_ERR_REPLY_LENGTH;
    taken = announced;
    blocks = n - kAppHeader;
  } else if (announced != capacity) {
    return VANTY_ERR_REPLY_LENGTH;
  }
  r = p.CheckReply(opcode::kMobReply, blocks + 6, n);
  if (r != 0) return r;
  // Only whole 16-byte blocks go into scratch for deciphering, so the frame buffer keeps the
  // enciphered reply. With variable, 95 data bytes after the header give 80 bytes of scratch.
  std::vector<uint8_t> scratch(p.Reply() + kAppHeader, p.Reply() + kAppHeader + blocks / kCipherBlock * kCipherBlock);
  // Announcing 90 with 80 bytes of scratch fails here.
  if (taken > scratch.size()) return VANTY_ERR_REPLY_LENGTH;
  cipher.Decipher(scratch.data(), scratch.size());
  // Padding past taken is deciphered but dropped. For a fixed capacity of 100, 112 bytes are
  // deciphered and 100 copied.
  if (taken) std::memcpy(data, scratch.data(), taken);
  *length = taken;
  return 0;
}

}  // namespace tg::legacy
