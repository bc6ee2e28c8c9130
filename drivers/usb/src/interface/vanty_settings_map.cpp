#include "tg/usb/vanty_settings.hpp"

namespace tg::usb {
namespace {

constexpr int kLowestLevel = -2;
constexpr uint8_t kLevelQuality[] = {40, 60, 70, 80, 90};
constexpr uint8_t kUnknownLevelQuality = 0;
// Upper qualities of levels -2, -1 and 0; 80-89 is level 1.
constexpr uint8_t kLevelCeilings[] = {40, 60, 79, 89};

constexpr uint8_t kFormatFull = 1;
constexpr uint8_t kFormatStream = 2;
constexpr uint8_t kFormatOther = 8;
constexpr uint8_t kTypeOtherAlso = 16;
constexpr uint16_t kLastStreamValue = 12;

constexpr uint8_t kHeaderFirst = 10;
constexpr size_t kHeaderSize = 9;
constexpr uint8_t kLevelFirst = 60, kLevelLast = 79;
constexpr uint8_t kFlatAreaFirst = 6, kFlatAreaLast = 49;
constexpr uint8_t kBrightLow = 190;
constexpr int kFlatSpread = 30;
constexpr uint8_t kDarkLow = 128;
constexpr uint32_t kWhiteTimeNumerator = 4, kWhiteTimeDenominator = 10;

}  // namespace

uint8_t ContrastLevel_Quality(int level) {
  const int i = level - kLowestLevel;
  if (i < 0 || i >= int(sizeof(kLevelQuality))) return kUnknownLevelQuality;
  return kLevelQuality[i];
}

int Quality_ContrastLevel(uint8_t quality) {
  int level = kLowestLevel;
  for (uint8_t ceiling : kLevelCeilings) {
    if (quality <= ceiling) return level;
    ++level;
  }
  return level;
}

uint8_t TransferType_Format(uint8_t type) {
  if (type == kFormatFull) return kFormatFull;
  if (type == kFormatOther || type == kTypeOtherAlso) return kFormatOther;
  return kFormatStream;
}

uint8_t FormatParameter_Format(uint16_t value) {
  if (value == kFormatFull) return kFormatFull;
  if (value == kFormatOther) return kFormatOther;
  if (value >= kFormatStream && value <= kLastStreamValue) return kFormatStream;
  return 0;
}

uint16_t Lights_Parameter(uint8_t illumination, uint8_t green, uint8_t red) {
  return static_cast<uint16_t>(kLightBitIllumination * illumination + green + 2 * red);
}

uint32_t White_IntegrationTime(uint8_t white) { return uint32_t(white) * kWhiteTimeNumerator / kWhiteTimeDenominator; }

bool Statistics_Read(const uint8_t* frame, size_t size, FrameStatistics& out) {
  if (!frame || size < kHeaderSize || frame[0] != kHeaderFirst || frame[8] != 0) return false;
  if (frame[1] < kLevelFirst || frame[1] > kLevelLast) return false;
  for (size_t i = 0; i < kStatisticsBytes; ++i) out.bytes[i] = frame[1 + i];
  out.present = true;
  return true;
}

bool GainBoost_Wanted(const FrameStatistics& s, uint8_t quality, uint64_t nowMs) {
  if (quality != kInitialQuality || !s.present || s.Flag() == 0) return false;
  if (nowMs < s.stampMs || nowMs - s.stampMs >= kStatisticsFreshMs) return false;
  const bool flat = s.Area() >= kFlatAreaFirst && s.Area() <= kFlatAreaLast && s.Low() >= kBrightLow &&
                    int(s.High()) - int(s.Low()) < kFlatSpread;
  return flat || s.Low() < kDarkLow;
}

}  // namespace tg::usb
