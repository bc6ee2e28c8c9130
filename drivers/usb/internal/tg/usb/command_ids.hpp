// Command types of the device commands and the layouts of their payloads
// (all multi-byte fields little-endian).
#pragma once

#include <cstdint>

namespace tg::usb {

enum CommandType : uint8_t {
  kCmdGetDeviceInfo = 1,
  kCmdSetDeviceInfo = 2,
  kCmdGetDeviceInfoEx = 3,
  kCmdNewDeviceInfoEx = 4,
  kCmdGetLightSettings = 5,
  kCmdSetLightSettings = 6,
  kCmdGetLedPanelSettings = 7,
  kCmdSetLedPanelSettings = 8,
  kCmdGetImageWindow = 9,
  kCmdSetImageWindow = 10,
  kCmdGetImageSettings = 11,
  kCmdSetImageSettings = 12,
  kCmdGetRandom = 13,
  kCmdUpload = 14,
  kCmdAcquisitionControl = 15,
  kCmdReadImage = 16,
  kCmdReboot = 17,
  kCmdSetNetwork = 18,
  kCmdGetIp = 19,
  kCmdGetLog = 20,
  kCmdCleanLog = 21,
  kCmdGetWarp = 24,
  kCmdSetWarp = 25,
  kCmdGetApplicationStatus = 26,
  kCmdSetApplicationStatus = 27,
  kCmdGenericCommand = 28,
  kCmdGetCeLabel = 29,
  kCmdSetCeLabel = 30,
};

// Acquisition control: a 34-byte request (flags u32 at 0, proof at 5..20)
// answered by exactly 34 bytes.
inline constexpr uint32_t kAcquisitionControlSize = 34;
inline constexpr uint32_t kAcqFlagCapture = 0x80000000u;
inline constexpr uint32_t kAcqFlagPresence = 0x40000000u;
inline constexpr uint32_t kAcqFlagSingleTransfer = 0x20000000u;
inline constexpr uint32_t kAcqFlagStreamTransfer = 0x10000000u;
inline constexpr uint32_t kAcqFlagStandby = 0x08000000u;
inline constexpr uint32_t kAcqFlagProof = 0x00000002u;

}  // namespace tg::usb

namespace tg::usb {

// Acquisition-control response: which of its fields are valid.
inline constexpr uint32_t kAcqReplyPresence = 0x1;  // presence byte at 4
inline constexpr uint32_t kAcqReplyProof = 0x2;     // the scanner's proof at 5..20
inline constexpr uint32_t kAcqReplyImage = 0x4;     // format at 21, width at 22, height at 26
inline constexpr uint32_t kAcqReplySize = 0x8;      // image size at 30
inline constexpr uint32_t kAcqProofOffset = 5;
inline constexpr uint32_t kAcqPresenceOffset = 4;
inline constexpr uint32_t kAcqFormatOffset = 21;

// Payload sizes of the fixed-layout commands.
inline constexpr uint32_t kDeviceInfoSize = 56;
inline constexpr uint32_t kSerialSize = 16;
inline constexpr uint32_t kDeviceInfoReplySize = kDeviceInfoSize + kSerialSize;  // 72
inline constexpr uint32_t kDeviceInfoExHeaderSize = 3;                           // type u8, length u16
inline constexpr uint32_t kLightSettingsSize = 5;
inline constexpr uint32_t kLedPanelSize = 2;
inline constexpr uint32_t kImageWindowSize = 16;
inline constexpr uint32_t kImageSettingsSize = 8;
inline constexpr uint32_t kUploadHeaderSize = 6;  // kind u16, length u32
inline constexpr uint32_t kUploadLengthOffset = 2;
inline constexpr uint32_t kNetworkRequestSize = 61;
inline constexpr uint32_t kNetworkTextField = 20;
inline constexpr uint32_t kIpReplySize = 25;
inline constexpr uint32_t kLogReplySize = 32000;
inline constexpr uint32_t kWarpValues = 8;
inline constexpr uint32_t kWarpSize = 4 * kWarpValues;
inline constexpr uint32_t kApplicationStatusSize = 22;
inline constexpr uint32_t kGenericCommandSize = 24;
inline constexpr uint32_t kCeLabelField = 20;
inline constexpr uint32_t kCeLabelSize = 16 + kCeLabelField;  // 36

// Flags of the light settings (command 5 and 6), and where the illumination,
// green and red bytes follow them.
inline constexpr uint32_t kLightValuesOffset = 2;
inline constexpr uint16_t kLightIllumination = 0x1;
inline constexpr uint16_t kLightGreen = 0x2;
inline constexpr uint16_t kLightRed = 0x4;

// Field offsets of the image settings (commands 11 and 12) after their flags.
inline constexpr uint32_t kSettingsTimeOffset = 2;
inline constexpr uint32_t kSettingsFormatOffset = 6;
inline constexpr uint32_t kSettingsQualityOffset = 7;
// Flags of the image settings.
inline constexpr uint16_t kSettingIntegrationTime = 0x1;
inline constexpr uint16_t kSettingFormat = 0x2;
inline constexpr uint16_t kSettingQuality = 0x4;
inline constexpr uint16_t kSettingClean = 0x8000;

// Kinds of the upload command.
inline constexpr uint16_t kUploadFirmware = 1;
inline constexpr uint16_t kUploadGui = 2;
inline constexpr uint16_t kUploadRestart = 0x8000;

// Network modes of command 18.
inline constexpr uint8_t kNetworkDisabled = 240;
inline constexpr uint8_t kNetworkFirstMode = 1;
inline constexpr uint8_t kNetworkSecondMode = 2;

}  // namespace tg::usb
