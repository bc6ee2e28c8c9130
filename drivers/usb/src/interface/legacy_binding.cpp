// The legacy driver's file, its loading and the resolution of its names.
#include "tg/usb/legacy_binding.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "tg/platform/module_loader.hpp"
#include "tg/platform/settings.hpp"
#include "tg/usb/logger.hpp"

#ifndef TG_SYSTEM_LIBRARY_FOLDER
#define TG_SYSTEM_LIBRARY_FOLDER "/usr/lib"
#endif

namespace tg::usb {
namespace {

constexpr int kLegacyMissing = -1;

std::mutex gFoldersLock;
std::optional<LegacyFolders> gFolders;

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Only absolute folders count: a relative one would name the working folder.
std::string FileIn(const std::string& folder, const char* name) {
  if (folder.empty() || folder[0] != '/') return {};
  const std::string path = WithSlash(folder) + name;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? path : std::string();
}

}  // namespace

LegacyFolders Legacy_Folders() {
  {
    std::lock_guard<std::mutex> lock(gFoldersLock);
    if (gFolders) return *gFolders;
  }
  LegacyFolders f;
  f.own = platform::Module_FolderOf(reinterpret_cast<const void*>(&Legacy_Folders));
  f.system = platform::Settings_Get(kSystemLibraryFolderKey).value_or(TG_SYSTEM_LIBRARY_FOLDER);
  return f;
}

void Legacy_SetFolders(const LegacyFolders* folders) {
  std::lock_guard<std::mutex> lock(gFoldersLock);
  gFolders = folders ? std::optional<LegacyFolders>(*folders) : std::nullopt;
}

std::string LegacyFile_Choose(const LegacyFolders& folders) {
  if (FileIn(folders.system, kFtdiLibraryFile).empty()) return FileIn(folders.system, kUsbDriverFile);
  std::string path = FileIn(folders.own, kLegacyDriverFile);
  return path.empty() ? FileIn(folders.system, kLegacyDriverFile) : path;
}

bool Legacy_SameObject(const void* a, const void* b) {
  Dl_info ia{}, ib{};
  if (!a || !b || !dladdr(a, &ia) || !dladdr(b, &ib)) return false;
  return ia.dli_fbase == ib.dli_fbase;
}

int LegacyApi_Load(const std::string& path, LegacyApi& api) {
  platform::Module module = platform::Module::Open(path, nullptr);
  if (!module.Loaded()) {
    ZELK_LOG(kError, "Legacy scanner driver %s cannot be loaded", path.c_str());
    return kLegacyMissing;
  }
  const platform::Module& m = module;
  LegacyApi found;
  bool complete = true;
#define TG_LEGACY_RESOLVE(name)                                                              \
  if (complete && !(found.name = reinterpret_cast<decltype(found.name)>(m.Symbol(#name)))) { \
    ZELK_LOG(kError, "Legacy scanner driver %s lacks %s", path.c_str(), #name);              \
    complete = false;                                                                        \
  }
  TG_LEGACY_REQUIRED_FUNCTIONS(TG_LEGACY_RESOLVE)
  TG_LEGACY_PASS_THROUGH_FUNCTIONS(TG_LEGACY_RESOLVE)
#undef TG_LEGACY_RESOLVE
  // Never unloaded: the entry points of an earlier binding may still be held.
  module.Release();
  if (!complete) return kLegacyMissing;
  // This driver under the legacy name (an installation in the system folder)
  // would forward every call to itself.
  if (Legacy_SameObject(reinterpret_cast<const void*>(found.VANTY_Init),
                        reinterpret_cast<const void*>(&LegacyApi_Load))) {
    ZELK_LOG(kError, "%s is this driver itself; not bound", path.c_str());
    return kLegacyMissing;
  }
  api = found;
  return 0;
}

}  // namespace tg::usb
