// Wire bytes written out by hand from the record layout and the proof rule,
// for the driver's codecs and the simulated scanner's own to be checked
// against. Neither side's code made them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "zelkusb.h"

namespace tg::usb_golden {

// A device record whose bytes mostly equal their offset, so that a field at
// the wrong place shows: from offset 27 on every byte is its own offset.
inline UsbDeviceInfo Info() {
  UsbDeviceInfo i{};
  i.protocolVariant = 0x03;
  i.modelCode = 0x0C;
  i.hardwareVersion[0] = 0x01;  // big-endian 0x0102, kept as the two bytes stand
  i.hardwareVersion[1] = 0x02;
  i.reserved4[0] = 0x04;
  i.reserved4[1] = 0x05;
  const uint8_t boot[4] = {0x01, 0x07, 0x04, 0x02}, firmware[4] = {0x02, 0x0B, 0x05, 0x01};
  for (int k = 0; k < 4; ++k) {
    i.bootVersion[k] = boot[k];
    i.firmwareVersion[k] = firmware[k];
  }
  i.productionDay = 15;
  i.productionMonth = 6;
  i.productionYear = 2023;  // 0x07E7
  i.sensingElementType = 0x01;
  const uint16_t sensors[10] = {500, 1000, 1600, 1920, 0x1C1B, 0x1E1D, 0x201F, 0x2221, 0x2423, 0x2625};
  for (int k = 0; k < 10; ++k) i.sensorValues[k] = sensors[k];
  i.opticsByte = 0x27;
  i.valueA = 0x2F2E2D2C2B2A2928ull;
  i.valueB = 0x3736353433323130ull;
  return i;
}

// Info() on the wire: 56 bytes.
// clang-format off
inline constexpr std::array<uint8_t, 56> kRecord = {
    0x03, 0x0C,              //  0 protocol variant, model code
    0x01, 0x02,              //  2 hardware version, big-endian
    0x04, 0x05,              //  4 not read by the host
    0x01, 0x07, 0x04, 0x02,  //  6 boot version
    0x02, 0x0B, 0x05, 0x01,  // 10 firmware version
    0x0F, 0x06,              // 14 production day, month
    0xE7, 0x07,              // 16 production year 2023
    0x01,                    // 18 sensing-element type
    0xF4, 0x01, 0xE8, 0x03,  // 19 S0 = 500, S1 = 1000
    0x40, 0x06, 0x80, 0x07,  // 23 S2 = 1600, S3 = 1920
    0x1B, 0x1C, 0x1D, 0x1E,  // 27 S4, S5
    0x1F, 0x20, 0x21, 0x22,  // 31 S6, S7
    0x23, 0x24, 0x25, 0x26,  // 35 S8, S9
    0x27,                    // 39 optics byte
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // 40 value A
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,  // 48 value B
};
// clang-format on

// The proof mask of the tests.
inline constexpr std::array<uint8_t, 16> kMask = {0x3C, 0xA5, 0x0F, 0x96, 0x5A, 0xC3, 0x69, 0xF0,
                                                  0x1E, 0x87, 0x2D, 0xB4, 0x4B, 0xD2, 0x78, 0xE1};

struct ProofCase {
  const char* name;
  std::array<uint8_t, 16> input, proof;
};

// input XOR kMask = b; the proof is words 2, 0, 3, 1 of b, or of b reversed
// when bit 0 of b[0] is clear.
inline const ProofCase kProofCases[] = {
    // b = 01 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF: odd, kept.
    {"odd first byte",
     {0x3D, 0xB4, 0x2D, 0xA5, 0x1E, 0x96, 0x0F, 0x87, 0x96, 0x1E, 0x87, 0x0F, 0x87, 0x0F, 0x96, 0x1E},
     {0x88, 0x99, 0xAA, 0xBB, 0x01, 0x11, 0x22, 0x33, 0xCC, 0xDD, 0xEE, 0xFF, 0x44, 0x55, 0x66, 0x77}},
    // b = 00 11 22 .. FF: even, reversed to FF EE .. 11 00.
    {"even first byte",
     {0x3C, 0xB4, 0x2D, 0xA5, 0x1E, 0x96, 0x0F, 0x87, 0x96, 0x1E, 0x87, 0x0F, 0x87, 0x0F, 0x96, 0x1E},
     {0x77, 0x66, 0x55, 0x44, 0xFF, 0xEE, 0xDD, 0xCC, 0x33, 0x22, 0x11, 0x00, 0xBB, 0xAA, 0x99, 0x88}},
};

// A single transfer with the challenge of the "even first byte" case. The
// host sends its proof P of the challenge; the scanner answers with the
// proof of P: P XOR kMask = 4B C3 5A D2 A5 2D B4 3C 2D A5 3C B4 F0 78 E1 69,
// odd, kept; words 2, 0, 3, 1.
inline constexpr std::array<uint8_t, 16> kChallenge = {0x3C, 0xB4, 0x2D, 0xA5, 0x1E, 0x96, 0x0F, 0x87,
                                                       0x96, 0x1E, 0x87, 0x0F, 0x87, 0x0F, 0x96, 0x1E};
// clang-format off
inline constexpr std::array<uint8_t, 34> kSingleRequest = {
    0x02, 0x00, 0x00, 0x20,  // flags: single transfer 0x20000000, proof 0x2
    0x00,                    // 4
    0x77, 0x66, 0x55, 0x44, 0xFF, 0xEE, 0xDD, 0xCC,  // 5 P
    0x33, 0x22, 0x11, 0x00, 0xBB, 0xAA, 0x99, 0x88,
    0x00,                    // 21
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 22-33
};
// The answer of a scanner with a 1600 x 1920 window.
inline constexpr std::array<uint8_t, 34> kSingleAnswer = {
    0x0E, 0x00, 0x00, 0x00,  // valid: answer 0x2, image 0x4, size 0x8
    0x00,                    // 4 presence (not asked)
    0x2D, 0xA5, 0x3C, 0xB4, 0x4B, 0xC3, 0x5A, 0xD2,  // 5 proof of P
    0xF0, 0x78, 0xE1, 0x69, 0xA5, 0x2D, 0xB4, 0x3C,
    0x01,                    // 21 format 1, full resolution
    0x40, 0x06, 0x00, 0x00,  // 22 width 1600
    0x80, 0x07, 0x00, 0x00,  // 26 height 1920
    0x00, 0xE0, 0x2E, 0x00,  // 30 size 3,072,000
};
// clang-format on

// "" when equal, else the first differing offset with both bytes.
template <typename A, typename B>
std::string FirstDifference(const A& actual, const B& expected) {
  const size_t n = std::min<size_t>(actual.size(), expected.size());
  for (size_t k = 0; k < n; ++k)
    if (actual[k] != expected[k]) {
      std::ostringstream s;
      s << "byte " << k << ": 0x" << std::hex << int(actual[k]) << ", expected 0x" << int(expected[k]);
      return s.str();
    }
  if (actual.size() != expected.size())
    return std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size());
  return "";
}

// "" when equal, else the first differing field of two device records.
inline std::string FirstFieldDifference(const UsbDeviceInfo& a, const UsbDeviceInfo& e) {
  struct Field {
    std::string name;
    uint64_t actual, expected;
  };
  std::vector<Field> fields = {
      {"protocolVariant", a.protocolVariant, e.protocolVariant},
      {"modelCode", a.modelCode, e.modelCode},
      {"hardwareVersion[0]", a.hardwareVersion[0], e.hardwareVersion[0]},
      {"hardwareVersion[1]", a.hardwareVersion[1], e.hardwareVersion[1]},
      {"reserved4[0]", a.reserved4[0], e.reserved4[0]},
      {"reserved4[1]", a.reserved4[1], e.reserved4[1]},
  };
  for (int k = 0; k < 4; ++k) {
    fields.push_back({"bootVersion[" + std::to_string(k) + "]", a.bootVersion[k], e.bootVersion[k]});
    fields.push_back({"firmwareVersion[" + std::to_string(k) + "]", a.firmwareVersion[k], e.firmwareVersion[k]});
  }
  fields.insert(fields.end(), {{"productionDay", a.productionDay, e.productionDay},
                               {"productionMonth", a.productionMonth, e.productionMonth},
                               {"productionYear", a.productionYear, e.productionYear},
                               {"sensingElementType", a.sensingElementType, e.sensingElementType}});
  for (int k = 0; k < 10; ++k)
    fields.push_back({"sensorValues[" + std::to_string(k) + "]", a.sensorValues[k], e.sensorValues[k]});
  fields.insert(
      fields.end(),
      {{"opticsByte", a.opticsByte, e.opticsByte}, {"valueA", a.valueA, e.valueA}, {"valueB", a.valueB, e.valueB}});
  for (size_t k = 0; k < fields.size(); ++k)
    if (fields[k].actual != fields[k].expected) {
      std::ostringstream s;
      s << fields[k].name << ": 0x" << std::hex << fields[k].actual << ", expected 0x" << fields[k].expected;
      return s.str();
    }
  return "";
}

}  // namespace tg::usb_golden
