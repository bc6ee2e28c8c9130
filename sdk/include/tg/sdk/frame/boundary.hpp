// The boundary of the exported functions: nothing thrown inside the SDK
// reaches the caller.
#pragma once

#include "qorvi.h"
#include "tg/common/export_boundary.hpp"

namespace tg::sdk {

template <typename F>
int Boundary_Status(F&& body) noexcept {
  return tg::Boundary_Status(QORVI_NO_MEMORY, QORVI_PROCESSING_FAILED, body);
}

}  // namespace tg::sdk
