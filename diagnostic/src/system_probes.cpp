#include "tg/diagnostic/system_probes.hpp"

#include <libusb.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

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

std::string OsReleaseName(std::string_view text) {
  std::map<std::string, std::string> values;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line[0] == '#') continue;
    values[line.substr(0, equals)] = Unquoted(line.substr(equals + 1));
  }
  for (const char* key : {"PRETTY_NAME", "NAME", "VERSION"}) {
    const auto it = values.find(key);
    if (it != values.end() && !it->second.empty()) return it->second.substr(0, it->second.find('|'));
  }
  return {};
}

int ReadOperatingSystem(const std::string& osReleasePath, OsInfo& info) {
  info = OsInfo{};
  std::ifstream file(osReleasePath);
  std::stringstream text;
  text << file.rdbuf();
  const std::string name = OsReleaseName(text.str());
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
