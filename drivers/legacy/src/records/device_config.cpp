/*
 * Converts a DeviceConfig to and from its 128-byte plain record and supplies the two sets of
 * defaults. Record_Build lays fixed fields at bytes 0 to 40, then a settings block whose start
 * depends on the driver number, and ends with a little-endian byte sum of bytes 0 to 123 at byte
 * 124. Record_Read checks that sum before it assigns any field, so a record with a wrong sum
 * leaves the configuration as it was. Unused bytes stay zero, since the image starts zeroed and
 * the serial and calibration are copied only when their flags are set.
 */
#include "records/device_config.hpp"

#include <cstring>

#include "tg/common/byte_reader.hpp"

namespace tg::legacy {
namespace {

// A plain 32-bit byte sum; over a record it is at most 124 × 255 = 31620, so it cannot wrap here.
uint32_t Sum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

// Where the settings start: after the configuration id on driver 3.
constexpr int kSettingsAfterConfigId = 45;
constexpr int kSettingsAfterDriver = 41;
// With driver 3 the u32 configuration id fills bytes 41 to 44, which moves the settings block four
// bytes later; its last byte is then d + 26 = 71, still below the sum at 124.
int SettingsOffset(int driverNumber) {
  return driverNumber == kDriverConfigId ? kSettingsAfterConfigId : kSettingsAfterDriver;
}

// Contrast codes of the settings byte (bits 1 to 3, bit 0 is the background
// switch) by contrast level; any other code reads as level 0.
constexpr uint8_t kContrastCodeNone = 0;
constexpr uint8_t kContrastCodeUp1 = 2;
constexpr uint8_t kContrastCodeUp2 = 4;
constexpr uint8_t kContrastCodeDown1 = 6;
constexpr uint8_t kContrastCodeDown2 = 8;
constexpr uint8_t kContrastCodeBits = 0x0E;

// Levels outside -2..2 are written as code 0, so they read back as level 0.
uint8_t ContrastCode(int level) {
  switch (level) {
    case 1:
      return kContrastCodeUp1;
    case 2:
      return kContrastCodeUp2;
    case -1:
      return kContrastCodeDown1;
    case -2:
      return kContrastCodeDown2;
    default:
      return kContrastCodeNone;
  }
}

// Callers mask off bit 0 first: byte 7 gives code 6, so level -1, with the background bit on.
int ContrastLevel(int code) {
  switch (code) {
    case kContrastCodeUp1:
      return 1;
    case kContrastCodeUp2:
      return 2;
    case kContrastCodeDown1:
      return -1;
    case kContrastCodeDown2:
      return -2;
    default:
      return 0;
  }
}

// Any byte other than exactly 1 reads as 0, so 2 or 0xFF clear a flag.
int Flag(int value) { return value == 1 ? 1 : 0; }

constexpr int kSumOffset = 124;

}  // namespace

// Resets every field to the struct defaults, the port code to none included, carrying only the
// contrast level across the reset.
void Config_Defaults(DeviceConfig& config) {
  const int32_t contrast = config.contrastLevel;
  config = DeviceConfig{};
  config.contrastLevel = contrast;
}

// Leaves contrastLevel untouched, as Config_Defaults also keeps it.
void Config_EntryDefaults(DeviceConfig& config, int slot, const ConfigIdentity& identity) {
  config.portCode = slot;
  config.blobId = 0;
  config.backgroundOn = 0;
  config.timeoutMs = 2000;
  config.driverNumber = kDriverListSlot;
  config.exposureTarget = 220;
  config.whiteLevel = 250;
  config.identity = identity;
  config.calibValid = 0;
  config.calib = {};
  config.secretSet = 0;
  config.deviceKey = {};
  config.negotiated = 1;
  config.protection = 1;
  config.cipherMode = kCipherPlain;
  config.keyDerivation = kDeriveStoredKey;
}

RecordImage Record_Build(const DeviceConfig& c) {
  RecordImage r{};
  r[0] = uint8_t(c.secretSet);
  r[1] = uint8_t(c.negotiated);
  PutU32le(&r[2], uint32_t(c.protection));
  PutU32le(&r[6], uint32_t(c.cipherMode));
  PutU32le(&r[10], uint32_t(c.keyDerivation));
  PutU16le(&r[14], uint16_t(c.portCode));
  PutU32le(&r[18], uint32_t(c.timeoutMs));
  std::memcpy(&r[24], c.deviceKey.data(), 16);
  r[40] = uint8_t(c.driverNumber);
  // Only driver 3 records carry the id; for other drivers byte 41 onward belongs to the settings.
  if (c.driverNumber == kDriverConfigId) PutU32le(&r[41], c.blobId);
  const int d = SettingsOffset(c.driverNumber);
  r[d] = uint8_t(c.exposureTarget);
  // Bit 0 is the background switch and bits 1 to 3 the contrast code: background on with contrast
  // -1 gives 6 + 1 = 7.
  r[d + 1] = uint8_t(ContrastCode(c.contrastLevel) + (c.backgroundOn ? 1 : 0));
  r[d + 2] = uint8_t(c.whiteLevel);
  // Only the low four bits of each flag are kept: identity valid in the high nibble, serial known
  // in the low.
  r[d + 3] = uint8_t((c.identity.identityValid & 15) << 4 | (c.identity.serialKnown & 15));
  r[d + 4] = uint8_t(c.identity.variant);
  r[d + 5] = uint8_t(c.identity.family);
  if (c.identity.serialKnown) std::memcpy(&r[d + 6], c.identity.serial.data(), 16);
  r[d + 22] = c.calibValid;
  if (c.calibValid) std::memcpy(&r[d + 23], c.calib.data(), 4);
  // The sum covers every byte written above, so it has to be computed last.
  PutU32le(&r[kSumOffset], Sum(r.data(), kSumOffset));
  return r;
}

int Record_Read(const RecordImage& r, DeviceConfig& c) {
  // Checked before any assignment, so on a mismatch config keeps every earlier value.
  if (GetU32le(&r[kSumOffset]) != Sum(r.data(), kSumOffset)) return kRecordBadSum;
  c.secretSet = Flag(r[0]);
  c.negotiated = Flag(r[1]);
  c.protection = int32_t(GetU32le(&r[2]));
  c.cipherMode = int32_t(GetU32le(&r[6]));
  c.keyDerivation = int32_t(GetU32le(&r[10]));
  // A port code the caller has already set wins over the stored one.
  if (c.portCode == kPortNone) c.portCode = int16_t(GetU16le(&r[14]));
  c.timeoutMs = int32_t(GetU32le(&r[18]));
  std::memcpy(c.deviceKey.data(), &r[24], 16);
  c.driverNumber = r[40];
  if (c.driverNumber == kDriverConfigId) c.blobId = GetU32le(&r[41]);
  const int d = SettingsOffset(c.driverNumber);
  c.exposureTarget = r[d];
  c.backgroundOn = r[d + 1] & 1;
  c.contrastLevel = ContrastLevel(r[d + 1] & kContrastCodeBits);
  // A stored zero white level or variant reads as the defaults 255 and kVariantPaced.
  c.whiteLevel = r[d + 2] ? r[d + 2] : 255;
  c.identity.serialKnown = uint8_t(Flag(r[d + 3] & 15));
  c.identity.identityValid = uint8_t(Flag(r[d + 3] >> 4));
  c.identity.variant = r[d + 4] ? int(r[d + 4]) : int(kVariantPaced);
  c.identity.family = r[d + 5];
  // Cleared first so that stale serial or calibration bytes in config do not survive when the
  // record marks them unknown.
  c.identity.serial = {};
  if (c.identity.serialKnown) std::memcpy(c.identity.serial.data(), &r[d + 6], 16);
  c.calibValid = uint8_t(Flag(r[d + 22]));
  c.calib = {};
  if (c.calibValid) std::memcpy(c.calib.data(), &r[d + 23], 4);
  return 0;
}

}  // namespace tg::legacy
