// Fails each allocation of a call in turn: the test of what a call does when
// memory runs out anywhere inside it, and of what the call after it finds.
//
// A test program that links tg_allocation_sweep has the malloc family of the
// whole process replaced (operator new in every form ends in malloc, and so
// does C code and every library the process loads), so that the k-th
// allocation after arming fails once, on whichever thread makes it. Only the
// plain builds link it: the sanitizers keep the malloc family for
// themselves.
//
// Sweep() first runs the call once in a child process with nothing failing,
// to learn its result, the next call's result and N, the allocations the
// call makes; then, for each k = 1..N, a child process that fails the k-th
// allocation of the call and then runs the next call. Each child must live,
// the call must answer one of its failure statuses or exactly the clean
// run's result, and the next call must give the clean run's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tg::testing {

// The k-th allocation from now (1: the next one), on any thread, fails once.
void MallocFailure_ArmKth(long k);
// Takes the failure back; true when it was still to come.
bool MallocFailure_Disarm();
// Allocations of every thread since the start.
void MallocCounter_Start();
long MallocCounter_Stop();

// What a call answered: its status and a readable digest of what it
// produced (sizes, checksums, the fields that matter), so that a success
// with a wrong result shows as a difference.
struct SweepOutcome {
  int status = 0;
  std::string result{};
  bool operator==(const SweepOutcome&) const = default;
};

struct SweepCall {
  std::string name{};
  // Runs in each child before anything fails: loads, initialises, opens
  // what the call needs. May be empty.
  std::function<void()> setup{};
  // The call whose allocations fail in turn.
  std::function<SweepOutcome()> call{};
  // The next normal call, after the failed one. May be empty (then the call
  // itself runs again).
  std::function<SweepOutcome()> next{};
  // The statuses by which the call answers a failure.
  std::vector<int> failures{};
  // A child that has not ended after this long is killed and reported as
  // hanging (a guard against a deadlock, not a measure of speed).
  int hangSeconds = 300;
};

// Names the call in GoogleTest's messages instead of dumping its bytes.
void PrintTo(const SweepCall& call, std::ostream* os);

// Runs the sweep with GoogleTest assertions: one failure per k that does not
// hold, naming k, what the child answered and what the clean run answered.
void Sweep(const SweepCall& call);

// A digest of what a swept call produced that allocates nothing, so that
// taking it while the failure is armed does not take part in the sweep
// (FNV-1a, 64 bits). The steps chain: SweepHash().Of(width).Add(pixels, n).
class SweepHash {
 public:
  SweepHash& Add(const void* data, size_t bytes);
  template <typename T>
  SweepHash& Of(const T& value) {
    return Add(&value, sizeof value);
  }
  uint64_t Value() const { return hash_; }
  // Its low 60 bits in 15 hexadecimal digits: a text that short lives
  // inside the std::string itself, with no allocation.
  std::string Text() const;

 private:
  uint64_t hash_ = 1469598103934665603ull;
};

// The readable digest of a block of bytes: its size and its SweepHash. Its
// text is longer than a string keeps without allocating: for what is read
// outside the swept call.
std::string SweepDigest(const void* data, size_t bytes);

}  // namespace tg::testing
