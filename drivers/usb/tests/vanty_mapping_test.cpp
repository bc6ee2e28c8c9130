// The interface's mappings without a scanner: contrast levels and image
// quality, transfer types and formats, parameter 30, the white level, the
// statistics header and the gain boost, and the bytes of the scanner
// information and device records built from device data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tg/usb/vanty_records.hpp"
#include "tg/usb/vanty_settings.hpp"

namespace tg::usb {
namespace {

TEST(VantyMapping, ContrastLevelsAndImageQuality) {
  const std::pair<int, uint8_t> levels[] = {{-3, 0}, {-2, 40}, {-1, 60}, {0, 70}, {1, 80}, {2, 90}, {3, 0}};
  // Levels -2 through 2 give qualities 40, 60, 70, 80 and 90, and the out-of-range levels -3 and 3
  // both give 0.
  for (const auto& [level, quality] : levels) EXPECT_EQ(ContrastLevel_Quality(level), quality) << level;
  // The reverse mapping works by ranges, each including its upper edge: up to 40 is -2, 41 to 60
  // is -1, 61 to 79 is 0, 80 to 89 is 1, and 90 up to 255 is 2.
  const std::pair<uint8_t, int> qualities[] = {{0, -2}, {40, -2}, {41, -1}, {60, -1}, {61, 0},
                                               {79, 0}, {80, 1},  {89, 1},  {90, 2},  {255, 2}};
  for (const auto& [quality, level] : qualities) EXPECT_EQ(Quality_ContrastLevel(quality), level) << int(quality);
}

TEST(VantyMapping, TransferTypesAndFormatParameterValues) {
  // Type 1 gives format 1, types 8 and 16 give format 8, and every other type listed here, 255
  // included, gives format 2.
  const std::pair<uint8_t, uint8_t> types[] = {{0, 2}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {8, 8}, {16, 8}, {255, 2}};
  for (const auto& [type, format] : types) EXPECT_EQ(TransferType_Format(type), format) << int(type);
  // Values 0, 1, 2 and 8 pass through unchanged, the other values from 3 to 12 give 2, and 13 or
  // more (0x101 and 0xFFFF too) give 0.
  const std::pair<uint16_t, uint8_t> values[] = {{0, 0}, {1, 1},  {2, 2},  {7, 2},     {8, 8},
                                                 {9, 2}, {12, 2}, {13, 0}, {0x101, 0}, {0xFFFF, 0}};
  for (const auto& [value, format] : values) EXPECT_EQ(FormatParameter_Format(value), format) << value;
}

TEST(VantyMapping, WhiteLevelIntegrationTimeAndLightBits) {
  // The three expected times fit white * 2 / 5 rounded down: 255 gives 102, 100 gives 40, and 9
  // gives 3 (from 3.6).
  EXPECT_EQ(White_IntegrationTime(255), 102u);
  EXPECT_EQ(White_IntegrationTime(100), 40u);
  EXPECT_EQ(White_IntegrationTime(9), 3u);
  // The first argument adds 0x80 and the third adds 0x02, so the second must add the remaining
  // 0x01 of 0x83.
  EXPECT_EQ(Lights_Parameter(1, 1, 1), 0x83);
  EXPECT_EQ(Lights_Parameter(1, 0, 0), 0x80);
  EXPECT_EQ(Lights_Parameter(0, 0, 1), 0x02);
}

// Builds a 64-byte frame filled with 128 whose bytes 2 to 7 hold 20, 30, 40, 50, 60 and 70, so
// each statistics getter can be traced back to one frame byte.
std::vector<uint8_t> FrameWithHeader(uint8_t first, uint8_t level, uint8_t ninth) {
  std::vector<uint8_t> f(64, 128);
  f[0] = first;
  f[1] = level;
  for (uint8_t i = 2; i <= 7; ++i) f[i] = uint8_t(10 * i);
  f[8] = ninth;
  return f;
}

TEST(VantyMapping, StatisticsHeaderOnlyWhenTheFrameCarriesOne) {
  struct Case {
    uint8_t first, level, ninth;
    size_t size;
    bool read;
  };
  // A header is read only when the first byte is 10, the level is between 60 and 79, the ninth
  // byte is 0 and at least 9 bytes are given: level 59 or 80, first byte 11, ninth byte 1 or a
  // size of 8 each refuse it.
  const Case cases[] = {{10, 70, 0, 64, true},  {10, 60, 0, 64, true},  {10, 79, 0, 9, true},   {10, 59, 0, 64, false},
                        {10, 80, 0, 64, false}, {11, 70, 0, 64, false}, {10, 70, 1, 64, false}, {10, 70, 0, 8, false}};
  for (const Case& c : cases) {
    const auto frame = FrameWithHeader(c.first, c.level, c.ninth);
    FrameStatistics s;
    EXPECT_EQ(Statistics_Read(frame.data(), c.size, s), c.read) << int(c.first) << " " << int(c.level);
    if (!c.read) continue;
    // The stored bytes start at frame byte 1, so bytes[i] is frame byte i + 1.
    EXPECT_EQ(s.bytes[0], c.level);
    EXPECT_EQ(s.Low(), 30);   // frame byte 3
    EXPECT_EQ(s.High(), 40);  // frame byte 4
    EXPECT_EQ(s.Area(), 60);  // frame byte 6
    EXPECT_EQ(s.Flag(), 70);  // frame byte 7
  }
}

FrameStatistics Stats(uint8_t area, uint8_t low, uint8_t high, uint8_t flag, uint64_t stamp) {
  FrameStatistics s;
  // The layout follows Statistics_Read: the level at 0, low at 2, high at 3, area at 5 and flag at
  // 6.
  s.bytes = {70, 0, low, high, 0, area, flag};
  s.stampMs = stamp;
  s.present = true;
  return s;
}

TEST(VantyMapping, GainBoostForBrightFlatOrDarkFramesWithFreshStatistics) {
  struct Case {
    const char* name;
    FrameStatistics stats;
    uint8_t quality;
    uint64_t now;
    bool boost;
  };
  // Bright-and-flat boosts at area 20 (5 and 50 do not), low 200 (189 does not) and a spread of 20
  // (30 does not); a dark frame also needs quality 70 rather than 80, the flag set and a stamp no
  // later than now and under 6000 ms old: 6999 - 1000 = 5999 boosts, 7000 - 1000 = 6000 does not.
  const Case cases[] = {
      {"bright and flat", Stats(20, 200, 220, 1, 1000), 70, 1000, true},
      {"dark", Stats(0, 127, 255, 1, 1000), 70, 6999, true},
      {"neither", Stats(20, 150, 235, 1, 1000), 70, 1000, false},
      {"area 5", Stats(5, 200, 220, 1, 1000), 70, 1000, false},
      {"area 50", Stats(50, 200, 220, 1, 1000), 70, 1000, false},
      {"low 189", Stats(20, 189, 200, 1, 1000), 70, 1000, false},
      {"spread 30", Stats(20, 200, 230, 1, 1000), 70, 1000, false},
      {"dark but quality 80", Stats(0, 100, 255, 1, 1000), 80, 1000, false},
      {"dark but no flag", Stats(0, 100, 255, 0, 1000), 70, 1000, false},
      {"dark but 6000 ms old", Stats(0, 100, 255, 1, 1000), 70, 7000, false},
      {"dark but stamped later", Stats(0, 100, 255, 1, 2000), 70, 1000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(GainBoost_Wanted(c.stats, c.quality, c.now), c.boost) << c.name;
  // Default statistics are not marked present, so no boost is given whatever the quality.
  EXPECT_FALSE(GainBoost_Wanted(FrameStatistics{}, 70, 0)) << "no statistics";
}

UsbDeviceInfo SampleInfo() {
  UsbDeviceInfo info{};
  info.protocolVariant = 3;
  info.modelCode = 12;
  info.hardwareVersion[0] = 0x01;
  info.hardwareVersion[1] = 0x02;
  const uint8_t boot[4] = {0x61, 0x62, 0x63, 0x64}, firmware[4] = {0x71, 0x72, 0x73, 0x74};
  std::memcpy(info.bootVersion, boot, 4);
  std::memcpy(info.firmwareVersion, firmware, 4);
  info.productionDay = 15;
  info.productionMonth = 6;
  info.productionYear = 2023;
  info.sensingElementType = 9;
  for (int i = 0; i < 10; ++i) info.sensorValues[i] = uint16_t(0x1100 + i);
  info.opticsByte = 0x5A;
  // 500 * 1024 + 1023 divided by 1024 truncates to 500, so the record must divide rather than
  // round.
  info.valueA = 1024ull * 500 + 1023;
  info.valueB = 1024ull * 0x12345678;
  return info;
}

TEST(VantyRecords, ScannerInformationBytes) {
  VantyScannerInfo record;
  // Filling with 0xEE lets the bytes the fill leaves alone (17 and 39) be checked as 0xEE.
  std::memset(&record, 0xEE, sizeof(record));
  ScannerInfo_Fill(SampleInfo(), record);
  // The hardware version and each pair of sensor values are stored with their halves swapped; the
  // year 2023 is 0x07E7 little-endian.
  const uint8_t expected[48] = {3,    12,   0x02, 0x01,                          // variant, model, hardware 0x0102
                                'B',  0x64, 0x63, 0x61,                          // boot: device bytes 9, 8, 6
                                'T',  0x74, 0x73, 0x71,                          // firmware: device bytes 13, 12, 10
                                15,   6,    0xE7, 0x07,                          // day, month, year 2023
                                9,    0xEE,                                      // element type, byte 17 untouched
                                0x01, 0x11, 0x00, 0x11, 0x03, 0x11, 0x02, 0x11,  // S1, S0, S3, S2
                                0x04, 0x11, 0x05, 0x11, 0x06, 0x11, 0x07, 0x11,  // S4 .. S7
                                0x08, 0x11, 0x09, 0x11,                          // S8, S9
                                0x5A, 0xEE,                                      // optics byte, byte 39 untouched
                                0xF4, 0x01, 0x00, 0x00,                          // value A / 1024 = 500
                                0x78, 0x56, 0x34, 0x12};                         // value B / 1024
  // Only the first 48 bytes are compared.
  EXPECT_EQ(std::memcmp(&record, expected, sizeof(expected)), 0);
}

TEST(VantyRecords, SerialPairsReadAsHexadecimal) {
  // Hex digits of either case are read; an invalid low digit keeps the high digit alone ('1','G'
  // gives 0x01), while an invalid high digit gives 0.
  const std::tuple<char, char, uint8_t> pairs[] = {{'0', '0', 0x00}, {'A', '1', 0xA1}, {'f', '7', 0xF7},
                                                   {'1', 'G', 0x01}, {'G', '1', 0x00}, {' ', '5', 0x00}};
  for (const auto& [h, l, v] : pairs) EXPECT_EQ(SerialPair_Value(uint8_t(h), uint8_t(l)), v) << h << l;
}

TEST(VantyRecords, DeviceRecordOfTheCurrentScanner) {
  DeviceDataCache device;
  device.info = SampleInfo();
  // Its pairs are read from the end: "07" is written first at offset 26, and "00" last at offset
  // 33.
  const char serial[] = "00A1B2C3D4E5F607";
  std::memcpy(device.serial.data(), serial, 16);
  VantyDeviceRecord record;
  std::memset(&record, 0, sizeof(record));
  DeviceRecord_FillCurrent(device, record);
  // The record was zeroed first, so every byte not set here must stay 0.
  uint8_t expected[76] = {};
  expected[8] = 5;                                                            // driver number
  // 500 is 0x01F4, stored little-endian.
  expected[10] = 0xF4, expected[11] = 0x01;                                   // width 500
  expected[12] = 0xF4, expected[13] = 0x01;                                   // height 500
  expected[14] = 0xF4, expected[15] = 0x01;                                   // resolution 500
  const uint8_t pairs[8] = {0x07, 0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1, 0x00};  // last pair first
  std::memcpy(expected + 26, pairs, 8);
  constexpr char kModel[] = "Palvo";  // with its terminating zero
  std::memcpy(expected + 34, kModel, sizeof(kModel));
  // The checksum is the sum of the 16 ASCII serial bytes, with its low 16 bits stored
  // little-endian at bytes 50 and 51.
  unsigned sum = 0;
  for (char c : std::string(serial)) sum += uint8_t(c);
  expected[50] = uint8_t(sum), expected[51] = uint8_t(sum >> 8);
  expected[56] = 12;  // model code
  EXPECT_EQ(std::memcmp(&record, expected, sizeof(expected)), 0);
}

}  // namespace
}  // namespace tg::usb
