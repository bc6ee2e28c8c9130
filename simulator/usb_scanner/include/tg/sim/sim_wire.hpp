// The scanner's side of the wire, written down for the simulated scanner on
// its own: it shares no constant or codec with the driver, so that a slip on
// one side shows up as a failed exchange instead of being made on both. All
// multi-byte fields are little-endian unless said otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tg::sim::wire {

// ---- layer 0: one frame per bulk transfer ----
// 0x10 0x02 | frame type u16 | payload length n u32 | payload | FCS u32 (0)
inline constexpr uint8_t kFrameMarker0 = 0x10;
inline constexpr uint8_t kFrameMarker1 = 0x02;
inline constexpr uint32_t kFrameHeaderSize = 8;
inline constexpr uint32_t kFrameTypeOffset = 2;
inline constexpr uint32_t kFrameLengthOffset = 4;
inline constexpr uint32_t kFrameOverhead = kFrameHeaderSize + 4;  // header and FCS
inline constexpr uint32_t kFrameFcs = 0;
inline constexpr uint16_t kFrameTypeFirst = 1;  // carries the first packet of a message
inline constexpr uint16_t kFrameTypeLater = 2;
inline constexpr uint32_t kMaxFrameSize = 0x200200;  // 2,097,664
inline constexpr uint32_t kMaxPacketSize = kMaxFrameSize - kFrameOverhead;

// ---- layer 1: a message in packets ----
// First packet (22-byte header): packet id u32, sequence 0 u16, chunk length
// u32, total length u32, packet count u16, message kind u16, CRC-32 u32 (0:
// none). Later packets (10-byte header): packet id u32, sequence u16, chunk
// length u32.
inline constexpr uint32_t kFirstPacketHeaderSize = 22;
inline constexpr uint32_t kLaterPacketHeaderSize = 10;
inline constexpr uint32_t kPacketSequenceOffset = 4;
inline constexpr uint32_t kPacketChunkOffset = 6;
inline constexpr uint32_t kPacketTotalOffset = 10;  // first packet only, as the three below
inline constexpr uint32_t kPacketCountOffset = 14;
inline constexpr uint32_t kPacketKindOffset = 16;
inline constexpr uint32_t kPacketCrcOffset = 18;
inline constexpr uint32_t kFirstPacketRoom = kMaxPacketSize - kFirstPacketHeaderSize;  // 2,097,630
inline constexpr uint32_t kLaterPacketRoom = kMaxPacketSize - kLaterPacketHeaderSize;  // 2,097,642
inline constexpr uint16_t kMessageKindRequest = 1;
inline constexpr uint16_t kMessageKindResponse = 2;
// The largest message, and the largest layer-2 payload either way.
inline constexpr uint32_t kMaxMessageSize = 0xA00000;  // 10,485,760

// The packets a message of length bytes takes (an empty one takes one).
constexpr uint32_t PacketsFor(uint32_t length) {
  if (length <= kFirstPacketRoom) return 1;
  return 1 + (length - kFirstPacketRoom + kLaterPacketRoom - 1) / kLaterPacketRoom;
}

// ---- layer 2: request and response ----
// Request: command type u16, command id u32, receive capacity u32, payload.
// Response: command type u16, command id u32, device status u32, payload.
inline constexpr uint32_t kCommandHeaderSize = 10;
inline constexpr uint32_t kCommandIdOffset = 2;
inline constexpr uint32_t kCommandWordOffset = 6;  // capacity or device status

// ---- device commands ----
enum Command : uint16_t {
  kGetDeviceInfo = 1,
  kSetDeviceInfo = 2,
  kGetDeviceInfoEx = 3,
  kNewDeviceInfoEx = 4,
  kGetLightSettings = 5,
  kSetLightSettings = 6,
  kGetLedPanel = 7,
  kSetLedPanel = 8,
  kGetImageWindow = 9,
  kSetImageWindow = 10,
  kGetImageSettings = 11,
  kSetImageSettings = 12,
  kGetRandom = 13,
  kUpload = 14,
  kAcquisitionControl = 15,
  kReadImage = 16,
  kReboot = 17,
  kSetNetwork = 18,
  kGetIp = 19,
  kGetLog = 20,
  kCleanLog = 21,
  kGetWarp = 24,
  kSetWarp = 25,
  kGetApplicationStatus = 26,
  kSetApplicationStatus = 27,
  kGenericCommand = 28,
  kGetCeLabel = 29,
  kSetCeLabel = 30,
};

// Payload sizes.
inline constexpr size_t kProofSize = 16;  // a challenge, a proof or an answer
inline constexpr size_t kDeviceRecordSize = 56;
inline constexpr size_t kSerialSize = 16;
inline constexpr size_t kDeviceInfoPayloadSize = kDeviceRecordSize + kSerialSize;  // 72
inline constexpr size_t kDeviceInfoExHeaderSize = 3;                               // type u8, length u16
inline constexpr size_t kLightSettingsSize = 5;  // flags u16, illumination, green, red
inline constexpr size_t kLedPanelSize = 2;
inline constexpr size_t kImageWindowSize = 16;   // x, y, width, height u32
inline constexpr size_t kImageSettingsSize = 8;  // flags u16, integration time u32, format, quality
inline constexpr size_t kUploadHeaderSize = 6;   // kind u16, length u32
inline constexpr size_t kNetworkSize = 61;       // mode, three 20-byte texts
inline constexpr size_t kNetworkTextSize = 20;
inline constexpr size_t kIpSize = 25;  // mode, 20-byte text, four address bytes
inline constexpr size_t kLogSize = 32000;
inline constexpr size_t kWarpValues = 8;  // i32 tenths of a pixel
inline constexpr size_t kWarpSize = 4 * kWarpValues;
inline constexpr size_t kApplicationStatusSize = 22;  // proof, a u8, b u8, c u16, d u16
inline constexpr size_t kGenericCommandSize = 24;     // proof, a i32, b i32
inline constexpr size_t kCeLabelTextSize = 20;
inline constexpr size_t kCeLabelSize = kProofSize + kCeLabelTextSize;  // proof (or unused), label

// Field flags of the light settings and the image settings.
inline constexpr uint16_t kLightIllumination = 0x1;
inline constexpr uint16_t kLightGreen = 0x2;
inline constexpr uint16_t kLightRed = 0x4;
inline constexpr uint16_t kSettingIntegrationTime = 0x1;
inline constexpr uint16_t kSettingFormat = 0x2;
inline constexpr uint16_t kSettingQuality = 0x4;
inline constexpr uint16_t kSettingClean = 0x8000;

// Offsets of the light bytes and of the upload length.
inline constexpr size_t kLightValuesOffset = 2;  // illumination, green, red
inline constexpr size_t kUploadLengthOffset = 2;

// Offsets in the image settings.
inline constexpr size_t kSettingsTimeOffset = 2;
inline constexpr size_t kSettingsFormatOffset = 6;
inline constexpr size_t kSettingsQualityOffset = 7;

// Kinds of the upload.
inline constexpr uint16_t kUploadFirmware = 1;
inline constexpr uint16_t kUploadGui = 2;
inline constexpr uint16_t kUploadRestart = 0x8000;

// Image formats: full resolution (the single, authenticated image), half,
// quarter, and a further half-resolution stream format.
inline constexpr uint8_t kFormatFull = 1;
inline constexpr uint8_t kFormatHalf = 2;
inline constexpr uint8_t kFormatQuarter = 4;
inline constexpr uint8_t kFormatOther = 8;

// ---- acquisition control: 34 bytes each way ----
// Request: flags u32 at 0, the host's proof at 5..20 (with kAcqProof), zeros.
// Response: valid-field flags u32 at 0, presence at 4, the scanner's answer at
// 5..20, format at 21, width u32 at 22, height u32 at 26, size u32 at 30.
inline constexpr size_t kAcqSize = 34;
inline constexpr uint32_t kAcqCapture = 0x80000000u;
inline constexpr uint32_t kAcqPresence = 0x40000000u;
inline constexpr uint32_t kAcqSingleTransfer = 0x20000000u;
inline constexpr uint32_t kAcqStreamTransfer = 0x10000000u;
inline constexpr uint32_t kAcqStandby = 0x08000000u;
inline constexpr uint32_t kAcqProof = 0x00000002u;
inline constexpr uint32_t kAcqValidPresence = 0x1;
inline constexpr uint32_t kAcqValidAnswer = 0x2;
inline constexpr uint32_t kAcqValidImage = 0x4;  // format, width, height
inline constexpr uint32_t kAcqValidSize = 0x8;
inline constexpr size_t kAcqPresenceOffset = 4;
inline constexpr size_t kAcqProofOffset = 5;
inline constexpr size_t kAcqFormatOffset = 21;
inline constexpr size_t kAcqWidthOffset = 22;
inline constexpr size_t kAcqHeightOffset = 26;
inline constexpr size_t kAcqImageSizeOffset = 30;

}  // namespace tg::sim::wire
