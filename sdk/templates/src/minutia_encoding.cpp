#include "minutia_encoding.hpp"

#include "tg/common/byte_reader.hpp"

namespace tg::templates {
namespace {

constexpr uint32_t kByteMax = 0xFF;
constexpr uint32_t kWordMax = 0xFFFF;

// Record: u16 type x 16384 + x; u16 y (top two bits reserved); angle; quality.
bool EncodeRecord(const EncodedMinutia& m, uint8_t* out) {
  if (m.x > kMaxCoordinate || m.y > kMaxCoordinate) return false;
  PutU16be(out, Minutia_TypeX(m.type, uint16_t(m.x)));
  PutU16be(out + 2, uint16_t(m.y));
  out[4] = m.angle;
  out[5] = m.quality;
  return true;
}

bool DecodeRecord(const uint8_t* in, EncodedMinutia& m) {
  const uint16_t typeX = GetU16be(in);
  const uint16_t y = GetU16be(in + 2);
  m = {uint16_t(typeX >> kMinutiaTypeShift), uint32_t(typeX & kCoordinateMask), y, in[4], in[5]};
  return m.type != kTypeInvalid && y <= kMaxCoordinate && m.quality <= kMaxQuality;
}

// Normal card: u16 type x 16384 + x; u16 y; angle. No quality.
bool EncodeNormalCard(const EncodedMinutia& m, uint8_t* out) {
  if (m.x > kMaxCoordinate || m.y > kWordMax) return false;
  PutU16be(out, Minutia_TypeX(m.type, uint16_t(m.x)));
  PutU16be(out + 2, uint16_t(m.y));
  out[4] = m.angle;
  return true;
}

bool DecodeNormalCard(const uint8_t* in, EncodedMinutia& m) {
  const uint16_t typeX = GetU16be(in);
  m = {uint16_t(typeX >> kMinutiaTypeShift), uint32_t(typeX & kCoordinateMask), GetU16be(in + 2), in[4], 0};
  return m.type != kTypeInvalid;
}

// Compact card: x, y (one byte each); type x 64 + angle / 4.
bool EncodeCompactCard(const EncodedMinutia& m, uint8_t* out) {
  if (m.x > kByteMax || m.y > kByteMax) return false;
  out[0] = uint8_t(m.x);
  out[1] = uint8_t(m.y);
  out[2] = uint8_t((m.type << kCompactTypeShift) | (m.angle / kCompactAngleStep));
  return true;
}

bool DecodeCompactCard(const uint8_t* in, EncodedMinutia& m) {
  m = {uint16_t(in[2] >> kCompactTypeShift), in[0], in[1], uint8_t((in[2] & kCompactAngleMask) * kCompactAngleStep), 0};
  return m.type != kTypeInvalid;
}

constexpr MinutiaEncoding kRecord{kRecordMinutiaBytes, kMaxViewMinutiae, kRecordResolution, EncodeRecord, DecodeRecord};
constexpr MinutiaEncoding kNormalCard{kNormalCardMinutiaBytes, kCardMaxMinutiae, kNormalCardUnits, EncodeNormalCard,
                                      DecodeNormalCard};
constexpr MinutiaEncoding kCompactCard{kCompactCardMinutiaBytes, kCardMaxMinutiae, kCompactCardUnits, EncodeCompactCard,
                                       DecodeCompactCard};

}  // namespace

const MinutiaEncoding& MinutiaEncoding_For(RecordFormat format) {
  switch (format) {
    case RecordFormat::NormalCard:
      return kNormalCard;
    case RecordFormat::CompactCard:
      return kCompactCard;
    default:
      return kRecord;
  }
}

uint32_t Units_FromSet(uint32_t value, uint16_t units, uint16_t resolution) {
  return value * units / (resolution ? resolution : kRecordResolution);
}

uint32_t Units_ToSet(uint32_t value, uint16_t resolution) { return value * kRecordResolution / resolution; }

EncodedMinutia Minutia_ToUnits(const MinutiaSlot& slot, uint16_t units, uint16_t xres, uint16_t yres) {
  if (!yres) yres = xres;
  return {Minutia_Type(slot), Units_FromSet(Minutia_X(slot), units, xres), Units_FromSet(Minutia_Y(slot), units, yres),
          slot.angle, slot.quality};
}

bool Minutia_FromUnits(const EncodedMinutia& m, uint16_t xres, uint16_t yres, MinutiaSlot& slot) {
  const uint32_t x = Units_ToSet(m.x, xres);
  const uint32_t y = Units_ToSet(m.y, yres);
  if (x > kMaxCoordinate || y > kMaxCoordinate) return false;
  slot = {Minutia_TypeX(m.type, uint16_t(x)), uint16_t(y), m.angle, m.quality};
  return true;
}

}  // namespace tg::templates
