// The grey tables of the image correction: every raw grey level goes through
// one of three float tables before it is interpolated. Identity; stretch,
// rebuilt from every full-resolution frame so that its brightest populated
// background level becomes white; gain, a fixed 1.0625 boost for the stream
// frames.
#pragma once

#include <array>
#include <cstdint>

namespace tg::usb {

inline constexpr int kGreyLevels = 256;
using GreyTable = std::array<float, kGreyLevels>;

// SelectGrayLut kinds; any other value selects the identity table.
inline constexpr int kGreyTableGain = 1;
inline constexpr int kGreyTableStretch = 2;
inline constexpr int kGreyTableIdentity = 0;

inline constexpr float kGainStep = 1.0625f;
// The stretch looks for the background peak among the bright levels; a peak
// below the floor is not background and leaves the levels alone.
inline constexpr int kStretchPeakFirst = 200;
inline constexpr int kStretchPeakFloor = 210;
inline constexpr float kWhite = 255.0f;

struct GreyTables {
  GreyTable identity{};
  GreyTable stretch{};
  GreyTable gain{};
  bool built = false;
  bool selected = false;  // false until a table has been chosen
  int kind = kGreyTableIdentity;
};

// Builds the three tables once (the stretch table starts as identity).
void GreyTables_Build(GreyTables& tables);

// 1 gain, 2 stretch, anything else identity.
void SelectGrayLut(GreyTables& tables, int kind);

// The table selected now (identity when none was selected).
const float* GreyTables_Current(const GreyTables& tables);

// The most frequent level in 200-255 over every second pixel (0, 2, 4, ...)
// of a width x height frame; the lowest level wins a tie, 200 when all of
// them are empty.
int StretchPeakLevel(const uint8_t* raw, int width, int height);

// Rebuilds the stretch table from a raw frame: with e = 255 when the peak is
// below 210, else the peak, level i becomes min(255, i * 255 / e), summed up
// in steps of 255 / e.
void BuildStretchLut(GreyTables& tables, const uint8_t* raw, int width, int height);

}  // namespace tg::usb
