// The version-note probe on arbitrary files: the ELF header, program
// headers, note segments and the key=value strings of the version note of
// any content. The probe answers one of its results, with no crash or
// overrun, and a version text of at most its limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_file.hpp"
#include "tg/platform/version_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg::platform;
  static fuzz::ScratchFile file;
  const std::string& path = file.Hold(data, size);
  std::vector<std::string> entries;
  const int read = VersionProbe_ReadNote(path, entries);
  if (read != kVersionOk && read != kVersionNone && read != kVersionUnreadable) __builtin_trap();
  std::string text;
  const int status = VersionProbe_FileVersionAt(path, text);
  if (status < kVersionOk || status > kVersionNoFileVersion) __builtin_trap();
  if (text.size() > kMaxVersionText || (status != kVersionOk && !text.empty())) __builtin_trap();
  return 0;
}
