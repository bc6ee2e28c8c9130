// The os-release reader of the diagnostic report on arbitrary text: every
// input ends in a name or none, with no crash or overrun, and a name never
// holds the '|' it is cut at.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tg/diagnostic/system_probes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = tg::diagnostic::OsReleaseName({reinterpret_cast<const char*>(data), size});
  if (name.find('|') != std::string::npos) __builtin_trap();
  return 0;
}
