#include "tg/enrollment/module_tools.hpp"

#include "tg/enrollment/image_store.hpp"

namespace tg::enrollment {

SlapTools& ModuleTools::Get(std::unique_lock<std::mutex>& lock) {
  lock = std::unique_lock<std::mutex>(lock_);
  if (!tools_) tools_ = MakeSlapTools();
  return *tools_;
}

std::vector<uint8_t>& ModuleTools::Crop(const std::unique_lock<std::mutex>&) {
  if (crop_.empty()) crop_.resize(size_t(kFingerSlotBytes));
  return crop_;
}

void ModuleTools::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  tools_.reset();
}

}  // namespace tg::enrollment
