// The machine settings file on arbitrary text: every key read answers a
// trimmed value of one line of at most the line limit, or none, with no
// crash; a line of any length costs no more than the limit to read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scratch_file.hpp"
#include "tg/platform/settings.hpp"

namespace {

constexpr size_t kMaxLine = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchFile file;
  const std::string& path = file.Hold(data, size);
  for (const char* key : {"Language", "ScannerProofMask", "LegacyDeviceFolder", "a", ""}) {
    const auto value = tg::platform::Settings_GetFrom(path, key);
    if (!value) continue;
    if (value->size() > kMaxLine || value->find('\n') != std::string::npos) __builtin_trap();
    if (!value->empty() && (value->front() == ' ' || value->back() == ' ')) __builtin_trap();
  }
  return 0;
}
