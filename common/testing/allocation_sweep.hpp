// Fails the allocations of a call one at a time: the test of what a call
// does when memory runs out anywhere inside it, and of what the call after
// it finds.
//
// A test program that links tg_allocation_sweep has the malloc family of the
// whole process replaced (operator new in every form ends in malloc, and so
// does C code and every library the process loads), so that one chosen
// allocation fails once, on whichever thread makes it. Only the plain builds
// link it: the sanitizers keep the malloc family for themselves.
//
// Sweep() forks a process of its own from the test's, prepares the call
// there once and forks each child from it. It first runs the call once in a
// child with nothing failing, to learn its result, the next call's result
// and where it allocates: each allocation's site, its call stack. Most
// allocations repeat a site (one per frame of a stream, one per row); a
// sweep fails each site's first and last allocation, each in a child of its
// own that then runs the next call. Each child must live, the call must
// answer one of its failure statuses or exactly the clean run's result, and
// the next call must give the clean run's result. A sweep reports how many
// of its points it failed and fails when more than a few were not met
// again, naming them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tg::testing {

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
  // Runs once, before the first child, in the sweep's own process, which
  // every child is then forked from: what it makes in memory each child
  // finds made. It must leave no thread running (a fork copies none) and
  // make nothing outside the process that a call changes (every child would
  // share it). May be empty.
  std::function<void()> prepare{};
  // Runs in each child before anything fails: loads, initialises, opens
  // what the call needs that prepare cannot (threads, files the call
  // changes). May be empty.
  std::function<void()> setup{};
  // The call whose allocations fail one at a time.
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

// Runs the sweep with GoogleTest assertions: one failure per point that does
// not hold (the first five), naming the allocation and its site, what the
// child answered and what the clean run answered.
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

// The allocation a child of a sweep was made to fail, once it has failed:
// the bytes asked for and the return addresses of its innermost frames (the
// caller of the malloc family first), for a test that tells which
// allocation a fault followed. Null before, and outside a sweep's child.
inline constexpr int kSweepFrames = 12;
struct FailedAllocation {
  size_t bytes = 0;
  int frames = 0;
  uintptr_t ip[kSweepFrames] = {};
};
const FailedAllocation* Sweep_FailedAllocation();

// The readable digest of a block of bytes: its size and its SweepHash. Its
// text is longer than a string keeps without allocating: for what is read
// outside the swept call.
std::string SweepDigest(const void* data, size_t bytes);

}  // namespace tg::testing
