// The request builders and reply readers of every opcode. A Send* builds its
// request in the frame buffer and sends it; the matching Read* receives the
// reply, checks it and only then copies data out (status 40 is accepted with
// the data where noted and returned). Callers pair them, with whatever pause
// the exchange needs in between.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/payload_cipher.hpp"
#include "protocol/protocol.hpp"
#include "tg/legacy/scanner_codes.hpp"

namespace tg::legacy {

namespace opcode {
inline constexpr uint16_t kNegotiate = 1000, kNegotiateReply = 1001;
inline constexpr uint16_t kSerial = 1004, kSerialReply = 1005;
inline constexpr uint16_t kDeviceKey = 1006, kDeviceKeyReply = 1007;
inline constexpr uint16_t kCapture = 2000, kCaptureReply = 2001;
inline constexpr uint16_t kCaptureArray = 2003, kCaptureArrayReply = 2004;
inline constexpr uint16_t kPresence = 2100, kPresenceReply = 2101;
inline constexpr uint16_t kTransfer = 2200, kImageReply = 2201, kImageReplyExtra = 2207;
inline constexpr uint16_t kContrastMap = 2202, kContrastMapReply = 2203;
inline constexpr uint16_t kGrab = 2204;
inline constexpr uint16_t kImageArray = 2206, kImageArrayReply = 2207;
inline constexpr uint16_t kVersion = 3000, kVersionReply = 3001;
inline constexpr uint16_t kParameter = 3002, kParameterReply = 3003;
inline constexpr uint16_t kPlomtVersion = 3004, kPlomtVersionReply = 3005;
inline constexpr uint16_t kScannerInfo = 3006, kScannerInfoReply = 3007;
inline constexpr uint16_t kElement = 3100, kElementReply = 3101;
inline constexpr uint16_t kElementArray = 3102, kElementArrayReply = 3103;
inline constexpr uint16_t kReset = 3500, kResetReply = 3501;
inline constexpr uint16_t kCodeTransfer = 3600, kCodeTransferReply = 3601;
inline constexpr uint16_t kExecute = 3602, kExecuteReply = 3603;
inline constexpr uint16_t kRs232 = 3604, kRs232Reply = 3605;
inline constexpr uint16_t kUpgrade = 3606, kUpgradeReply = 3607;
inline constexpr uint16_t kConfigStoreReset = 3608, kConfigStoreResetReply = 3609;
inline constexpr uint16_t kConfigStoreRead = 3610, kConfigStoreReadReply = 3611;
inline constexpr uint16_t kSetupData = 3612, kSetupDataReply = 3613;
inline constexpr uint16_t kMob = 4000, kMobReply = 4001;
inline constexpr uint16_t kPkcs11 = 4002, kPkcs11Reply = 4003;
inline constexpr uint16_t kPwdBank = 4004, kPwdBankReply = 4005;
inline constexpr uint16_t kCardReader = 4006, kCardReaderReply = 4007;
}  // namespace opcode

inline constexpr size_t kScannerInfoSize = 59;
inline constexpr size_t kNonceSize = 16;

// Bytes of an image of a VantyImageType on a W x H sensor; 0 for a type the
// sensor cannot give (the caller answers 108).
size_t Proto_ImageSize(int imageType, int width, int height, int elementType);
// Rounded up to whole 16-byte cipher blocks.
inline size_t Proto_Padded(size_t n) { return (n + 15) / 16 * 16; }

// 1000 / 1001: encryption negotiation.
int Proto_SendNegotiate(FrameChannel& p, uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask);
int Proto_ReadNegotiate(FrameChannel& p, uint8_t* mode, uint16_t* cipher, uint16_t* derivation);
// 1004 / 1005 (40 accepted): enciphered serial and check block, 16 bytes each.
int Proto_SendSerial(FrameChannel& p);
int Proto_ReadSerial(FrameChannel& p, uint8_t serial[16], uint8_t check[16]);
// 1006 / 1007: a new device key, already enciphered.
int Proto_SendDeviceKey(FrameChannel& p, const uint8_t key[16]);
int Proto_ReadDeviceKey(FrameChannel& p);
// 2000 / 2001: capture.
int Proto_SendCapture(FrameChannel& p);
int Proto_ReadCapture(FrameChannel& p);
// 2003 / 2004: capture of an image array; the array size comes back.
int Proto_SendCaptureArray(FrameChannel& p, uint16_t mode);
int Proto_ReadCaptureArray(FrameChannel& p, uint32_t* arraySize);
// 2100 / 2101: finger presence.
int Proto_SendPresence(FrameChannel& p);
int Proto_ReadPresence(FrameChannel& p, uint8_t* presence);
// 2200 / 2201 or 2207: image transfer. The reply carries `padded` enciphered
// bytes (2201), or one byte more before them (2207, *extra). The bytes are
// copied, still enciphered, into `image` (capacity >= padded). A bad byte sum
// is accepted on variants 2 to 6.
int Proto_SendTransfer(FrameChannel& p, const uint8_t nonce[16]);
int Proto_ReadImage(FrameChannel& p, size_t padded, uint8_t* image, uint8_t* extra);
// 2202 / 2203: block-contrast map of `mapSize` bytes.
int Proto_SendContrastMap(FrameChannel& p, uint8_t blockSize);
int Proto_ReadContrastMap(FrameChannel& p, uint8_t* map, size_t mapSize);
// Bytes of the contrast map of a W x H sensor at block size b (b > 0).
size_t Proto_ContrastMapSize(int width, int height, int block);
// 2204: plain grab of variant 2; the reply payload is the raw image with no
// header. Copies the payload and the 2 bytes after it (at most `capacity`);
// 12 when the payload is shorter than minimum.
int Proto_SendGrab(FrameChannel& p, const uint8_t nonce[16]);
int Proto_ReadGrab(FrameChannel& p, size_t maximum, size_t minimum, uint8_t* image, size_t capacity, size_t* length);
// 2206 / 2207: image array of `count` bytes; wrong opcode and bad byte sums
// are accepted.
int Proto_SendImageArray(FrameChannel& p, uint32_t count);
int Proto_ReadImageArray(FrameChannel& p, uint8_t* data, uint32_t count, uint8_t* extra);
// 3000 / 3001 (40 accepted): the two version words.
int Proto_SendVersion(FrameChannel& p);
int Proto_ReadVersion(FrameChannel& p, uint16_t* first, uint16_t* second);
// 3002 / 3003: parameter read (operation 1) or write (2).
int Proto_SendParameter(FrameChannel& p, uint8_t id, uint8_t operation, uint16_t value);
int Proto_ReadParameter(FrameChannel& p, uint16_t* value);
// 3004 / 3005 (40 accepted, then 0): versions and date.
struct PlomtVersion {
  uint16_t hardware = 0;
  uint32_t boot = 0;
  uint32_t firmware = 0;
  uint8_t day = 0, month = 0;
  uint16_t year = 0;
};
int Proto_SendPlomtVersion(FrameChannel& p);
int Proto_ReadPlomtVersion(FrameChannel& p, PlomtVersion* version);
// 3006 / 3007 (40 accepted): the 59 bytes of scanner information.
int Proto_SendScannerInfo(FrameChannel& p);
int Proto_ReadScannerInfo(FrameChannel& p, uint8_t info[kScannerInfoSize]);
// 3100 / 3101: sensing-element register exchange.
int Proto_SendElement(FrameChannel& p, uint8_t id, uint8_t operation, uint8_t value, uint8_t extra);
int Proto_ReadElement(FrameChannel& p, uint8_t* first, uint8_t* second);
// 3102 / 3103: sensing-element array exchange.
int Proto_SendElementArray(FrameChannel& p, uint16_t a1, uint8_t a2, uint16_t a3, uint8_t a4, uint16_t a5);
int Proto_ReadElementArray(FrameChannel& p, uint16_t* value);
// 3500 / 3501: reset.
int Proto_SendReset(FrameChannel& p, uint8_t kind);
int Proto_ReadReset(FrameChannel& p, uint16_t* value);
// Code-transfer direction 2 writes to the scanner; every other direction
// reads (the driver reads with 1).
inline constexpr uint8_t kCodeRead = 1;
inline constexpr uint8_t kCodeWrite = 2;
// 3600 / 3601 (40 accepted): one chunk of a code or data transfer. Direction
// 2 sends `length` bytes of data and *moved is the reply's length field, at
// most `length`; otherwise the reply brings as many bytes as its length field
// says, at most `length`, what its payload holds and `capacity` (*moved).
int Proto_SendCodeTransfer(FrameChannel& p, uint8_t direction, uint8_t kind, uint32_t address, uint32_t length,
                           const uint8_t* data);
int Proto_ReadCodeTransfer(FrameChannel& p, uint8_t direction, uint32_t length, uint8_t* data, size_t capacity,
                           size_t* moved);
// 3602 / 3603: execute from an address.
int Proto_SendExecute(FrameChannel& p, uint32_t address);
int Proto_ReadExecute(FrameChannel& p);
// 3604 / 3605 (reply not checked): serial pass-through.
int Proto_SendRs232(FrameChannel& p, uint8_t portArgument, const uint8_t* data, uint32_t n);
int Proto_ReadRs232(FrameChannel& p, uint8_t* answer, size_t capacity, size_t* length);
// 3606 / 3607: firmware upgrade.
int Proto_SendUpgrade(FrameChannel& p, uint8_t kind, const uint8_t* firmware, uint32_t length);
int Proto_ReadUpgrade(FrameChannel& p);
// 3608 / 3609: configuration store reset.
int Proto_SendConfigStoreReset(FrameChannel& p);
int Proto_ReadConfigStoreReset(FrameChannel& p);
// 3610 / 3611: configuration store read; the data are copied (at most
// `capacity`) before the reply is checked.
int Proto_SendConfigStoreRead(FrameChannel& p);
int Proto_ReadConfigStore(FrameChannel& p, uint8_t* data, size_t capacity, size_t* length);
// 3612 / 3613: setup data.
int Proto_SendSetupData(FrameChannel& p, uint16_t a, uint8_t b, uint8_t c, uint16_t d);
int Proto_ReadSetupData(FrameChannel& p);
// 4000-4006 / 4001-4007: application pass-through. The request carries the
// command, `lengthField`, the 16-byte nonce when `nonce` is given, and `n`
// data bytes.
int Proto_SendApplication(FrameChannel& p, uint16_t requestOpcode, uint16_t command, uint32_t lengthField,
                          const uint8_t* nonce, const uint8_t* data, uint32_t n);
// The reply's data go to `data` (*length): as many as its length field (host
// order) says, 102 when they exceed `capacity`; or, when `exact`, exactly
// `capacity` bytes and the length field is not read. A scanner status or
// another opcode is reported before any length. *extra: the byte before the
// data.
int Proto_ReadApplication(FrameChannel& p, uint16_t replyOpcode, bool exact, uint8_t* data, size_t capacity,
                          size_t* length, uint8_t* extra);
// 4001 with enciphered data: up to `capacity` rounded up to whole blocks, a
// wrong byte sum taken from 50,001 payload bytes. The length field must equal
// `capacity`, or when `variable` not exceed it (then it is *length and every
// whole block the reply carries is deciphered); else 102. The blocks are
// deciphered in scratch and only *length bytes reach `data`.
inline constexpr size_t kAppBadSumTolerated = 50001;
int Proto_ReadMobEnciphered(FrameChannel& p, bool variable, PayloadCipher& cipher, uint8_t* data, size_t capacity,
                            size_t* length);

}  // namespace tg::legacy
