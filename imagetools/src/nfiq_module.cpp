#include "tg/imagetools/nfiq_module.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "tg/platform/module_loader.hpp"

namespace tg::imagetools {

int Nfiq_ScoreOfClass(int nfiqClass) {
  if (nfiqClass == 1) return 50;
  if (nfiqClass >= 2 && nfiqClass <= 5) return (5 - nfiqClass) * 10;
  return 0;
}

bool Nfiq_FolderTextOk(const char* text) {
  if (!text) return false;
  for (int i = 0; i < kNfiqFolderBytes; ++i) {
    if (text[i] == '\0') return i > 0 && text[i - 1] == '/';
    if (text[i] < '+' || text[i] > 'z') return false;
  }
  return false;  // 255 characters or more
}

std::string Nfiq_ResolveFolder(const std::string& text, const std::string& libraryFolder) {
  if (!text.empty() && text[0] == '/') return text;
  if (libraryFolder.empty() || libraryFolder[0] != '/') return {};
  return libraryFolder + text;
}

namespace {

bool OthersMayWrite(const struct stat& st) { return (st.st_mode & S_IWOTH) != 0; }

}  // namespace

bool Nfiq_SafeFile(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return false;
  }
  struct stat st {};
  if (stat(real, &st) != 0 || !S_ISREG(st.st_mode) || OthersMayWrite(st)) return false;
  std::string folder = real;
  folder.erase(folder.rfind('/') + 1);
  struct stat dir {};
  return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && !OthersMayWrite(dir);
}

std::vector<std::string> Nfiq_MatchingFiles(const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> paths;
  const auto slash = prefix.rfind('/');
  if (slash == std::string::npos) return paths;
  const std::string folder = prefix.substr(0, slash + 1);
  const std::string start = prefix.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return paths;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() >= start.size() + suffix.size() && name.compare(0, start.size(), start) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      paths.push_back(folder + name);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Nfiq_LibraryFolder() {
  static const int anchor = 0;
  return platform::Module_FolderOf(&anchor);
}

}  // namespace tg::imagetools
