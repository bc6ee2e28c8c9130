// Firmware images for legacy scanners: the preparation that turns a plain
// image into the form a scanner's loader accepts (marker words moved to a
// header, zero padding, a byte sum, enciphered), the check a scanner makes of
// it, and the upgrade exchange.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/payload_cipher.hpp"
#include "protocol/protocol.hpp"

namespace tg::legacy {

// The 8 bytes that mark where the header words lie in an image: the setting
// LegacyFirmwareMarker, 16 hexadecimal digits, first byte first; the
// default below when it is missing or malformed. (The firmware key, the
// session's Twofish key of 6 rounds, is the cipher's setting.)
inline constexpr const char* kFirmwareMarkerSetting = "LegacyFirmwareMarker";
using FirmwareMarker = std::array<uint8_t, 8>;
FirmwareMarker Firmware_DefaultMarker();
FirmwareMarker Firmware_Marker();

// The standard line keeps three 16-bit words after the marker in a 6-byte
// header; the Plomt line one 32-bit word in a 4-byte header.
enum class FirmwareLine { kStandard, kPlomt };
int Firmware_HeaderBytes(FirmwareLine line);

// P: the image padded to whole 16-byte blocks with at least 4 bytes of
// padding for the byte sum.
uint64_t Firmware_PaddedLength(uint64_t length);
// The buffer a patch of an image of this length needs: P + the header.
uint64_t Firmware_PatchedCapacity(uint64_t length, FirmwareLine line);

// Prepares an image in place: 0, or 108 (image unchanged) when the marker is
// missing, its header words lie past the image's end, the buffer holds fewer
// than Firmware_PatchedCapacity bytes or the result would not fit 32 bits.
int Firmware_Patch(uint8_t* image, size_t capacity, uint32_t* length, FirmwareLine line, const FirmwareMarker& marker,
                   PayloadCipher& cipher, int byteOrder);

// What a scanner's loader checks: 0 with the header and the deciphered body
// (the image and its zero padding, without the sum), kUnpackShape when the
// size is not a header and whole blocks, kUnpackSum when the byte sum is
// wrong.
inline constexpr int kUnpackShape = 1;
inline constexpr int kUnpackSum = 2;
int Firmware_Unpack(const uint8_t* data, size_t size, FirmwareLine line, PayloadCipher& cipher, int byteOrder,
                    std::vector<uint8_t>* header, std::vector<uint8_t>* body);

// The upgrade kinds the scanner's loader takes (the kind byte of the
// upgrade request).
inline constexpr int kLoaderKind1 = 1;
inline constexpr int kLoaderKind2 = 2;

// The kinds a caller may ask for: the loader kind each sends, and whether
// the image is sent as it is or prepared first (a failed preparation ends
// kUpgradePrepared2 but not kUpgradePrepared1). Upgrade_Plan gives 0, or 108
// for any other kind.
enum UpgradeKind : int {
  kUpgradeAsIs2 = 2,
  kUpgradeAsIs1 = 4,
  kUpgradePrepared2 = 5,
  kUpgradePrepared1 = 6,
};
struct UpgradePlan {
  int upgradeKind = 0;
  bool prepare = false;
  bool preparationMustSucceed = false;
};
int Upgrade_Plan(int kind, UpgradePlan* plan);

// The link time-out while an upgrade runs.
int Upgrade_TimeoutMs(int driverNumber, int portCode, int protocolVariant, int currentMs);

struct UpgradeTarget {
  int protocolVariant = 0;
  int driverNumber = 0;
  int portCode = 0;
};

// The upgrade: 0, 103 (protocol variant 1 or unknown), 108 or the exchange's
// failure. The link time-out is restored before returning. capacity: the
// bytes image can hold (a prepared image grows, see Firmware_PatchedCapacity).
int Upgrade_Run(FrameChannel& p, const UpgradeTarget& target, uint32_t length, uint8_t* image, size_t capacity,
                int kind, const FirmwareMarker& marker, PayloadCipher& firmwareCipher);

}  // namespace tg::legacy
