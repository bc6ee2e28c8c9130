// The 256 digital section lines: for each orientation code c, a line of 11
// to 15 pixels through the origin at the angle c * pi / 256 - pi / 2, with
// endpoints E = (round(7 cos), round(7 sin)) and -E. Code 0 is the vertical
// line (0, -7)..(0, 7), code 128 the horizontal line (-7, 0)..(7, 0).
#pragma once

#include <cstdint>

#include "tg/extraction/extraction_constants.hpp"

namespace tg::extraction {

struct SectionLine {
  int count = 0;  // 2 x the larger endpoint coordinate + 1
  // Points in increasing order of the major coordinate (x when |Ex| > |Ey|,
  // else y), starting at the endpoint where it is smallest.
  int8_t dx[kMaxSectionPoints] = {};
  int8_t dy[kMaxSectionPoints] = {};
  // Samples are thickened along x on steep lines, along y on flat ones.
  bool steep = false;
};

struct SectionTable {
  SectionLine lines[kSectionCodes];
};

// The table, built on first use and constant afterwards.
const SectionTable& Ext_SectionTable();

// One line of the table, as the table builds it.
SectionLine Ext_BuildSectionLine(int code);

// The code of the section across a walking direction g (radians, in
// [0, 2 pi) or a ridge angle in (-pi/2, pi/2]): g + pi/2 folded into
// (-pi/2, pi/2] (2 pi off above 3 pi / 2, then pi off above pi / 2) as the
// nearest integer to (that + pi/2) / pi x 256, low 8 bits.
uint8_t Ext_SectionCode(float g);

}  // namespace tg::extraction
