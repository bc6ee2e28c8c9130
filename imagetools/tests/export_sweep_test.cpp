// Every export of the image tools that allocates, with its allocations
// failing one at a time (allocation_sweep.hpp): the export must answer its
// failure or the clean run's result, and the same call made next must answer
// as it does after a clean run.
//
// Each test loads its own copy of the built library before the sweep and
// calls nothing in it (what a case prepares, the sweep's own process makes),
// so every child process meets the library in the state a process meets it
// in at its first call; the library uses the process's malloc family, so its
// allocations and those of the libraries it loads fail too. The two exports that allocate nothing, the NFIQ folder
// getter and the Type-4 record, are left out.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <openjpeg.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unwind.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "allocation_sweep.hpp"
#include "print_files.hpp"
#include "tg/sim/nfiq_module_folder.hpp"

namespace tg::imagetools::test {
namespace {

using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

// What the table answers for a call that reports a failure but has changed
// what it works on (the caller's image, the Type-1 record): not a failure
// status, so the sweep reports it.
constexpr int kChangedOnFailure = -1;

// The exports of one loaded copy of the library.
struct Exports {
  decltype(&Qorvi_ImageTool_CompressWSQ) compressWsq = nullptr;
  decltype(&Qorvi_ImageTool_CompressWSQ_maxSize) compressWsqMaxSize = nullptr;
  decltype(&Qorvi_ImageTool_CompressWSQ_bitPerPixel) compressWsqBitRate = nullptr;
  decltype(&Qorvi_ImageTool_CompressJPEG2000) compressJp2 = nullptr;
  decltype(&Qorvi_ImageTool_EvaluateWarning) evaluateWarning = nullptr;
  decltype(&Qorvi_ImageTool_Segmentation) segmentation = nullptr;
  decltype(&Qorvi_ImageTool_Clean) clean = nullptr;
  decltype(&Qorvi_ImageTool_EnhanceContrast) enhanceContrast = nullptr;
  decltype(&Qorvi_ImageTool_EvaluateNISTQuality) nistQuality = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_Evaluate) nfiqEvaluate = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_SetFolder) nfiqSetFolder = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_GetVersion) nfiqGetVersion = nullptr;
  decltype(&Qorvi_ImageTool_EvaluatePAD) evaluatePad = nullptr;
  decltype(&Qorvi_ANSIRecord1_Reset) record1Reset = nullptr;
  decltype(&Qorvi_ANSIRecord1_AddRecord) record1Add = nullptr;
  decltype(&Qorvi_ANSIRecord1_Export2011) record1Export = nullptr;
  decltype(&Qorvi_ANSIRecord14_Export2011) record14Export = nullptr;
};
Exports api;

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

bool LoadExports(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // never closed
  return library && Resolve(library, "Qorvi_ImageTool_CompressWSQ", api.compressWsq) &&
         Resolve(library, "Qorvi_ImageTool_CompressWSQ_maxSize", api.compressWsqMaxSize) &&
         Resolve(library, "Qorvi_ImageTool_CompressWSQ_bitPerPixel", api.compressWsqBitRate) &&
         Resolve(library, "Qorvi_ImageTool_CompressJPEG2000", api.compressJp2) &&
         Resolve(library, "Qorvi_ImageTool_EvaluateWarning", api.evaluateWarning) &&
         Resolve(library, "Qorvi_ImageTool_Segmentation", api.segmentation) &&
         Resolve(library, "Qorvi_ImageTool_Clean", api.clean) &&
         Resolve(library, "Qorvi_ImageTool_EnhanceContrast", api.enhanceContrast) &&
         Resolve(library, "Qorvi_ImageTool_EvaluateNISTQuality", api.nistQuality) &&
         Resolve(library, "Qorvi_ImageTool_NFIQ_Evaluate", api.nfiqEvaluate) &&
         Resolve(library, "Qorvi_ImageTool_NFIQ_SetFolder", api.nfiqSetFolder) &&
         Resolve(library, "Qorvi_ImageTool_NFIQ_GetVersion", api.nfiqGetVersion) &&
         Resolve(library, "Qorvi_ImageTool_EvaluatePAD", api.evaluatePad) &&
         Resolve(library, "Qorvi_ANSIRecord1_Reset", api.record1Reset) &&
         Resolve(library, "Qorvi_ANSIRecord1_AddRecord", api.record1Add) &&
         Resolve(library, "Qorvi_ANSIRecord1_Export2011", api.record1Export) &&
         Resolve(library, "Qorvi_ANSIRecord14_Export2011", api.record14Export);
}

// ---- the data the calls work on, read by the parent ----

// Each encoding of a WSQ search or of OpenJPEG makes well over a thousand
// allocations, whatever the image's size, so the compressions work on a cut
// of the print small enough to encode in a moment. The WSQ search within a
// byte budget ends within it only after a dozen encodings or more: it works
// on a larger cut whose lowest bit rate misses a small budget at once (18),
// which takes it through every allocation of its search but once.
constexpr int kCutSide = 96;
constexpr int kBudgetCutSide = 200;
constexpr int kBudget = 1000;

struct Inputs {
  bool ok = false;
  GreyImage print;             // one finger, FVC2002 DB1
  GreyImage cut;               // its middle, kCutSide square
  GreyImage budgetCut;         // its middle, kBudgetCutSide square
  std::vector<uint8_t> wsq;    // NIST's WSQ stream of a reference print
  std::vector<uint8_t> work;   // the image an in-place call changes
  std::vector<uint8_t> out;    // the output buffer of the compressions and records
  std::string moduleFolder{};  // a folder holding the stand-in NFIQ 2 module
  uint64_t record1 = 0;        // the Type-1 record before the call
};
Inputs in;

constexpr size_t kOutBytes = 1 << 20;

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !bytes.empty();
}

GreyImage MiddleOf(const GreyImage& image, int side) {
  GreyImage cut(side, side);
  const int x0 = (image.width - side) / 2, y0 = (image.height - side) / 2;
  for (int y = 0; y < side; ++y) std::memcpy(cut.Row(y), image.Row(y0 + y) + x0, size_t(side));
  return cut;
}

// ---- answers put together without allocating: the armed failure is for
// the export's allocations only ----

std::string answerText;  // reserved in each child before anything fails

SweepOutcome Answer(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
SweepOutcome Answer(int status, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  answerText.assign(text);
  return {status, std::move(answerText)};
}

SweepOutcome StreamAnswer(int status, int length) {
  const size_t n = length > 0 ? size_t(length) : 0;
  return Answer(status, "%d bytes #%s", length, SweepHash().Add(in.out.data(), n).Text().c_str());
}

// A fresh copy of the print for an in-place call.
uint8_t* FreshWork() {
  std::memcpy(in.work.data(), in.print.pixels.data(), in.print.pixels.size());
  return in.work.data();
}

// An export that works on the caller's image leaves it as it was when it
// answers a failure.
bool ChangedOnFailure(int status) {
  return status == QORVI_IT_FAILED && std::memcmp(in.work.data(), in.print.pixels.data(), in.work.size()) != 0;
}

std::string WorkDigest() { return SweepHash().Add(in.work.data(), in.work.size()).Text(); }

SweepOutcome ImageAnswer(int status) {
  if (ChangedOnFailure(status)) return Answer(kChangedOnFailure, "answered 1 with the image changed");
  return Answer(status, "image #%s", WorkDigest().c_str());
}

// ---- the Type-1 record ----

int Record1Export(int& length) {
  return api.record1Export(reinterpret_cast<char*>(in.out.data()), int(in.out.size()), &length);
}

SweepOutcome Record1Answer() {
  int length = 0;
  const int status = Record1Export(length);
  return StreamAnswer(status, length);
}

uint64_t Record1Digest() {
  int length = 0;
  return Record1Export(length) == 0 ? SweepHash().Add(in.out.data(), size_t(length)).Value() : 0;
}

void StartRecord1() {
  if (api.record1Reset("DAI000000", "ORI000000", "TCN-20240517-01", "CAR", 2024, 5, 17) == 0 &&
      api.record1Add(14, 1) == 0)
    in.record1 = Record1Digest();
}

// ---- OpenJPEG's own null dereferences ----
//
// OpenJPEG 2.5 leaves two allocations on the way of every encoding
// unchecked and reads through the null pointer at once, with no result and
// no message first, so that nothing outside the library can guard them:
//  - the component array of the image header copy made at the start of
//    compression (opj_j2k_start_compress), which the start then writes
//    through;
//  - the code-block coder of opj_t1_create, which the code-block encoder
//    hands to the function that sizes its buffers.
// A child whose fault is one of these two answers kNullInsideOpenJpeg (what
// the call held is left behind: the child only makes the next call and
// ends). The library carries no names for its own functions, so each is
// told by the fault's place against the call stack of the allocation the
// sweep failed. Both read the first page, in OpenJPEG, after an allocation
// OpenJPEG itself asked for, in the same call as that allocation:
//  - the image copy: the faulting function asked for the allocation
//    through one or two functions of OpenJPEG's and was entered straight
//    from outside the library; the allocation is an array of image
//    components;
//  - the code-block coder: the function that asked for the allocation
//    (itself or through one function) faulted, or called the function that
//    faulted, and OpenJPEG itself called it.
// A sweep meets each of the two at one place of the code only. Any other
// fault, a null read that follows no failed allocation or one of our own,
// and an abort still end the child and fail the sweep.

constexpr int kNullInsideOpenJpeg = -2;

enum class OpenJpegNull { kNone, kImageCopy, kBlockCoder };

sigjmp_buf openJpegFault;
volatile sig_atomic_t inOpenJpegCall = 0;

bool InOpenJpeg(uintptr_t pc) {
  dl_find_object object{};
  return _dl_find_object(reinterpret_cast<void*>(pc), &object) == 0 && object.dlfo_link_map != nullptr &&
         std::strstr(object.dlfo_link_map->l_name, "libopenjp2") != nullptr;
}

// The function a return address (or, for frame 0 of a fault, the faulting
// instruction) is in.
uintptr_t FunctionOf(uintptr_t pc) {
  return reinterpret_cast<uintptr_t>(_Unwind_FindEnclosingFunction(reinterpret_cast<void*>(pc)));
}

// The faulting thread's stack, from the faulting instruction out.
constexpr int kFaultFrames = 4;
struct FaultStack {
  uintptr_t pc = 0;
  int frames = 0;
  uintptr_t ip[kFaultFrames] = {};
};

_Unwind_Reason_Code StepFault(_Unwind_Context* context, void* arg) {
  auto& fault = *static_cast<FaultStack*>(arg);
  int beforeInstruction = 0;
  const uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (fault.frames == 0 && ip != fault.pc) return _URC_NO_REASON;  // the handler's own frames
  fault.ip[fault.frames++] = ip;
  return fault.frames == kFaultFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// The fault's frame e and the failed allocation's frame d are one frame of
// the same call: the same function, called from the same place.
bool SameCall(const FaultStack& fault, int e, const tg::testing::FailedAllocation& failed, int d) {
  return e + 1 < fault.frames && d + 1 < failed.frames &&
         FunctionOf(e == 0 ? fault.ip[0] : fault.ip[e] - 1) == FunctionOf(failed.ip[d] - 1) &&
         fault.ip[e + 1] == failed.ip[d + 1];
}

OpenJpegNull KnownOpenJpegNull(const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
  const tg::testing::FailedAllocation* failed = tg::testing::Sweep_FailedAllocation();
  if (reinterpret_cast<uintptr_t>(info->si_addr) >= 4096 || failed == nullptr || !InOpenJpeg(failed->ip[0])) {
    return OpenJpegNull::kNone;
  }
  FaultStack fault{.pc = static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP])};
  _Unwind_Backtrace(StepFault, &fault);
  if (fault.frames < 3 || !InOpenJpeg(fault.ip[0])) return OpenJpegNull::kNone;
  for (const int d : {1, 2}) {
    if (SameCall(fault, 0, *failed, d) && !InOpenJpeg(fault.ip[1]) && failed->bytes % sizeof(opj_image_comp_t) == 0) {
      return OpenJpegNull::kImageCopy;
    }
  }
  for (const int e : {0, 1}) {
    for (const int d : {0, 1}) {
      if (SameCall(fault, e, *failed, d) && InOpenJpeg(fault.ip[e + 1])) return OpenJpegNull::kBlockCoder;
    }
  }
#else
  (void)info;
  (void)context;
#endif
  return OpenJpegNull::kNone;
}

// The places of the known nulls a sweep met, in memory every child shares:
// a site (the failed allocation's return addresses, each in its library)
// for each of the two.
struct OpenJpegNullSites {
  uint64_t site[3];
};
OpenJpegNullSites* metNulls = nullptr;

void ShareOpenJpegNullSites() {
  void* shared = mmap(nullptr, sizeof(OpenJpegNullSites), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  metNulls = shared == MAP_FAILED ? nullptr : new (shared) OpenJpegNullSites{};
}

// Notes the failed allocation's site for the null; false when the sweep met
// the same null at another site before.
bool NoteSite(OpenJpegNull known) {
  const tg::testing::FailedAllocation* failed = tg::testing::Sweep_FailedAllocation();
  SweepHash site;
  for (int i = 0; i < failed->frames; ++i) {
    dl_find_object object{};
    const bool found = _dl_find_object(reinterpret_cast<void*>(failed->ip[i]), &object) == 0;
    site.Of(failed->ip[i] - (found ? reinterpret_cast<uintptr_t>(object.dlfo_map_start) : 0));
  }
  uint64_t& met = metNulls->site[static_cast<int>(known)];
  uint64_t expected = 0;
  return std::atomic_ref<uint64_t>(met).compare_exchange_strong(expected, site.Value() | 1) ||
         expected == (site.Value() | 1);
}

void OnSegv(int, siginfo_t* info, void* context) {
  const OpenJpegNull known = inOpenJpegCall ? KnownOpenJpegNull(info, context) : OpenJpegNull::kNone;
  if (known != OpenJpegNull::kNone && metNulls != nullptr && NoteSite(known)) siglongjmp(openJpegFault, 1);
  signal(SIGSEGV, SIG_DFL);  // the fault repeats and ends the child
}

void CatchOpenJpegsNull() {
  struct sigaction action {};
  action.sa_sigaction = OnSegv;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &action, nullptr);
}

SweepOutcome CompressJp2() {
  if (sigsetjmp(openJpegFault, 1) != 0) {
    inOpenJpegCall = 0;
    return Answer(kNullInsideOpenJpeg, "a null pointer read inside OpenJPEG");
  }
  int length = 0;
  inOpenJpegCall = 1;
  const int status =
      api.compressJp2(in.cut.pixels.data(), kCutSide, kCutSide, 10.0f, in.out.data(), kOutBytes, &length);
  inOpenJpegCall = 0;
  return StreamAnswer(status, length);
}

// ---- the table ----

enum class Module { None, StandIn };

struct Case {
  const char* name;
  Module module;  // the stand-in NFIQ 2 module beside the library, or none
  std::function<SweepOutcome()> call;
  std::vector<int> failures = {QORVI_IT_FAILED};
  std::function<SweepOutcome()> next{};  // empty: the call again
  std::function<void()> setup{};         // in each child, before anything fails
  // Once, in the sweep's process: what every child then finds made already
  // (the calls that make it are swept cold in cases of their own).
  std::function<void()> prepare{};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int W() { return in.print.width; }
int H() { return in.print.height; }

SweepOutcome NfiqEvaluate() {
  int score = -1;
  const int status = api.nfiqEvaluate(in.print.pixels.data(), unsigned(W()), unsigned(H()), &score);
  return Answer(status, "score %d", score);
}

SweepOutcome NfiqGetVersion() {
  int version = -1, second = -1;
  const int status = api.nfiqGetVersion(&version, &second);
  return Answer(status, "version %d.%d", version, second);
}

// Makes the finger tools' finder and quality context.
void WarmFingerTools() {
  int warning = 0;
  api.evaluateWarning(-1, FreshWork(), W(), H(), 500, &warning);
}

SweepOutcome EvaluatePad() {
  int score = -1;
  const int status = api.evaluatePad(in.print.pixels.data(), unsigned(W()), unsigned(H()), 500, &score);
  return Answer(status, "score %d", score);
}

std::vector<Case> Cases() {
  return {
      // Ratio 20: the search's shortest way, four encodings.
      {"CompressWSQ", Module::None,
       [] {
         int length = 0;
         const int status =
             api.compressWsq(in.cut.pixels.data(), kCutSide, kCutSide, 20.0f, in.out.data(), kOutBytes, &length);
         return StreamAnswer(status, length);
       }},
      {"CompressWSQ_maxSize", Module::None,
       [] {
         int length = 0;
         const int status = api.compressWsqMaxSize(in.budgetCut.pixels.data(), kBudgetCutSide, kBudgetCutSide, "sweep",
                                                   in.out.data(), kBudget, &length);
         return StreamAnswer(status, length);
       }},
      {"CompressWSQ_bitPerPixel", Module::None,
       [] {
         int length = 0;
         const int status = api.compressWsqBitRate(in.cut.pixels.data(), kCutSide, kCutSide, "sweep", 0.75f,
                                                   in.out.data(), kOutBytes, &length);
         return StreamAnswer(status, length);
       }},
      // OpenJPEG's own failures are the export's 18.
      {"CompressJPEG2000",
       Module::None,
       CompressJp2,
       {QORVI_IT_FAILED, QORVI_IT_INVALID_PARAMETER, kNullInsideOpenJpeg},
       {},
       CatchOpenJpegsNull,
       ShareOpenJpegNullSites},
      {"EvaluateWarning", Module::None,
       [] {
         int warning = -1;
         const int status = api.evaluateWarning(-1, FreshWork(), W(), H(), 500, &warning);
         if (ChangedOnFailure(status)) return ImageAnswer(status);
         return Answer(status, "warning %d, image #%s", warning, WorkDigest().c_str());
       }},
      {"Segmentation", Module::None,
       [] {
         int width = 0, height = 0;
         const int status = api.segmentation(FreshWork(), W(), H(), &width, &height);
         if (ChangedOnFailure(status)) return ImageAnswer(status);
         return Answer(status, "%dx%d, image #%s", width, height, WorkDigest().c_str());
       }},
      {"Clean", Module::None, [] { return ImageAnswer(api.clean(FreshWork(), W(), H())); }},
      {"EnhanceContrast", Module::None, [] { return ImageAnswer(api.enhanceContrast(FreshWork(), W(), H())); }},
      // NFIQ 1's engine is made and grown cold.
      {"EvaluateNISTQuality",
       Module::None,
       [] {
         int nfiqClass = -1;
         const int status = api.nistQuality(in.print.pixels.data(), W(), H(), 500, &nfiqClass);
         return Answer(status, "class %d", nfiqClass);
       },
       {QORVI_IT_FAILED},
       {},
       {},
       WarmFingerTools},
      // The rating of a print with the engine made: what NFIQ 1 allocates for
      // each print.
      {"NFIQ_Evaluate_Nfiq1", Module::None, NfiqEvaluate, {QORVI_IT_FAILED}, {}, {}, [] { NfiqEvaluate(); }},
      {"NFIQ_Evaluate_Module", Module::StandIn, NfiqEvaluate},
      {"NFIQ_GetVersion_NoModule", Module::None, NfiqGetVersion},
      {"NFIQ_GetVersion_Module", Module::StandIn, NfiqGetVersion},
      // The next call sets the folder again and asks which module it found.
      {"NFIQ_SetFolder",
       Module::None,
       [] { return Answer(api.nfiqSetFolder(in.moduleFolder.c_str()), "set"); },
       {QORVI_IT_FAILED},
       [] {
         const int status = api.nfiqSetFolder(in.moduleFolder.c_str());
         const SweepOutcome version = NfiqGetVersion();
         return SweepOutcome{status, version.result};
       }},
      {"EvaluatePAD_NoModule", Module::None, EvaluatePad},
      {"EvaluatePAD_Module", Module::StandIn, EvaluatePad},
      // The next call starts the record again and exports it.
      {"ANSIRecord1_Reset",
       Module::None,
       [] {
         return Answer(api.record1Reset("DAI000000", "ORI000000", "TCN-20240517-01", "CAR", 2024, 5, 17), "reset");
       },
       {QORVI_IT_FAILED},
       [] {
         StartRecord1();
         return Record1Answer();
       }},
      // A record that was not added leaves the content list as it was.
      {"ANSIRecord1_AddRecord",
       Module::None,
       [] {
         const int status = api.record1Add(4, 2);
         if (status == QORVI_IT_FAILED && Record1Digest() != in.record1)
           return Answer(kChangedOnFailure, "answered 1 with the record changed");
         return Answer(status, "added");
       },
       {QORVI_IT_FAILED},
       {},
       StartRecord1},
      {"ANSIRecord1_Export2011", Module::None, Record1Answer, {QORVI_IT_FAILED}, {}, StartRecord1},
      {"ANSIRecord14_Export2011", Module::None,
       [] {
         int length = 0;
         const int status =
             api.record14Export(reinterpret_cast<char*>(in.out.data()), int(in.out.size()), &length, 3, 1, 2, 0,
                                "SRC000000", "", "sweep", 2024, 5, 17, 0, 0, 1, in.wsq.data(), int(in.wsq.size()));
         return StreamAnswer(status, length);
       }},
  };
}

class ExportSweep : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    const std::string data = TG_TESTDATA_DIR;
    in.ok = ReadPrint(data + "/fvc-nfiq1/fvc2002-DB1_B/101_1.png", in.print) &&
            ReadFile(data + "/wsq-reference/wsq75/cmp00009.wsq", in.wsq);
    if (!in.ok) return;
    in.cut = MiddleOf(in.print, kCutSide);
    in.budgetCut = MiddleOf(in.print, kBudgetCutSide);
    in.work.assign(in.print.pixels.size(), 0);
    in.out.assign(kOutBytes, 0);
  }

  sim::NfiqTempFolder temp;
};

TEST_P(ExportSweep, EachAllocationFailingInTurn) {
  if (!in.ok) GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
  const Case& c = GetParam();
  ASSERT_FALSE(temp.Path().empty());
  // The library's own folder is where the module is looked for at first.
  const std::string lib = temp.Sub("lib");
  ASSERT_TRUE(sim::NfiqCopyFile(TG_IMAGETOOLS_LIBRARY, lib + "libQorviImageTools.so"));
  if (c.module == Module::StandIn) {
    ASSERT_TRUE(sim::NfiqPlaceModule(lib, TG_NFIQ_MODULE, TG_NFIQ_COMPANION));
  }
  in.moduleFolder = temp.Sub("module");
  ASSERT_TRUE(sim::NfiqPlaceModule(in.moduleFolder, TG_NFIQ_MODULE, TG_NFIQ_COMPANION));
  ASSERT_TRUE(LoadExports(lib + "libQorviImageTools.so")) << dlerror();
  tg::testing::Sweep({.name = c.name,
                      .prepare = c.prepare,
                      .setup =
                          [&] {
                            if (c.setup) c.setup();
                            answerText.reserve(256);
                          },
                      .call = c.call,
                      .next = c.next,
                      .failures = c.failures});
}

INSTANTIATE_TEST_SUITE_P(ImageTools, ExportSweep, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::imagetools::test
