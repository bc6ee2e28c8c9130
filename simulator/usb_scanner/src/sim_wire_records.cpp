/*
 * Packs a device information structure into a fixed-layout byte record, unpacks it again, and
 * derives a proof block from a challenge block and a mask. Encode and Decode use the same offset
 * table, so each field written by one is read back from the same place by the other. Numbers wider
 * than a byte are little-endian through PutLittle and GetLittle. SimProof_Of XORs the block with
 * the mask, reverses it depending on the first masked byte, then reorders its four-byte words.
 */
#include "tg/sim/sim_wire_records.hpp"

#include <algorithm>
#include <cstring>

namespace tg::sim {
namespace {

// Offsets of the device record's fields.
constexpr size_t kVariantAt = 0, kModelAt = 1, kHardwareAt = 2, kReservedAt = 4, kBootAt = 6, kFirmwareAt = 10;
constexpr size_t kDayAt = 14, kMonthAt = 15, kYearAt = 16, kSensingAt = 18, kSensorsAt = 19, kOpticsAt = 39;
constexpr size_t kValueAAt = 40, kValueBAt = 48;
constexpr size_t kSensorCount = 10;

// Writes the low `bytes` bytes of value, least significant first. For example, a year of 0x07E8
// becomes E8 07, and any higher bytes of value are dropped.
void PutLittle(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// This is the inverse of PutLittle. Up to eight bytes fit the uint64_t result.
uint64_t GetLittle(const uint8_t* at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t(at[i]) << (8 * i);
  return value;
}

constexpr size_t kProofWord = 4;
// The masked block's word that lands in each word of the proof.
constexpr size_t kProofWordSource[4] = {2, 0, 3, 1};

}  // namespace

SimDeviceRecord SimDeviceRecord_Encode(const UsbDeviceInfo& info) {
  SimDeviceRecord out{};
  uint8_t* p = out.data();
  p[kVariantAt] = info.protocolVariant;
  p[kModelAt] = info.modelCode;
  std::memcpy(p + kHardwareAt, info.hardwareVersion, sizeof info.hardwareVersion);
  std::memcpy(p + kReservedAt, info.reserved4, sizeof info.reserved4);
  std::memcpy(p + kBootAt, info.bootVersion, sizeof info.bootVersion);
  std::memcpy(p + kFirmwareAt, info.firmwareVersion, sizeof info.firmwareVersion);
  p[kDayAt] = info.productionDay;
  p[kMonthAt] = info.productionMonth;
  PutLittle(p + kYearAt, info.productionYear, 2);
  p[kSensingAt] = info.sensingElementType;
  // Sensor value i takes bytes 19 + 2i and 20 + 2i.
  for (size_t i = 0; i < kSensorCount; ++i) PutLittle(p + kSensorsAt + 2 * i, info.sensorValues[i], 2);
  p[kOpticsAt] = info.opticsByte;
  PutLittle(p + kValueAAt, info.valueA, 8);
  PutLittle(p + kValueBAt, info.valueB, 8);
  return out;
}

// The structure starts zeroed, so any part of it that no offset covers comes back as zero.
UsbDeviceInfo SimDeviceRecord_Decode(const SimDeviceRecord& bytes) {
  const uint8_t* p = bytes.data();
  UsbDeviceInfo info{};
  info.protocolVariant = p[kVariantAt];
  info.modelCode = p[kModelAt];
  std::memcpy(info.hardwareVersion, p + kHardwareAt, sizeof info.hardwareVersion);
  std::memcpy(info.reserved4, p + kReservedAt, sizeof info.reserved4);
  std::memcpy(info.bootVersion, p + kBootAt, sizeof info.bootVersion);
  std::memcpy(info.firmwareVersion, p + kFirmwareAt, sizeof info.firmwareVersion);
  info.productionDay = p[kDayAt];
  info.productionMonth = p[kMonthAt];
  // Two bytes always fit uint16_t, so the cast loses nothing.
  info.productionYear = static_cast<uint16_t>(GetLittle(p + kYearAt, 2));
  info.sensingElementType = p[kSensingAt];
  for (size_t i = 0; i < kSensorCount; ++i)
    info.sensorValues[i] = static_cast<uint16_t>(GetLittle(p + kSensorsAt + 2 * i, 2));
  info.opticsByte = p[kOpticsAt];
  info.valueA = GetLittle(p + kValueAAt, 8);
  info.valueB = GetLittle(p + kValueBAt, 8);
  return info;
}

SimProofBlock SimProof_Of(const SimProofBlock& block, const SimProofBlock& mask) {
  SimProofBlock masked{};
  for (size_t i = 0; i < masked.size(); ++i) masked[i] = static_cast<uint8_t>(block[i] ^ mask[i]);
  // The test is made on the masked bytes before any reordering: the whole block is reversed only
  // when the low bit of the masked first byte is clear.
  if ((masked[0] & 0x01) == 0) std::reverse(masked.begin(), masked.end());
  SimProofBlock proof{};
  for (size_t w = 0; w < 4; ++w)
    for (size_t k = 0; k < kProofWord; ++k) proof[w * kProofWord + k] = masked[kProofWordSource[w] * kProofWord + k];
  return proof;
}

}  // namespace tg::sim
