// The driver as a shared library loaded by name: from the folder of this
// library first, then by the dynamic linker's normal search, never from the
// working folder. A loaded driver is never unloaded.
#pragma once

#include <string>

#include "tg/acquisition/driver_table.hpp"
#include "tg/platform/module_loader.hpp"

namespace tg::acquisition {

class ModuleDriverLibrary final : public DriverLibrary {
 public:
  // fileName: a bare file name; anchor: an address inside the library whose
  // folder is searched first.
  ModuleDriverLibrary(std::string fileName, const void* anchor);
  // Leaves the driver loaded: it keeps process-wide state of its own, which
  // must not go before the process does (also when this library goes).
  ~ModuleDriverLibrary() override;
  ModuleDriverLibrary(const ModuleDriverLibrary&) = delete;
  ModuleDriverLibrary& operator=(const ModuleDriverLibrary&) = delete;
  bool Load() override;
  void* Symbol(const char* name) override;

 private:
  std::string fileName_;
  const void* anchor_;
  platform::Module module_;
};

}  // namespace tg::acquisition
