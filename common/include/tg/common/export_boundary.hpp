// The boundary of a library's exported C calls: nothing thrown inside one
// reaches its caller. Each library keeps its own statuses; this is the one
// mechanism they share.
#pragma once

#include <new>

namespace tg {

// body's result, or onThrow's when body throws. onThrow runs inside the
// handler, so it may rethrow (`throw;`) to tell the exceptions apart.
template <typename OnThrow, typename Body>
auto Boundary_Guard(OnThrow&& onThrow, Body&& body) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return onThrow();
  }
}

// The usual mapping: noMemory when an allocation failed, failed for anything
// else thrown.
template <typename Body>
int Boundary_Status(int noMemory, int failed, Body&& body) noexcept {
  return Boundary_Guard(
      [&] {
        try {
          throw;
        } catch (const std::bad_alloc&) {
          return noMemory;
        } catch (...) {
          return failed;
        }
      },
      body);
}

}  // namespace tg
