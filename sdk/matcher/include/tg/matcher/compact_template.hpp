// The 122-byte template of the fixed-point matcher, built by the
// authenticator database from a template pruned to 20 minutiae.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::matcher {

inline constexpr int kCompactMaxMinutiae = 20;

// One minutia (6 bytes). Coordinates are pixels at 500 dpi relative to the
// integer mean position of the template's minutiae.
struct CompactMinutia {
  int16_t x;
  int16_t y;
  uint8_t direction;  // degrees x 255 / 360, integer
  uint8_t quality;    // 0-100
};

struct CompactMatchTemplate {
  uint8_t count;  // minutiae in use, 0-20 (more counts as 20)
  uint8_t unused;
  CompactMinutia minutiae[kCompactMaxMinutiae];
};

static_assert(sizeof(CompactMinutia) == 6);
static_assert(sizeof(CompactMatchTemplate) == 122);
static_assert(offsetof(CompactMatchTemplate, minutiae) == 2);
static_assert(offsetof(CompactMinutia, direction) == 4);
static_assert(offsetof(CompactMinutia, quality) == 5);

}  // namespace tg::matcher
