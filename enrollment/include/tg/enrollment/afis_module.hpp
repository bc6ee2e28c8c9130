// The objects the enrolment library keeps for the process: the image store,
// and the contrast and segmentation tools that the exports and the
// live-frame router share, one caller at a time.
#pragma once

#include <mutex>

#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

AfisImageStore& Afis_Store();

// The module's tools, made on first use (MakeSlapTools), with lock held
// on them for as long as the caller keeps it.
SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock);

// Runs fn(SlapTools&) with the module's tools, one caller at a time.
template <typename Fn>
auto Afis_WithTools(Fn&& fn) {
  std::unique_lock<std::mutex> lock;
  return fn(Afis_ModuleTools(lock));
}

// Drops the module's tools; the next use makes them anew.
void Afis_ResetModuleTools();

}  // namespace tg::enrollment
