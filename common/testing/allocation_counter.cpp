#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
thread_local bool failNext = false;
std::atomic<bool> failOther{false};
std::atomic<std::thread::id> armingThread{};

bool FailsHere() {
  if (failNext) {
    failNext = false;
    return true;
  }
  return failOther.load(std::memory_order_relaxed) && std::this_thread::get_id() != armingThread.load() &&
         failOther.exchange(false);
}
}  // namespace

namespace tg::testing {

void AllocationCounter_Start() {
  allocations = 0;
  counting = true;
}

long AllocationCounter_Stop() {
  counting = false;
  return allocations;
}

void AllocationFailure_Arm() { failNext = true; }

void AllocationFailure_ArmOtherThread() {
  armingThread = std::this_thread::get_id();
  failOther = true;
}

bool AllocationFailure_Disarm() {
  const bool pending = failNext || failOther.exchange(false);
  failNext = false;
  return pending;
}

}  // namespace tg::testing

// Every allocation of the program passes here, in every form but the
// over-aligned ones, so that what one form allocates another frees (the
// address sanitizer's own forms would not pair with these). (gcc sees
// inlined pairs of new and delete as malloc against delete.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
  if (FailsHere()) throw std::bad_alloc();
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
