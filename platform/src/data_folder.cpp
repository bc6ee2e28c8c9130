#include "tg/platform/data_folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tg::platform {
namespace {

constexpr mode_t kFolderMode = 0700;

std::string gOverride;

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* pw = getpwuid(getuid());
  return (pw && pw->pw_dir && pw->pw_dir[0] == '/') ? std::string(pw->pw_dir) : std::string();
}

// Creates every missing folder of the absolute path with mode 0700.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The folder itself: a folder (not a link to one) that this user owns, 0700.
bool Private(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 0777) != kFolderMode && chmod(path.c_str(), kFolderMode) != 0) return false;
  return true;
}

std::string DefaultFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/" + kDataFolderName;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.local/share/" + kDataFolderName;
}

}  // namespace

std::string DataFolder_Get() {
  std::string folder = gOverride.empty() ? DefaultFolder() : gOverride;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder[0] != '/') return {};
  if (!MakeFolders(folder) || !Private(folder)) return {};
  return folder;
}

void DataFolder_Override(const std::string& folder) { gOverride = folder; }

}  // namespace tg::platform
