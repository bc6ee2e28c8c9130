// Folders for tests of the NFIQ module loader: private temporary folders
// holding copies of the stand-in module, its companion library, a control
// file and copies of the libraries under test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tg::sim {

// The stand-in builds (paths set by the build).
struct NfiqStandIns {
  std::string module;       // libZELK_NFIQ2.so with all three entries
  std::string moduleNoPad;  // libZELK_NFIQ2.so without ZELK_PAD_ComputeOnImage
  std::string companion;    // libNfiq2Api.so
};

// A private folder (mode 0700) removed with everything in it at the end.
class NfiqTempFolder {
 public:
  NfiqTempFolder();
  ~NfiqTempFolder();
  NfiqTempFolder(const NfiqTempFolder&) = delete;
  NfiqTempFolder& operator=(const NfiqTempFolder&) = delete;
  // The folder's path with a trailing '/'.
  const std::string& Path() const { return path_; }
  // A subfolder (mode 0700), made when missing; its path with a trailing '/'.
  std::string Sub(const std::string& name) const;

 private:
  std::string path_;
};

// Copies a file, giving the copy mode.
bool NfiqCopyFile(const std::string& from, const std::string& to, mode_t mode = 0755);

// Writes text into a file of mode 0644.
bool NfiqWriteText(const std::string& path, const std::string& text);

// Fills folder (ending with '/') with a module: the companion library and
// the module (moduleFile, one of the stand-in builds) under their loader
// names, and control as the module's control file ("key value" lines).
bool NfiqPlaceModule(const std::string& folder, const std::string& moduleFile, const std::string& companion,
                     const std::string& control = "");

// The lines the module in folder logged, oldest first.
std::vector<std::string> NfiqModuleLog(const std::string& folder);

}  // namespace tg::sim
