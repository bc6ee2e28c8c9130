// The sweep finds each kind of fault it is there for: a call that dies, one
// that answers success with a result unlike the clean run's, one that
// leaves the next call broken, and allocations made by C code and on other
// threads; a call that handles every failure passes; and a sweep that could
// not fail most of what it counted says so.
#include "allocation_sweep.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tg::testing {
namespace {

constexpr int kNoMemory = 1;

// Sums 0..n-1 through a few allocations; answers kNoMemory when one fails.
SweepOutcome SoundCall() {
  try {
    std::vector<int> values(100);
    std::iota(values.begin(), values.end(), 0);
    const std::string text = std::to_string(std::accumulate(values.begin(), values.end(), 0)) + " in all";
    return {0, text};
  } catch (const std::bad_alloc&) {
    return {kNoMemory, {}};
  }
}

// What the sweep reports about a call: every failure it adds, joined.
std::string FaultsOf(const SweepCall& call) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    Sweep(call);
  }
  std::string text;
  for (int i = 0; i < results.size(); ++i) text += results.GetTestPartResult(i).message() + std::string("\n");
  return text;
}

// Keeps a buffer between calls, as a library's module state does.
std::vector<int>* kept = nullptr;

TEST(AllocationSweep, ACallThatAnswersEveryFailurePasses) {
  Sweep({.name = "sound", .call = SoundCall, .failures = {kNoMemory}});
}

TEST(AllocationSweep, ACallThatDiesIsReported) {
  EXPECT_THAT(FaultsOf({.name = "dies",
                        .call = []() -> SweepOutcome {
                          auto* p = static_cast<char*>(std::malloc(64));
                          static_cast<volatile char*>(p)[0] = 1;  // no check: dies when the allocation failed
                          std::free(p);
                          return {0, {}};
                        },
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("the child died"));
}

TEST(AllocationSweep, AnExceptionThatComesThroughIsReported) {
  EXPECT_THAT(FaultsOf({.name = "throws",
                        .call = []() -> SweepOutcome {
                          std::vector<int> values(10);
                          return {0, std::to_string(values.size())};
                        },
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("an exception came through"));
}

TEST(AllocationSweep, ASuccessWithAWrongResultIsReported) {
  EXPECT_THAT(FaultsOf({.name = "cut short",
                        .call = []() -> SweepOutcome {
                          std::string text = "a";
                          char* more = strdup("a longer piece than the first, from C code");
                          if (more != nullptr) text += more;  // a failure left out silently
                          std::free(more);
                          return {0, text};
                        },
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("where the clean run answered status 0"));
}

TEST(AllocationSweep, ACallThatBreaksTheNextIsReported) {
  EXPECT_THAT(FaultsOf({.name = "breaks the next",
                        .call = []() -> SweepOutcome {
                          try {
                            delete kept;
                            kept = nullptr;
                            kept = new std::vector<int>();
                            kept->resize(50);
                            return {0, {}};
                          } catch (const std::bad_alloc&) {
                            return {kNoMemory, {}};  // the kept buffer stays short
                          }
                        },
                        .next = []() -> SweepOutcome {
                          return {kept != nullptr && kept->size() == 50 ? 0 : 18, {}};
                        },
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("then the next call status 18"));
}

// Most allocations repeat a place in the code: a sweep fails the first and
// the last at each place, and finds a fault that shows only at the last.
TEST(AllocationSweep, AFaultAtTheLastRepetitionIsFound) {
  EXPECT_THAT(
      FaultsOf({.name = "pieces",
                .call = []() -> SweepOutcome {
                  constexpr int kPieces = 50;
                  void* pieces[kPieces];
                  int made = 0;
                  bool complete = true;
                  for (int i = 0; i < kPieces; ++i) {
                    pieces[made] = std::malloc(32);
                    asm volatile("" : : "r"(pieces[made]) : "memory");  // kept: the compiler may not drop the pair
                    if (pieces[made] != nullptr) {
                      ++made;
                    } else if (i + 1 < kPieces) {
                      complete = false;  // the last one's failure is left out
                    }
                  }
                  for (int i = 0; i < made; ++i) std::free(pieces[i]);
                  if (!complete) return {kNoMemory, {}};
                  return {0, std::to_string(made) + " pieces"};
                },
                .failures = {kNoMemory}}),
      ::testing::AllOf(::testing::HasSubstr("the last of 50 at "),
                       ::testing::HasSubstr("where the clean run answered status 0, 50 pieces")));
}

TEST(AllocationSweep, AnAllocationOnAnotherThreadFailsToo) {
  EXPECT_THAT(FaultsOf({.name = "worker",
                        .call = []() -> SweepOutcome {
                          int answer = 0;
                          std::thread worker([&] {
                            char* p = static_cast<char*>(std::malloc(32));
                            answer = p != nullptr ? 7 : 0;
                            std::free(p);
                          });
                          worker.join();
                          return {0, std::to_string(answer)};
                        },
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("where the clean run answered status 0, 7"));
}

// One allocation of its own place in the code: more room for the text
// (inside the standard library, so that the place is named by the frame
// past it).
template <int I>
[[gnu::noinline]] bool AllocateAt(std::string& text) {
  try {
    text.reserve(text.capacity() + 16 + I);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

template <int... I>
bool AllocateAtEach(std::string& text, std::integer_sequence<int, I...>) {
  bool all = true;
  ((all = AllocateAt<I>(text) && all), ...);  // each of them, whatever the ones before answered
  return all;
}

TEST(AllocationSweep, AllocationsNotMetAgainAreNamed) {
  // Shared by every child: the calls made so far, in any process.
  auto* calls = static_cast<std::atomic<int>*>(
      mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(calls, MAP_FAILED);
  // Allocates at eight places on the first call of all, as a call sets up
  // what it keeps, and at one place on every call: the eight are never met
  // again.
  const std::string faults = FaultsOf({.name = "first call",
                                       .call = [calls]() -> SweepOutcome {
                                         bool ok = true;
                                         std::string text;
                                         if (calls->fetch_add(1) == 0)
                                           ok = AllocateAtEach(text, std::make_integer_sequence<int, 8>());
                                         ok = AllocateAt<100>(text) && ok;
                                         return ok ? SweepOutcome{0, {}} : SweepOutcome{kNoMemory, {}};
                                       },
                                       .failures = {kNoMemory}});
  munmap(calls, sizeof(std::atomic<int>));
  EXPECT_THAT(faults, ::testing::HasSubstr("8 of 9 allocations were not met again"));
  EXPECT_THAT(faults, ::testing::HasSubstr("AllocateAt<3>(std::__cxx11::basic_string"));
}

// What the preparation made, in the process that made it.
int prepared = 0;

TEST(AllocationSweep, ThePreparationIsMadeOnceAndLeavesTheTestsProcessAsItWas) {
  // Shared by every process: the preparations made, and what the calls found.
  struct Seen {
    std::atomic<int> preparations, prepared;
  };
  void* shared = mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* seen = new (shared) Seen{};
  Sweep({.name = "prepared",
         .prepare =
             [seen] {
               seen->preparations.fetch_add(1);
               prepared = 7;
             },
         .call =
             [seen] {
               seen->prepared.store(prepared);
               return SoundCall();
             },
         .failures = {kNoMemory}});
  EXPECT_EQ(seen->preparations.load(), 1);
  EXPECT_EQ(seen->prepared.load(), 7);
  EXPECT_EQ(prepared, 0);
  munmap(seen, sizeof(Seen));
}

TEST(AllocationSweep, APreparationThatLeavesAThreadRunningIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_THAT(FaultsOf({.name = "a thread left",
                        .prepare =
                            [&pipeEnds] {
                              // Waits for a byte that never comes.
                              std::thread([fd = pipeEnds[0]] {
                                char byte;
                                (void)!read(fd, &byte, 1);
                              }).detach();
                            },
                        .call = SoundCall,
                        .failures = {kNoMemory}}),
              ::testing::HasSubstr("threads it started are still running (1)"));
  close(pipeEnds[1]);
  close(pipeEnds[0]);
}

}  // namespace
}  // namespace tg::testing
