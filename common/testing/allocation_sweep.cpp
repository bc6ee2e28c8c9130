#include "allocation_sweep.hpp"

#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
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
// The bounds of the sections below, from the linker.
extern const char __start_tg_sweep_malloc[];
extern const char __stop_tg_sweep_malloc[];
extern const char __start_tg_sweep_child[];
extern const char __stop_tg_sweep_child[];
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

// The malloc family and what decides whether an allocation fails sit in a
// section of their own, so that their frames are told apart from the
// caller's and left out of its call stack.
#define TG_SWEEP_MALLOC __attribute__((section("tg_sweep_malloc"), noinline))
// So does the child's code that makes the call: a walk ends there, so that
// a site is the same from wherever the sweep runs its children.
#define TG_SWEEP_CHILD __attribute__((section("tg_sweep_child"), noinline))

namespace tg::testing {
namespace {

// ---- where an allocation is asked for ----
//
// An allocation's site is its call stack up to the swept call: the return
// addresses of its frames, each as its library's file name and the offset
// in it, so that a library loaded at another address in another child still
// has the same sites. The stack is walked with the unwinder, which allocates
// nothing once it has run once (Sweep runs it before the first child).

constexpr int kSiteFrames = 32;

struct Stack {
  SweepHash site;
  int depth = 0;
  bool ownFrames = true;  // still in the malloc family's own frames
  int kept = 0;
  uintptr_t ip[kSweepFrames] = {};
};

bool Within(uintptr_t ip, const char* start, const char* stop) {
  return ip > reinterpret_cast<uintptr_t>(start) && ip <= reinterpret_cast<uintptr_t>(stop);
}

_Unwind_Reason_Code StepFrame(_Unwind_Context* context, void* arg) {
  auto& stack = *static_cast<Stack*>(arg);
  const uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0 || Within(ip, __start_tg_sweep_child, __stop_tg_sweep_child)) return _URC_END_OF_STACK;
  if (stack.ownFrames && Within(ip, __start_tg_sweep_malloc, __stop_tg_sweep_malloc)) return _URC_NO_REASON;
  stack.ownFrames = false;
  dl_find_object object{};
  if (_dl_find_object(reinterpret_cast<void*>(ip), &object) == 0 && object.dlfo_link_map != nullptr) {
    const char* file = object.dlfo_link_map->l_name != nullptr ? object.dlfo_link_map->l_name : "";
    stack.site.Add(file, std::strlen(file)).Of(ip - reinterpret_cast<uintptr_t>(object.dlfo_map_start));
  } else {
    stack.site.Of(ip);
  }
  if (stack.kept < kSweepFrames) stack.ip[stack.kept++] = ip;
  return ++stack.depth == kSiteFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// ---- the allocations a child records or fails ----

enum Mode : int { kIdle, kRecording, kArmed };
std::atomic<int> mode{kIdle};
thread_local bool walking = false;  // this thread's stack is being walked

// Recording (the clean run): each allocation's site in turn, and the frames
// of each site's first allocation, in memory mapped before the first child
// (the malloc family must not allocate).
constexpr size_t kTraceCapacity = size_t(1) << 21;
constexpr size_t kSiteSlots = size_t(1) << 14;
struct SiteSlot {
  uint64_t site;  // 0: free
  uint32_t ready;
  int frames;
  uintptr_t ip[kSweepFrames];
};
struct Records {
  uint64_t trace[kTraceCapacity];
  SiteSlot slots[kSiteSlots];
};
Records* records = nullptr;
std::atomic<long> recorded{0};

// Armed: the occurrence of a site that fails.
uint64_t armedSite = 0;
long armedOccurrence = 0;
std::atomic<long> armedSeen{0};
std::atomic<bool> failedOnce{false};
FailedAllocation failedAllocation{};

void NoteSite(uint64_t site, const Stack& stack) {
  for (size_t i = site % kSiteSlots, probes = 0; probes < kSiteSlots; i = (i + 1) % kSiteSlots, ++probes) {
    SiteSlot& slot = records->slots[i];
    uint64_t seen = 0;
    if (std::atomic_ref<uint64_t>(slot.site).compare_exchange_strong(seen, site)) {
      slot.frames = stack.kept;
      std::copy(stack.ip, stack.ip + stack.kept, slot.ip);
      std::atomic_ref<uint32_t>(slot.ready).store(1, std::memory_order_release);
      return;
    }
    if (seen == site) return;
  }
}

TG_SWEEP_MALLOC bool Fails(size_t bytes) {
  const int m = mode.load(std::memory_order_acquire);
  if (m == kIdle || walking) return false;
  walking = true;
  Stack stack;
  _Unwind_Backtrace(StepFrame, &stack);
  walking = false;
  const uint64_t site = stack.site.Value() | 1;  // never 0, the free slot
  if (m == kRecording) {
    const long n = recorded.fetch_add(1);
    if (static_cast<size_t>(n) < kTraceCapacity) records->trace[n] = site;
    NoteSite(site, stack);
    return false;
  }
  if (site != armedSite || armedSeen.fetch_add(1) + 1 != armedOccurrence) return false;
  failedAllocation.bytes = bytes;
  failedAllocation.frames = stack.kept;
  std::copy(stack.ip, stack.ip + stack.kept, failedAllocation.ip);
  mode.store(kIdle);
  failedOnce.store(true);
  return true;
}

}  // namespace
}  // namespace tg::testing

using tg::testing::Fails;

extern "C" {

TG_SWEEP_MALLOC void* malloc(size_t size) {
  if (Fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

TG_SWEEP_MALLOC void* calloc(size_t count, size_t size) {
  if (Fails(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

TG_SWEEP_MALLOC void* realloc(void* p, size_t size) {
  if ((p == nullptr || size != 0) && Fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

TG_SWEEP_MALLOC void* memalign(size_t alignment, size_t size) {
  if (Fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

TG_SWEEP_MALLOC void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

TG_SWEEP_MALLOC int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

TG_SWEEP_MALLOC void* valloc(size_t size) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

TG_SWEEP_MALLOC void* pvalloc(size_t size) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

namespace tg::testing {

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

const FailedAllocation* Sweep_FailedAllocation() { return failedOnce.load() ? &failedAllocation : nullptr; }

namespace {

// ---- arming, in a child ----

void StartRecording() {
  recorded.store(0);
  mode.store(kRecording, std::memory_order_release);
}

long StopRecording() {
  mode.store(kIdle);
  return recorded.load();
}

void Arm(uint64_t site, long occurrence) {
  armedSite = site;
  armedOccurrence = occurrence;
  armedSeen.store(0);
  failedOnce.store(false);
  mode.store(kArmed, std::memory_order_release);
}

// Whether the armed allocation failed.
bool Disarm() {
  mode.store(kIdle);
  return failedOnce.load();
}

// Walks a stack once, so that the unwinder has set itself up (and
// allocated what it allocates once) before any child runs; and maps the
// records.
void Prepare() {
  if (records == nullptr) {
    void* memory =
        mmap(nullptr, sizeof(Records), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory != MAP_FAILED) records = static_cast<Records*>(memory);
  }
  Stack stack;
  _Unwind_Backtrace(StepFrame, &stack);
}

// ---- names of the places in the code ----

struct Symbol {
  uintptr_t start, size;
  std::string name;
};

// The function symbols of an ELF file, by address.
std::vector<Symbol> ReadSymbols(const std::string& file) {
  std::vector<Symbol> symbols;
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return symbols;
  struct stat st {};
  void* map = fstat(fd, &st) == 0 ? mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  close(fd);
  if (map == MAP_FAILED) return symbols;
  const auto* base = static_cast<const unsigned char*>(map);
  const auto size = size_t(st.st_size);
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (size >= sizeof(Elf64_Ehdr) && std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
      header->e_ident[EI_CLASS] == ELFCLASS64 && header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) <= size) {
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
      const Elf64_Shdr& table = sections[i];
      if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_link >= header->e_shnum) continue;
      const Elf64_Shdr& names = sections[table.sh_link];
      if (table.sh_offset + table.sh_size > size || names.sh_offset + names.sh_size > size) continue;
      const auto* entries = reinterpret_cast<const Elf64_Sym*>(base + table.sh_offset);
      for (size_t j = 0; j < table.sh_size / sizeof(Elf64_Sym); ++j) {
        const Elf64_Sym& e = entries[j];
        if (ELF64_ST_TYPE(e.st_info) != STT_FUNC || e.st_value == 0 || e.st_name >= names.sh_size) continue;
        const auto* name = reinterpret_cast<const char*>(base + names.sh_offset + e.st_name);
        symbols.push_back({e.st_value, e.st_size, std::string(name, strnlen(name, names.sh_size - e.st_name))});
      }
    }
  }
  munmap(map, size);
  std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.start < b.start; });
  return symbols;
}

std::string Demangled(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string readable = status == 0 && text != nullptr ? text : name;
  std::free(text);
  constexpr size_t kLongest = 120;
  if (readable.size() > kLongest) readable = readable.substr(0, kLongest) + "...";
  return readable;
}

// The standard library's own functions (operator new, containers,
// std::function), by their mangled names.
bool Standard(const std::string& mangled) {
  for (const char* prefix : {"_Znw", "_Zna", "_ZSt", "_ZNSt", "_ZNKSt", "_ZNSa", "_ZNKSa", "_ZNSs", "_ZNKSs"}) {
    if (mangled.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The function a return address is in, with the offset in it, or the file
// and the offset in it; *standard says whether it is the standard
// library's.
std::string PlaceName(uintptr_t ip, bool* standard = nullptr) {
  static std::map<std::string, std::vector<Symbol>> files;
  dl_find_object object{};
  if (_dl_find_object(reinterpret_cast<void*>(ip), &object) != 0 || object.dlfo_link_map == nullptr) {
    char text[32];
    std::snprintf(text, sizeof text, "%#zx", size_t(ip));
    return text;
  }
  const link_map& map = *object.dlfo_link_map;
  const std::string file = map.l_name != nullptr && map.l_name[0] != 0 ? map.l_name : "/proc/self/exe";
  auto found = files.find(file);
  if (found == files.end()) found = files.emplace(file, ReadSymbols(file)).first;
  const std::vector<Symbol>& symbols = found->second;
  const uintptr_t address = ip - 1 - map.l_addr;  // within the call
  auto after = std::upper_bound(symbols.begin(), symbols.end(), address,
                                [](uintptr_t a, const Symbol& symbol) { return a < symbol.start; });
  char offset[32];
  if (after != symbols.begin() && address < std::prev(after)->start + std::max<uintptr_t>(std::prev(after)->size, 1)) {
    const Symbol& symbol = *std::prev(after);
    std::snprintf(offset, sizeof offset, "+%#zx", size_t(address + 1 - symbol.start));
    if (standard != nullptr) *standard = Standard(symbol.name);
    return Demangled(symbol.name) + offset;
  }
  std::snprintf(offset, sizeof offset, "+%#zx", size_t(ip - reinterpret_cast<uintptr_t>(object.dlfo_map_start)));
  const size_t slash = file.rfind('/');
  return (slash == std::string::npos ? file : file.substr(slash + 1)) + offset;
}

// A site by its innermost frames outside the standard library (operator
// new, containers, std::function): where in the code the allocation is
// asked for, and from where.
std::string SiteName(const uintptr_t* ip, int frames) {
  constexpr int kNamed = 3;
  std::string name;
  int named = 0;
  for (int i = 0; i < frames && named < kNamed; ++i) {
    bool standard = false;
    const std::string place = PlaceName(ip[i], &standard);
    if (standard) continue;
    name += (named++ == 0 ? "" : " < ") + place;
  }
  // All of them the standard library's (a lambda inside std::function): the
  // innermost past operator new.
  for (int i = 0; i < frames && name.empty(); ++i) {
    const std::string place = PlaceName(ip[i]);
    if (place.rfind("operator new", 0) != 0 || i + 1 == frames) name = place;
  }
  return name;
}

// ---- the children ----

// The allocations of the clean run's points a sweep may fail to meet again.
constexpr size_t kUnreachedAllowed = 3;

// A point of the sweep: the occurrence of a site that fails, and where it
// came in the clean run (its k-th allocation). Point 0 is the clean run.
struct Point {
  uint64_t site = 0;
  long occurrence = 0;
  long k = 0;
};

// What a child reports through its pipe.
struct ChildReport {
  bool complete = false;
  std::string error{};  // what went wrong inside the child, or empty
  SweepOutcome call{}, next{};
  bool failed = false;  // the armed allocation did fail
  // The clean run's: its allocations' sites in turn, and each site's name.
  std::vector<uint64_t> trace{};
  std::unordered_map<uint64_t, std::string> names{};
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
  std::string trace, names;
  report.complete = Take(in, at, report.error) && Take(in, at, callStatus) && Take(in, at, report.call.result) &&
                    Take(in, at, nextStatus) && Take(in, at, report.next.result) && Take(in, at, failed) &&
                    Take(in, at, trace) && Take(in, at, names);
  report.call.status = static_cast<int>(callStatus);
  report.next.status = static_cast<int>(nextStatus);
  report.failed = failed != 0;
  report.trace.resize(trace.size() / sizeof(uint64_t));
  std::memcpy(report.trace.data(), trace.data(), report.trace.size() * sizeof(uint64_t));
  std::istringstream lines(names);
  for (std::string line; std::getline(lines, line);) {
    report.names[std::strtoull(line.c_str(), nullptr, 16)] = line.substr(std::min(line.size(), size_t(17)));
  }
  return report;
}

// The failed assertions of the running test so far (a set-up's ASSERT in a
// child fails the child's copy of the test only).
int FailedParts() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return 0;
  int failed = 0;
  for (int i = 0; i < test->result()->total_part_count(); ++i) failed += test->result()->GetTestPartResult(i).failed();
  return failed;
}

// The threads of this process.
int ThreadsRunning() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int threads = 0;
  while (const dirent* entry = readdir(tasks)) threads += entry->d_name[0] != '.';
  closedir(tasks);
  return threads;
}

// The clean run's sites in turn, and the names of those it met.
void PutRecords(std::string& out, long allocations) {
  const size_t kept = std::min(static_cast<size_t>(allocations), kTraceCapacity);
  Put(out, std::string(reinterpret_cast<const char*>(records->trace), kept * sizeof(uint64_t)));
  std::string names;
  for (const SiteSlot& slot : records->slots) {
    if (slot.site == 0 || slot.ready == 0) continue;
    char site[24];
    std::snprintf(site, sizeof site, "%016llx ", static_cast<unsigned long long>(slot.site));
    names += site + SiteName(slot.ip, slot.frames) + "\n";
  }
  Put(out, names);
}

// The child's work: point 0 runs the call cleanly and records its
// allocations. Never returns.
[[noreturn]] TG_SWEEP_CHILD void RunChild(const SweepCall& c, const Point& point, int out) {
  std::string error;
  SweepOutcome call, next;
  long allocations = 0;
  bool failed = false;
  try {
    const int failedBefore = FailedParts();
    if (c.setup) c.setup();
    if (FailedParts() != failedBefore) throw std::runtime_error("the set-up failed");
    if (point.site == 0) {
      StartRecording();
    } else {
      Arm(point.site, point.occurrence);
    }
    try {
      call = c.call();
    } catch (...) {
      Disarm();
      throw;
    }
    allocations = StopRecording();
    failed = Disarm();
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
  Put(report, failed ? 1 : 0);
  if (point.site == 0) {
    PutRecords(report, allocations);
  } else {
    Put(report, std::string());
    Put(report, std::string());
  }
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

// A child's run as the sweep's process saw it.
struct ChildRun {
  std::string report{};  // the child's own report
  std::string error{};   // how it ended, when it did not report
  std::string output{};  // the last of what it wrote
};

// Runs one child.
ChildRun RunOne(const SweepCall& c, const Point& point) {
  ChildRun run;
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
    RunChild(c, point, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  if (pid < 0) {
    close(pipeEnds[0]);
    if (log >= 0) close(log);
    return {.error = "no child process"};
  }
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
    run.report.append(block, static_cast<size_t>(n));
  }
  close(pipeEnds[0]);
  if (hung) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (hung) {
    run.error = "the child hung (killed after " + std::to_string(c.hangSeconds) + " s)";
  } else if (WIFSIGNALED(status)) {
    run.error = std::string("the child died: ") + strsignal(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Parse(run.report).complete) {
    run.error = "the child ended with status " + std::to_string(WEXITSTATUS(status)) + " before it reported";
  }
  if (log >= 0) {
    run.output = Tail(log);
    close(log);
  }
  return run;
}

ChildReport ReportOf(const ChildRun& run) {
  ChildReport report = Parse(run.report);
  if (!run.error.empty()) report.error = run.error;
  return report;
}

// The points of a clean run: each site's first and last allocation, in the
// order the clean run made them.
std::vector<Point> PointsOf(const std::vector<uint64_t>& trace) {
  std::unordered_map<uint64_t, Point> last;
  std::vector<Point> points;
  for (size_t i = 0; i < trace.size(); ++i) {
    Point& p = last[trace[i]];
    p = {trace[i], p.occurrence + 1, long(i) + 1};
    if (p.occurrence == 1) points.push_back(p);
  }
  for (const auto& [site, p] : last) {
    if (p.occurrence > 1) points.push_back(p);
  }
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.k < b.k; });
  return points;
}

// ---- the sweep's own process ----
//
// A sweep forks a process of its own from the test's, which prepares what
// the call needs once and then runs every child, each forked from it: the
// clean run first, then a child for each of the clean run's points. It
// sends each child's run to the test's process as it ends, where the
// sweep's assertions are made. The test's process stays as it was.

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, size_t size, std::string& bytes) {
  bytes.resize(size);
  for (size_t at = 0; at < size;) {
    const ssize_t n = read(fd, bytes.data() + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

bool Send(int fd, const ChildRun& run) {
  std::string body;
  Put(body, run.report);
  Put(body, run.error);
  Put(body, run.output);
  std::string frame;
  Put(frame, body);
  return WriteAll(fd, frame);
}

// Never returns.
[[noreturn]] void Serve(const SweepCall& c, int out) {
  std::string error;
  const int failedBefore = FailedParts();
  try {
    if (c.prepare) c.prepare();
  } catch (const std::exception& e) {
    error = std::string("an exception came through: ") + e.what();
  } catch (...) {
    error = "an exception came through";
  }
  if (error.empty() && FailedParts() != failedBefore) error = "it failed (see above)";
  if (const int threads = ThreadsRunning(); error.empty() && threads > 1) {
    error = "threads it started are still running (" + std::to_string(threads - 1) +
            "), which a child would not have: start them in the set-up";
  }
  if (!Send(out, {.error = error}) || !error.empty()) _exit(0);
  const ChildRun clean = RunOne(c, Point{});
  if (!Send(out, clean) || !clean.error.empty()) _exit(0);
  for (const Point& point : PointsOf(Parse(clean.report).trace)) {
    if (!Send(out, RunOne(c, point))) break;
  }
  _exit(0);
}

// The sweep's process, seen from the test's: ended with the sweep, with
// every child it still has.
class SweepProcess {
 public:
  explicit SweepProcess(const SweepCall& c) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      close(pipeEnds[0]);
      Serve(c, pipeEnds[1]);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
    close(pipeEnds[1]);
    in_ = pipeEnds[0];
  }
  ~SweepProcess() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);  // the process and the child it runs
      kill(pid_, SIGKILL);   // the process also when it has no group of its own
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (in_ >= 0) close(in_);
  }
  SweepProcess(const SweepProcess&) = delete;
  SweepProcess& operator=(const SweepProcess&) = delete;

  // The next child's run; false when the process has ended.
  bool Next(ChildRun& run) {
    std::string size, body;
    uint32_t bytes = 0;
    if (in_ < 0 || !ReadAll(in_, sizeof bytes, size)) return false;
    std::memcpy(&bytes, size.data(), sizeof bytes);
    size_t at = 0;
    return ReadAll(in_, bytes, body) && Take(body, at, run.report) && Take(body, at, run.error) &&
           Take(body, at, run.output);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

}  // namespace

void PrintTo(const SweepCall& call, std::ostream* os) { *os << call.name; }

void Sweep(const SweepCall& c) {
  Prepare();
  ASSERT_NE(records, nullptr) << "no memory for the records of the clean run";
  SweepProcess process(c);
  ChildRun prepared, cleanRun;
  ASSERT_TRUE(process.Next(prepared)) << c.name << ": the sweep's process ended before it prepared the call";
  ASSERT_TRUE(prepared.error.empty()) << c.name << ", preparing: " << prepared.error;
  ASSERT_TRUE(process.Next(cleanRun)) << c.name << ": the sweep's process ended before the clean run";
  const ChildReport clean = ReportOf(cleanRun);
  const std::string& output = cleanRun.output;
  ASSERT_TRUE(clean.error.empty()) << c.name << ", with nothing failing: " << clean.error << output;
  const auto allocations = static_cast<long>(clean.trace.size());
  ASSERT_GT(allocations, 0) << c.name << " allocates nothing: the sweep tests nothing";
  ASSERT_LT(clean.trace.size(), kTraceCapacity) << c.name << " allocates more often than a sweep can follow";
  const bool cleanIsFailure = std::find(c.failures.begin(), c.failures.end(), clean.call.status) != c.failures.end();
  EXPECT_FALSE(cleanIsFailure) << c.name << " fails with nothing failing: " << Describe(clean.call) << output;
  const std::vector<Point> points = PointsOf(clean.trace);
  const auto pointName = [&](const Point& p) {
    const auto name = clean.names.find(p.site);
    return "allocation " + std::to_string(p.k) + " of " + std::to_string(allocations) + " (" +
           (p.occurrence == 1 ? "the first" : "the last of " + std::to_string(p.occurrence)) + " at " +
           (name == clean.names.end() ? std::string("a site of no name") : name->second) + ")";
  };
  int faults = 0;
  std::vector<const Point*> unreached;
  for (const Point& point : points) {
    ChildRun run;
    if (!process.Next(run)) {
      ADD_FAILURE() << c.name << ": the sweep's process ended before " << pointName(point);
      return;
    }
    const ChildReport child = ReportOf(run);
    std::string fault;
    if (!child.error.empty()) {
      fault = child.error;
    } else {
      if (!child.failed) unreached.push_back(&point);
      const bool failure = std::find(c.failures.begin(), c.failures.end(), child.call.status) != c.failures.end();
      if (!failure && child.call != clean.call) {
        fault = "the call answered " + Describe(child.call) + " where the clean run answered " + Describe(clean.call);
      } else if (child.next != clean.next) {
        fault = "the call answered " + Describe(child.call) + ", then the next call " + Describe(child.next) +
                " where after a clean run it answered " + Describe(clean.next);
      }
    }
    if (!fault.empty()) {
      ADD_FAILURE() << c.name << ", " << pointName(point) << " failing: " << fault << run.output;
      // A fault usually repeats over many points: the first few say enough.
      if (++faults == 5) return;
    }
  }
  std::string missed;
  for (const Point* p : unreached) missed += "\n  " + pointName(*p);
  // A point a child did not meet again was not tested. A few on other
  // threads may come and go with their timing; more, and the sweep tests
  // less than it says.
  EXPECT_LE(unreached.size(), kUnreachedAllowed) << c.name << ": " << unreached.size() << " of " << points.size()
                                                 << " allocations were not met again when made to fail:" << missed;
  const auto sites = std::count_if(points.begin(), points.end(), [](const Point& p) { return p.occurrence == 1; });
  std::printf(
      "%s: %ld allocations at %ld sites, %zu points (the first and last at each site), %zu of them failed, "
      "%d faults%s%s\n",
      c.name.c_str(), allocations, long(sites), points.size(), points.size() - unreached.size(), faults,
      missed.empty() ? "" : "; not met again:", missed.c_str());
}

}  // namespace tg::testing
