#include "tg/enrollment/afis_module.hpp"

#include <memory>

namespace tg::enrollment {
namespace {

std::mutex gToolsLock;
std::unique_ptr<SlapTools> gTools;

}  // namespace

AfisImageStore& Afis_Store() {
  static AfisImageStore store;
  return store;
}

SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock) {
  lock = std::unique_lock<std::mutex>(gToolsLock);
  if (!gTools) gTools = MakeSlapTools();
  return *gTools;
}

void Afis_ResetModuleTools() {
  std::lock_guard<std::mutex> lock(gToolsLock);
  gTools.reset();
}

}  // namespace tg::enrollment
