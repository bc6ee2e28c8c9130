#include "tg/acquisition/live_scan.hpp"

namespace tg::acquisition {
namespace {

// Function addresses travel through void* as dlsym hands them out.
template <typename Entry>
bool Resolve(const platform::Module& module, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(module.Symbol(name));
  return entry != nullptr;
}

// Only an absolute path is tried: never the working folder, nor the
// dynamic linker's search, for libraries another maker names.
template <typename Table, typename ResolveAll>
bool Bind(const std::string& folder, const char* fileName, BoundLibrary<Table>& library, ResolveAll resolveAll) {
  library.Unload();
  if (folder.empty() || folder.front() != '/') return false;
  platform::Module module = platform::Module::Open(folder + fileName, nullptr);
  if (!module.Loaded()) return false;
  Table table;
  if (!resolveAll(module, table)) return false;
  library.module = std::move(module);
  library.table = table;
  return true;
}

#define TG_LIVESCAN_RESOLVE(name) ok = Resolve(module, #name, table.name) && ok;

}  // namespace

bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<LiveScanTable>& library) {
  return Bind(folder, fileName, library, [](const platform::Module& module, LiveScanTable& table) {
    bool ok = true;
    TG_LIVESCAN_ENTRIES(TG_LIVESCAN_RESOLVE)
    return ok;
  });
}

bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<MosaicTable>& library) {
  return Bind(folder, fileName, library, [](const platform::Module& module, MosaicTable& table) {
    bool ok = true;
    TG_MOSAIC_ENTRIES(TG_LIVESCAN_RESOLVE)
    return ok;
  });
}

bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<SlapDeviceTable>& library) {
  return Bind(folder, fileName, library, [](const platform::Module& module, SlapDeviceTable& table) {
    bool ok = true;
    TG_SLAP_DEVICE_ENTRIES(TG_LIVESCAN_RESOLVE)
    return ok;
  });
}

}  // namespace tg::acquisition
