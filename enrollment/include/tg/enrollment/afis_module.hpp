// The objects the enrolment library keeps for the process: the image store
// and the contrast and segmentation tools that the exports use.
#pragma once

#include <mutex>

#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

AfisImageStore& Afis_Store();

// Runs fn with the module's tools, one caller at a time.
template <typename Fn>
auto Afis_WithTools(Fn&& fn);

// Drops the module's tools; the next use makes them anew (MakeSlapTools).
void Afis_ResetModuleTools();

// Internal: the tools and their lock.
SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock);

template <typename Fn>
auto Afis_WithTools(Fn&& fn) {
  std::unique_lock<std::mutex> lock;
  return fn(Afis_ModuleTools(lock));
}

}  // namespace tg::enrollment
