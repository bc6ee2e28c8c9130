// Hexadecimal digits, and byte strings written as two digits a byte (keys,
// masks and markers in the settings file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tg {

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigit_Value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills out from text of exactly two digits per byte, first byte first.
// False when the length or a digit is wrong (out is then partly written).
inline bool Hex_ParseBytes(std::string_view text, std::span<uint8_t> out) {
  if (text.size() != 2 * out.size()) return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigit_Value(static_cast<unsigned char>(text[2 * i]));
    const int low = HexDigit_Value(static_cast<unsigned char>(text[2 * i + 1]));
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace tg
