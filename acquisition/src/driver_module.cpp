#include "tg/acquisition/driver_module.hpp"

#include <utility>

namespace tg::acquisition {

ModuleDriverLibrary::ModuleDriverLibrary(std::string fileName, const void* anchor)
    : fileName_(std::move(fileName)), anchor_(anchor) {}

ModuleDriverLibrary::~ModuleDriverLibrary() { module_.Release(); }

bool ModuleDriverLibrary::Load() {
  platform::Module loaded = platform::Module::Open(fileName_, anchor_);
  if (!loaded.Loaded()) return false;
  // The driver stays loaded for the life of the process: a handle taken by
  // an earlier load is kept, not closed.
  module_.Release();
  module_ = std::move(loaded);
  return true;
}

void* ModuleDriverLibrary::Symbol(const char* name) { return module_.Symbol(name); }

}  // namespace tg::acquisition
