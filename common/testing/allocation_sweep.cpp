#include "allocation_sweep.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

// glibc's own allocator, under the names it exports for a program that
// replaces the malloc family (they are glibc's names, not ours).
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace {

std::atomic<long> countdown{0};  // above 0: allocations until the one that fails
std::atomic<bool> counting{false};
std::atomic<long> counted{0};

bool Fails() {
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
  if (countdown.load(std::memory_order_relaxed) <= 0) return false;
  return countdown.fetch_sub(1) == 1;
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  if ((p == nullptr || size != 0) && Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size) {
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

void* pvalloc(size_t size) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

namespace tg::testing {

void MallocFailure_ArmKth(long k) { countdown.store(k > 0 ? k : 0); }

bool MallocFailure_Disarm() { return countdown.exchange(0) > 0; }

void MallocCounter_Start() {
  counted.store(0);
  counting.store(true);
}

long MallocCounter_Stop() {
  counting.store(false);
  return counted.load();
}

SweepHash& SweepHash::Add(const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) hash_ = (hash_ ^ p[i]) * 1099511628211ull;
  return *this;
}

std::string SweepHash::Text() const {
  char text[16];
  std::snprintf(text, sizeof text, "%015llx", static_cast<unsigned long long>(hash_ & 0x0fffffffffffffffull));
  return text;
}

std::string SweepDigest(const void* data, size_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes #%016llx", bytes,
                static_cast<unsigned long long>(SweepHash().Add(data, bytes).Value()));
  return text;
}

namespace {

// The allocations of the clean run a sweep may fail to meet again.
constexpr size_t kUnreachedAllowed = 3;

// What a child reports through its pipe.
struct ChildReport {
  bool complete = false;
  std::string error{};  // what went wrong inside the child, or empty
  SweepOutcome call{}, next{};
  long allocations = 0;  // the clean run's
  bool failed = false;   // the armed allocation did fail
};

void Put(std::string& out, const std::string& text) {
  const auto size = static_cast<uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&size), sizeof size);
  out += text;
}

void Put(std::string& out, long value) { Put(out, std::to_string(value)); }

bool Take(const std::string& in, size_t& at, std::string& text) {
  uint32_t size = 0;
  if (in.size() - at < sizeof size) return false;
  std::memcpy(&size, in.data() + at, sizeof size);
  at += sizeof size;
  if (in.size() - at < size) return false;
  text.assign(in, at, size);
  at += size;
  return true;
}

bool Take(const std::string& in, size_t& at, long& value) {
  std::string text;
  if (!Take(in, at, text)) return false;
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

ChildReport Parse(const std::string& in) {
  ChildReport report;
  size_t at = 0;
  long callStatus = 0, nextStatus = 0, failed = 0;
  report.complete = Take(in, at, report.error) && Take(in, at, callStatus) && Take(in, at, report.call.result) &&
                    Take(in, at, nextStatus) && Take(in, at, report.next.result) && Take(in, at, report.allocations) &&
                    Take(in, at, failed);
  report.call.status = static_cast<int>(callStatus);
  report.next.status = static_cast<int>(nextStatus);
  report.failed = failed != 0;
  return report;
}

// The child's work: k = 0 runs the call cleanly and counts its allocations.
// Never returns.
[[noreturn]] void RunChild(const SweepCall& c, long k, int out) {
  std::string error;
  SweepOutcome call, next;
  long allocations = 0;
  bool failed = false;
  try {
    if (c.setup) c.setup();
    if (k == 0) {
      MallocCounter_Start();
    } else {
      MallocFailure_ArmKth(k);
    }
    try {
      call = c.call();
    } catch (...) {
      MallocFailure_Disarm();
      MallocCounter_Stop();
      throw;
    }
    if (k == 0) {
      allocations = MallocCounter_Stop();
    } else {
      failed = !MallocFailure_Disarm();
    }
    next = c.next ? c.next() : c.call();
  } catch (const std::exception& e) {
    error = std::string("an exception came through: ") + e.what();
  } catch (...) {
    error = "an exception came through";
  }
  std::string report;
  Put(report, error);
  Put(report, call.status);
  Put(report, call.result);
  Put(report, next.status);
  Put(report, next.result);
  Put(report, allocations);
  Put(report, failed ? 1 : 0);
  for (size_t at = 0; at < report.size();) {
    const ssize_t n = write(out, report.data() + at, report.size() - at);
    if (n <= 0) _exit(3);
    at += static_cast<size_t>(n);
  }
  _exit(0);
}

std::string Describe(const SweepOutcome& o) {
  std::ostringstream text;
  text << "status " << o.status;
  if (!o.result.empty()) text << ", " << o.result;
  return text.str();
}

// The last lines the child wrote, for a report of what went wrong.
std::string Tail(int log) {
  std::string text;
  char block[4096];
  lseek(log, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(log, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  constexpr size_t kShown = 1500;
  if (text.size() > kShown) text = "..." + text.substr(text.size() - kShown);
  return text.empty() ? "" : "\n  it wrote:\n" + text;
}

// Runs one child; *trace is what it wrote to its standard output and error.
ChildReport RunOne(const SweepCall& c, long k, std::string* trace) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {.error = "no pipe"};
  const int log = memfd_create("sweep-child", 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    RunChild(c, k, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  ChildReport report;
  if (pid < 0) {
    close(pipeEnds[0]);
    if (log >= 0) close(log);
    report.error = "no child process";
    return report;
  }
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.hangSeconds);
  bool hung = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      hung = true;
      break;
    }
    pollfd wait{pipeEnds[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
    char block[4096];
    const ssize_t n = read(pipeEnds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(block, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  if (hung) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  report = Parse(received);
  if (hung) {
    report.error = "the child hung (killed after " + std::to_string(c.hangSeconds) + " s)";
  } else if (WIFSIGNALED(status)) {
    report.error = std::string("the child died: ") + strsignal(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !report.complete) {
    report.error = "the child ended with status " + std::to_string(WEXITSTATUS(status)) + " before it reported";
  }
  if (log >= 0) {
    *trace = Tail(log);
    close(log);
  }
  return report;
}

}  // namespace

void PrintTo(const SweepCall& call, std::ostream* os) { *os << call.name; }

void Sweep(const SweepCall& c) {
  std::string trace;
  const ChildReport clean = RunOne(c, 0, &trace);
  ASSERT_TRUE(clean.error.empty()) << c.name << ", with nothing failing: " << clean.error << trace;
  ASSERT_GT(clean.allocations, 0) << c.name << " allocates nothing: the sweep tests nothing";
  const bool cleanIsFailure = std::find(c.failures.begin(), c.failures.end(), clean.call.status) != c.failures.end();
  EXPECT_FALSE(cleanIsFailure) << c.name << " fails with nothing failing: " << Describe(clean.call) << trace;
  int faults = 0;
  std::vector<long> unreached;
  for (long k = 1; k <= clean.allocations; ++k) {
    const ChildReport child = RunOne(c, k, &trace);
    std::string fault;
    if (!child.error.empty()) {
      fault = child.error;
    } else {
      if (!child.failed) unreached.push_back(k);
      const bool failure = std::find(c.failures.begin(), c.failures.end(), child.call.status) != c.failures.end();
      if (!failure && child.call != clean.call) {
        fault = "the call answered " + Describe(child.call) + " where the clean run answered " + Describe(clean.call);
      } else if (child.next != clean.next) {
        fault = "the call answered " + Describe(child.call) + ", then the next call " + Describe(child.next) +
                " where after a clean run it answered " + Describe(clean.next);
      }
    }
    if (!fault.empty()) {
      ADD_FAILURE() << c.name << ", allocation " << k << " of " << clean.allocations << " failing: " << fault << trace;
      // A fault usually repeats over many k: the first few say enough.
      if (++faults == 5) return;
    }
  }
  std::string missed;
  for (const long k : unreached) missed += (missed.empty() ? "" : ", ") + std::to_string(k);
  // An allocation a child did not meet again was not tested. A few on other
  // threads may come and go with their timing; more, and the sweep tests
  // less than it says.
  EXPECT_LE(unreached.size(), kUnreachedAllowed) << c.name << ": " << unreached.size() << " of " << clean.allocations
                                                 << " allocations were not met again when made to fail: " << missed;
  std::printf("%s: %ld allocations, %ld of them failed, %d faults%s%s\n", c.name.c_str(), clean.allocations,
              clean.allocations - static_cast<long>(unreached.size()), faults,
              missed.empty() ? "" : "; not met again: ", missed.c_str());
}

}  // namespace tg::testing
