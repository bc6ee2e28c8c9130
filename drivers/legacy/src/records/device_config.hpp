// The configuration the legacy driver keeps per scanner, and its 128-byte
// record: the form it takes in a record file before it is enciphered.
#pragma once

#include <array>
#include <cstdint>

#include "cipher/link_cipher.hpp"
#include "tg/legacy/scanner_codes.hpp"
#include "vanty.h"

namespace tg::legacy {

inline constexpr int kRecordSize = 128;
using RecordImage = std::array<uint8_t, kRecordSize>;

inline constexpr int kRecordMissing = VANTY_ERR_RECORD;  // missing, unreadable, or not 128 bytes
inline constexpr int kRecordBadSum = VANTY_ERR_RECORD_SUM;
inline constexpr int kRecordWriteFailed = VANTY_ERR_RECORD_WRITE;

// The identity part of a configuration: what tells one scanner from another.
struct ConfigIdentity {
  uint8_t identityValid = 0;
  int32_t variant = 0;
  int32_t family = 0;
  uint8_t serialKnown = 0;
  std::array<uint8_t, 16> serial{};
};

struct DeviceConfig {
  int32_t secretSet = 0;  // a device key has been set
  int32_t negotiated = 0;
  int32_t protection = 1;
  int32_t cipherMode = kCipherPlain;
  int32_t keyDerivation = kDeriveStoredKey;
  CipherKey deviceKey{};
  int32_t timeoutMs = 1000;
  int32_t portCode = kPortNone;  // or the device-list slot for kDriverListSlot
  uint32_t blobId = 0;           // configuration id for kDriverConfigId
  int32_t driverNumber = 0;
  int32_t exposureTarget = 190;
  int32_t backgroundOn = 0;
  int32_t contrastLevel = 0;  // -2..2
  int32_t whiteLevel = 255;
  ConfigIdentity identity;
  uint8_t calibValid = 0;
  std::array<uint8_t, 4> calib{};
};

// The defaults of a session; the contrast level is kept.
void Config_Defaults(DeviceConfig& config);

// The defaults of a device-list entry in the given slot with its identity.
void Config_EntryDefaults(DeviceConfig& config, int slot, const ConfigIdentity& identity);

// The plain record of a configuration, its byte sum in place.
RecordImage Record_Build(const DeviceConfig& config);

// Fills config from a plain record: 0, or 10002 (config unchanged) when the
// byte sum is wrong. The port code is taken only when config has none.
int Record_Read(const RecordImage& plain, DeviceConfig& config);

}  // namespace tg::legacy
