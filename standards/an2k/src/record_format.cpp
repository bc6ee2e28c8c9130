#include "tg/an2k/record_format.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace tg::an2k {

bool An2k_HasSeparator(std::string_view text) {
  for (char c : text)
    if (c == kFs || c == kGs || c == kRs || c == kUs) return true;
  return false;
}

int An2k_Digits(size_t value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

size_t An2k_TaggedLength(int type, size_t rest) {
  // "<type>.001:" is the type's digits and five more; GS ends the field.
  const size_t fixed = rest + static_cast<size_t>(An2k_Digits(static_cast<size_t>(type))) + 6;
  size_t digits = 1;
  // Each step can only add a digit, and only when the total crosses a power
  // of ten, so this settles after at most one extra round.
  while (static_cast<size_t>(An2k_Digits(fixed + digits)) > digits) ++digits;
  return fixed + digits;
}

bool An2k_IsIdc(int idc) { return idc >= 0 && idc <= kMaxIdc; }

bool An2k_IsDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                         std::chrono::day(unsigned(day))};
  return date.ok();
}

std::string An2k_FormatDate(int year, int month, int day) {
  if (!An2k_IsDate(year, month, day)) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

bool An2k_IsAlphabetic(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool An2k_IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

bool An2k_IsAgencyText(std::string_view text) { return !text.empty() && An2k_IsPrintableAscii(text); }

const char* An2k_CompressionName(int code) {
  static constexpr std::array<const char*, 7> kNames = {"NONE", "WSQ20", "JPEGB", "JPEGL", "JP2", "JP2L", "PNG"};
  if (code < 0 || code >= static_cast<int>(kNames.size())) return nullptr;
  return kNames[static_cast<size_t>(code)];
}

}  // namespace tg::an2k
