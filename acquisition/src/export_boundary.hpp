// The boundary of the exported functions: nothing thrown inside reaches the
// caller, and calls from inside a grab's callback do not touch the grab.
#pragma once

#include "qorviscan.h"
#include "tg/acquisition/library_state.hpp"
#include "tg/common/export_boundary.hpp"

namespace tg::acquisition {

// Runs body(Library_Process()); anything thrown gives 18.
template <typename F>
int Export_Run(F&& body) noexcept {
  return tg::Boundary_Guard([] { return int(QORVISCAN_INVALID_ARGUMENT); }, [&] { return body(Library_Process()); });
}

// As Export_Run, but 18 while a grab runs (a call from its callback).
template <typename F>
int Export_OutsideGrab(F&& body) noexcept {
  return Export_Run([&](LibraryState& lib) { return lib.grabActive ? int(QORVISCAN_INVALID_ARGUMENT) : body(lib); });
}

}  // namespace tg::acquisition
