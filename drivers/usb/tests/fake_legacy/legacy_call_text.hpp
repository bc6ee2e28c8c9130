// The text of one call to the legacy driver, as the fake legacy driver logs
// it and the tests expect it: "NAME(arg,arg,...)", integers in decimal,
// pointers in hexadecimal or "null".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace tg::usb::testing {

template <typename T>
std::string LegacyArgText(T value) {
  if constexpr (std::is_null_pointer_v<T>) {
    return "null";
  } else if constexpr (std::is_pointer_v<T>) {
    if (!value) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
    return text;
  } else {
    return std::to_string(static_cast<long long>(value));
  }
}

template <typename... A>
std::string LegacyCallText(const char* name, A... args) {
  std::string text = std::string(name) + "(";
  [[maybe_unused]] const char* separator = "";
  ((text += separator, text += LegacyArgText(args), separator = ","), ...);
  return text + ")";
}

}  // namespace tg::usb::testing
