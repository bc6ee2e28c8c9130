// How the interface's settings map onto a current scanner's image settings:
// contrast levels and image quality, transfer types and image formats, the
// light bits of parameter 50, the white level, and the statistics header of
// raw frames with the gain boost it asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/usb/vanty_state.hpp"

namespace tg::usb {

// Contrast level -2 .. 2 as image quality 40, 60, 70, 80, 90; any other level 0.
uint8_t ContrastLevel_Quality(int level);
// Quality 0-40 -> -2, 41-60 -> -1, 61-79 -> 0, 80-89 -> 1, 90 and above -> 2.
int Quality_ContrastLevel(uint8_t quality);

// The image format a transfer type asks for: 1 -> 1, 8 and 16 -> 8, else 2.
uint8_t TransferType_Format(uint8_t type);

// The format a write of parameter 30 sets: 1 -> 1, 8 -> 8, 2-7 and 9-12 -> 2;
// 0 for any other value (refused).
uint8_t FormatParameter_Format(uint16_t value);

// Parameter 50: bit 7 illumination, bit 0 green, bit 1 red.
inline constexpr uint16_t kLightBitIllumination = 0x80;
inline constexpr uint16_t kLightBitGreen = 0x01;
inline constexpr uint16_t kLightBitRed = 0x02;
// 0x80 * illumination + green + 2 * red, as 16 bits.
uint16_t Lights_Parameter(uint8_t illumination, uint8_t green, uint8_t red);

// Background compensation counts as on from this quality.
inline constexpr uint8_t kCompensationQuality = 40;
// White levels below this ask for the lower quality.
inline constexpr uint8_t kWhiteThreshold = 210;
inline constexpr uint8_t kLowWhiteQuality = 50;
inline constexpr uint8_t kReportedWhite = 255;
// The integration time of a white level: white * 4 / 10.
uint32_t White_IntegrationTime(uint8_t white);

// The statistics header: false when the frame does not carry one.
bool Statistics_Read(const uint8_t* frame, size_t size, FrameStatistics& out);

// The gain boost of a full-frame transfer: quality 80 for one frame when the
// quality is 70, the statistics are flagged and younger than 6,000 ms, and
// either the frame looks bright and flat (A 6-49, L 190 or more, H - L below
// 30) or its low level L is below 128.
inline constexpr uint8_t kBoostQuality = 80;
inline constexpr uint64_t kStatisticsFreshMs = 6000;
bool GainBoost_Wanted(const FrameStatistics& statistics, uint8_t quality, uint64_t nowMs);

}  // namespace tg::usb
