#include "tg/sim/nfiq_module_folder.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tg::sim {

NfiqTempFolder::NfiqTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tg-nfiq-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern + "/";
}

NfiqTempFolder::~NfiqTempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string NfiqTempFolder::Sub(const std::string& name) const {
  const std::string folder = path_ + name + "/";
  mkdir(folder.c_str(), 0700);
  return folder;
}

bool NfiqCopyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::error_code err;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, err);
  return !err && chmod(to.c_str(), mode) == 0;
}

bool NfiqWriteText(const std::string& path, const std::string& text) {
  {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return chmod(path.c_str(), 0644) == 0;
}

bool NfiqPlaceModule(const std::string& folder, const std::string& moduleFile, const std::string& companion,
                     const std::string& control) {
  return NfiqCopyFile(companion, folder + "libNfiq2Api.so") && NfiqCopyFile(moduleFile, folder + "libZELK_NFIQ2.so") &&
         NfiqWriteText(folder + "nfiq_module.txt", control);
}

std::vector<std::string> NfiqModuleLog(const std::string& folder) {
  std::vector<std::string> lines;
  std::ifstream in(folder + "nfiq_module.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace tg::sim
