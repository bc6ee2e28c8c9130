#include "tg/enrollment/module_tools.hpp"

namespace tg::enrollment {

SlapTools& ModuleTools::Get(std::unique_lock<std::mutex>& lock) {
  lock = std::unique_lock<std::mutex>(lock_);
  if (!tools_) tools_ = MakeSlapTools();
  return *tools_;
}

void ModuleTools::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  tools_.reset();
}

}  // namespace tg::enrollment
