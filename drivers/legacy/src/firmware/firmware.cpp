/*
 * Prepares firmware images, checks prepared ones and sends them to the scanner. Firmware_Patch
 * finds the marker and saves the header bytes after it. It zero-pads the image, stores a byte sum
 * in the last four padded bytes, enciphers the padded body and shifts it right to put the saved
 * bytes in front. Firmware_Unpack reverses the cipher and checks that sum. Upgrade_Run picks a
 * plan for the kind, prepares the image when the plan says so, and sends it under a link time-out
 * that it restores afterwards.
 */
#include "firmware/firmware.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "protocol/opcodes.hpp"
#include "tg/common/hex.hpp"
#include "tg/platform/settings.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// "TessMark" in ASCII.
constexpr FirmwareMarker kDefaultMarker = {0x54, 0x65, 0x73, 0x73, 0x4D, 0x61, 0x72, 0x6B};

}  // namespace

FirmwareMarker Firmware_DefaultMarker() { return kDefaultMarker; }

FirmwareMarker Firmware_Marker() {
  const std::optional<std::string> text = platform::Settings_Get(kFirmwareMarkerSetting);
  FirmwareMarker marker{};
  if (!text || !Hex_ParseBytes(*text, marker)) return kDefaultMarker;
  return marker;
}

int Firmware_HeaderBytes(FirmwareLine line) { return line == FirmwareLine::kStandard ? 6 : 4; }

uint64_t Firmware_PaddedLength(uint64_t length) {
  // The pad is always 4 to 19 bytes. 28 bytes pad to 32, but 29 would leave only 3 for the sum, so
  // they pad to 48; 32 also pads to 48.
  uint64_t padded = 16 * (length / 16 + 1);
  if (padded - length <= 3) padded += 16;  // room for the 4-byte sum
  return padded;
}

uint64_t Firmware_PatchedCapacity(uint64_t length, FirmwareLine line) {
  return Firmware_PaddedLength(length) + uint64_t(Firmware_HeaderBytes(line));
}

int Firmware_Patch(uint8_t* image, size_t capacity, uint32_t* length, FirmwareLine line, const FirmwareMarker& marker,
                   PayloadCipher& cipher, int byteOrder) {
  const uint64_t n = *length;
  const size_t header = size_t(Firmware_HeaderBytes(line));
  const uint64_t patched = Firmware_PatchedCapacity(n, line);
  // Every check comes before any write, so a refused image and its *length stay as they were. A
  // patched size within 32 bits lets *length hold the result.
  if (image == nullptr || n < marker.size() || patched > capacity || patched > UINT32_MAX) return VANTY_ERR_ARGUMENT;
  const uint8_t* found = std::search(image, image + n, marker.begin(), marker.end());
  const size_t p = size_t(found - image);
  if (found == image + n || p + marker.size() + header > n) return VANTY_ERR_ARGUMENT;
  // Six bytes cover the larger header. The marker and these bytes also stay inside the enciphered
  // body; only copies move to the front.
  uint8_t kept[6];
  std::memcpy(kept, image + p + marker.size(), header);

  const size_t padded = size_t(Firmware_PaddedLength(n));
  std::memset(image + n, 0, padded - n);
  // The sum covers the plain image, marker included, and its zero padding, and is written before
  // enciphering.
  Wire_Put32(image + padded - 4, Wire_ByteSum(image, padded - 4), byteOrder);
  cipher.Encipher(image, padded);
  // memmove because source and target overlap. The shifted body ends at padded + header, which the
  // capacity check already allowed.
  std::memmove(image + header, image, padded);
  std::memcpy(image, kept, header);
  *length = uint32_t(patched);
  return 0;
}

int Firmware_Unpack(const uint8_t* data, size_t size, FirmwareLine line, PayloadCipher& cipher, int byteOrder,
                    std::vector<uint8_t>* header, std::vector<uint8_t>* body) {
  const size_t h = size_t(Firmware_HeaderBytes(line));
  // With the 6-byte standard header, 54 bytes pass (48 = three blocks); 53 bytes or a bare header
  // followed by nothing fail.
  if (size < h + 16 || (size - h) % 16 != 0) return kUnpackShape;
  std::vector<uint8_t> plain(data + h, data + size);
  cipher.Decipher(plain.data(), plain.size());
  const size_t n = plain.size() - 4;
  if (Wire_Get32(plain.data() + n, byteOrder) != Wire_ByteSum(plain.data(), n)) return kUnpackSum;
  // Header and body are written only once the sum matches, so a failed check leaves both outputs
  // untouched.
  header->assign(data, data + h);
  plain.resize(n);
  *body = std::move(plain);
  return 0;
}

int Upgrade_Plan(int kind, UpgradePlan* plan) {
  switch (kind) {
    case kUpgradeAsIs2:
      *plan = {kLoaderKind2, false, false};
      return 0;
    case kUpgradeAsIs1:
      *plan = {kLoaderKind1, false, false};
      return 0;
    case kUpgradePrepared2:
      *plan = {kLoaderKind2, true, true};
      return 0;
    case kUpgradePrepared1:
      *plan = {kLoaderKind1, true, false};
      return 0;
    default:
      return VANTY_ERR_ARGUMENT;
  }
}

// The tests run in this order, so a driver off the device-list slot on a port above kPortFirst
// gets 60 seconds whatever its variant.
int Upgrade_TimeoutMs(int driverNumber, int portCode, int protocolVariant, int currentMs) {
  if (driverNumber != kDriverListSlot && portCode > kPortFirst) return 60000;
  if (protocolVariant == kVariantQuickUpgrade) return 15000;
  if (protocolVariant != kVariantGrab) return 40000;
  return currentMs;  // variant 2 on a device-list entry
}

int Upgrade_Run(FrameChannel& p, const UpgradeTarget& target, uint32_t length, uint8_t* image, size_t capacity,
                int kind, const FirmwareMarker& marker, PayloadCipher& firmwareCipher) {
  if (!Variant_AfterPaced(target.protocolVariant)) return VANTY_ERR_STATE;
  UpgradePlan plan;
  if (Upgrade_Plan(kind, &plan) != 0) return VANTY_ERR_ARGUMENT;
  if (plan.prepare) {
    const int prepared =
        Firmware_Patch(image, capacity, &length, FirmwareLine::kPlomt, marker, firmwareCipher, p.ByteOrder());
    // With kUpgradePrepared1 a failed patch is ignored. The unprepared image then goes out with
    // its original length, which Firmware_Patch does not change on failure.
    if (prepared != 0 && plan.preparationMustSucceed) return prepared;
  }
  const int saved = p.TimeoutMs();
  p.SetTimeoutMs(Upgrade_TimeoutMs(target.driverNumber, target.portCode, target.protocolVariant, saved));
  int status = Proto_SendUpgrade(p, uint8_t(plan.upgradeKind), image, length);
  if (status == 0) status = Proto_ReadUpgrade(p);
  // Restored on success and failure alike, since nothing returns between setting and restoring.
  p.SetTimeoutMs(saved);
  return status;
}

}  // namespace tg::legacy
