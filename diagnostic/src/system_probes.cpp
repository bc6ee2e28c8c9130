#include "tg/diagnostic/system_probes.hpp"

#include <libusb.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

#include "tg/platform/language_probe.hpp"
#include "tg/platform/version_probe.hpp"

namespace tg::diagnostic {
namespace {

std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

bool ParseVersion(const std::string& text, FileVersion& version) {
  int major = 0, minor = 0, build = 0;
  const int fields = std::sscanf(text.c_str(), "%d.%d.%d", &major, &minor, &build);
  if (fields < 2) return false;
  if (fields == 2) build = 0;
  version = {major, minor, build};
  return true;
}

int ReadOperatingSystem(const std::string& osReleasePath, OsInfo& info) {
  info = OsInfo{};
  std::map<std::string, std::string> values;
  std::ifstream file(osReleasePath);
  for (std::string line; std::getline(file, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line[0] == '#') continue;
    values[line.substr(0, equals)] = Unquoted(line.substr(equals + 1));
  }
  std::string name;
  for (const char* key : {"PRETTY_NAME", "NAME", "VERSION"}) {
    const auto it = values.find(key);
    if (it != values.end() && !it->second.empty()) {
      name = it->second.substr(0, it->second.find('|'));
      break;
    }
  }
  if (name.empty()) return kOsQueryMissing;
  info.name = name;
  utsname system{};
  if (uname(&system) != 0 || !system.release[0]) return kOsQueryMissing;
  info.build = system.release;
  info.architecture = sizeof(void*) == 8 ? "64-bit" : "32-bit";
  return kOsQueryOk;
}

bool LinuxSystemProbes::ItalianUser() {
  const auto language = platform::LanguageProbe_ShellLanguage();
  return language && (*language == platform::kLanguageItalian || *language == platform::kLanguageSwissItalian);
}

int LinuxSystemProbes::FileVersionOf(const std::string& windowsName, FileVersion& version) {
  std::string text;
  // The program's own folder first.
  const int status =
      platform::VersionProbe_FileVersion(windowsName, reinterpret_cast<const void*>(&ParseVersion), text);
  if (status == platform::kVersionNoTranslation || status == platform::kVersionNoFileVersion) return kProbeUnreadable;
  if (status != platform::kVersionOk) return kProbeNoInformation;
  return ParseVersion(text, version) ? kProbeOk : kProbeUnreadable;
}

int LinuxSystemProbes::UsbDriverVersion(FileVersion& version) {
  const libusb_version* v = libusb_get_version();
  if (!v) return kProbeNoInformation;
  version = {int(v->major), int(v->minor), int(v->micro)};
  return kProbeOk;
}

int LinuxSystemProbes::OperatingSystem(OsInfo& info) { return ReadOperatingSystem(osRelease_, info); }

LocalDate LinuxSystemProbes::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

}  // namespace tg::diagnostic
