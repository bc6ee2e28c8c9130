// Counts heap allocations made through operator new, for tests that prove a
// hot path allocates nothing, and makes one of them fail, for tests of what a
// call does when memory runs out. A test program that links the
// tg_allocation_counter library gets operator new replaced for the whole
// program, the libraries it loads included; nothing is counted outside
// AllocationsDuring, and nothing fails outside FirstAllocationFails.
#pragma once

namespace tg::testing {

void AllocationCounter_Start();
long AllocationCounter_Stop();  // allocations since the start

template <typename F>
long AllocationsDuring(F f) {
  AllocationCounter_Start();
  f();
  return AllocationCounter_Stop();
}

// The next allocation on the calling thread throws std::bad_alloc, once;
// other threads allocate as before. ArmOtherThread does the same for the
// next allocation on any thread but the calling one (for code that
// allocates on threads of its own). Disarm says whether a failure was still
// to come and takes it back.
void AllocationFailure_Arm();
void AllocationFailure_ArmOtherThread();
bool AllocationFailure_Disarm();

// Runs f() with its first allocation on this thread failing; f's result.
// *failed says whether an allocation did fail (a call that allocates
// nothing is not tested by it).
template <typename F>
auto FirstAllocationFails(F f, bool* failed) {
  struct Disarm {
    bool* failed;
    ~Disarm() { *failed = !AllocationFailure_Disarm(); }
  } disarm{failed};
  AllocationFailure_Arm();
  return f();
}

}  // namespace tg::testing
