// The NFIQ exports: NFIQ 2 and the presentation-attack score from the
// outside module, loaded once from the NFIQ folder, with the NFIQ 1 class
// mapped onto 0-100 in its place when the module cannot be loaded. When
// memory runs out they answer QORVI_IT_FAILED; a load cut short by it counts
// as not tried, so the next call loads again.
#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "QorviImageTools.h"
#include "tg/common/export_boundary.hpp"
#include "tg/imagetools/nfiq_module.hpp"
#include "tg/platform/module_loader.hpp"

namespace {

using namespace tg::imagetools;
using tg::platform::Module;

using InitEntry = int (*)(const char* folder, int* version, int* secondVersion);
using NfiqEntry = int (*)(const unsigned char* image, unsigned width, unsigned height, int* score);
using PadEntry = int (*)(const unsigned char* image, unsigned width, unsigned height, unsigned resolution, int* score);

// The loader's state. version: 0 not tried, 1 tried and unavailable, above 1
// the version the module reported (its entries are then resolved).
struct NfiqState {
  std::mutex lock;
  int version = 0;
  int secondVersion = 0;
  std::string folder;  // the text the caller set, empty until then
  NfiqEntry nfiq = nullptr;
  PadEntry pad = nullptr;
};

NfiqState& State() {
  static NfiqState state;
  return state;
}

constexpr int kUnavailable = 1;

// Opens a file that passed Nfiq_SafeFile. A file that is there but does not
// load for want of memory is no missing module: the dynamic loader then
// leaves ENOMEM in errno (or says it ran out of memory), and this throws
// std::bad_alloc.
Module OpenChecked(const std::string& path) {
  errno = 0;
  Module m = Module::Open(path, nullptr);
  const int error = errno;
  if (m.Loaded()) return m;
  const char* message = dlerror();
  if (error == ENOMEM || (message && std::strstr(message, "out of memory"))) throw std::bad_alloc();
  return m;
}

// Opens path for good (libraries loaded here are never unloaded); null when
// the file may not be trusted or does not load.
Module OpenTrusted(const std::string& path) {
  if (!Nfiq_SafeFile(path)) return Module();
  return OpenChecked(path);
}

// The OpenCV libraries the module needs, in name order. One that may not be
// trusted stops the loading; one that fails to load is passed over.
bool LoadOpenCv(const std::string& folder) {
  for (const std::string& path : Nfiq_MatchingFiles(folder + kNfiqOpenCvPrefix, kNfiqOpenCvSuffix)) {
    if (!Nfiq_SafeFile(path)) return false;
    OpenChecked(path).Release();
  }
  return true;
}

int LoadOnce(NfiqState& s);

// One load attempt per state; 0 when the module is available, else 21.
// Throws std::bad_alloc when memory ran out on the way, the state then not
// tried (the libraries loaded so far stay loaded).
int Load(NfiqState& s) {
  if (s.version > 0) return s.version > kUnavailable ? QORVI_IT_OK : QORVI_IT_UNAVAILABLE;
  try {
    return LoadOnce(s);
  } catch (...) {
    s.version = 0;
    s.secondVersion = 0;
    s.nfiq = nullptr;
    s.pad = nullptr;
    throw;
  }
}

int LoadOnce(NfiqState& s) {
  s.version = kUnavailable;
  s.secondVersion = 0;
  s.nfiq = nullptr;
  s.pad = nullptr;
  if (s.folder.empty()) s.folder = kNfiqCurrentFolder;
  const std::string folder = Nfiq_ResolveFolder(s.folder, Nfiq_LibraryFolder());
  if (folder.empty() || !LoadOpenCv(folder)) return QORVI_IT_UNAVAILABLE;
  Module api = OpenTrusted(folder + kNfiqApiFile);
  if (!api.Loaded()) return QORVI_IT_UNAVAILABLE;
  api.Release();
  Module module = OpenTrusted(folder + kNfiqModuleFile);
  if (!module.Loaded()) return QORVI_IT_UNAVAILABLE;
  const auto init = reinterpret_cast<InitEntry>(module.Symbol("ZELK_NFIQ2_Init"));
  const auto nfiq = reinterpret_cast<NfiqEntry>(module.Symbol("ZELK_NFIQ2_ComputeOnImage"));
  const auto pad = reinterpret_cast<PadEntry>(module.Symbol("ZELK_PAD_ComputeOnImage"));
  module.Release();
  if (!init || !nfiq || !pad) return QORVI_IT_UNAVAILABLE;
  // The module writes its versions into our variables only on success: a
  // failed initialisation leaves the state unavailable whatever it wrote.
  int version = kUnavailable, second = 0;
  if (init(folder.c_str(), &version, &second) != 0 || version <= kUnavailable) return QORVI_IT_UNAVAILABLE;
  s.version = version;
  s.secondVersion = second;
  s.nfiq = nfiq;
  s.pad = pad;
  return QORVI_IT_OK;
}

bool ImageOk(const unsigned char* image, unsigned width, unsigned height) {
  return image && width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX;
}

template <typename Body>
int Guarded(Body body) {
  return tg::Boundary_Status(QORVI_IT_FAILED, QORVI_IT_FAILED, body);
}

}  // namespace

QORVI_IT_API int Qorvi_ImageTool_NFIQ_Evaluate(unsigned char* image, unsigned width, unsigned height, int* score) {
  if (!ImageOk(image, width, height) || !score) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    NfiqState& s = State();
    std::unique_lock<std::mutex> hold(s.lock);
    if (Load(s) == QORVI_IT_OK) return s.nfiq(image, width, height, score) == 0 ? QORVI_IT_OK : QORVI_IT_MODULE_FAILED;
    hold.unlock();
    int nfiqClass = 0;
    const int status = Qorvi_ImageTool_EvaluateNISTQuality(image, int(width), int(height), 500, &nfiqClass);
    // No single finger scores 0; an image NFIQ 1 refuses, or a rating cut
    // short, is no score at all.
    if (status != QORVI_IT_OK && status != QORVI_IT_NO_FINGER && status != QORVI_IT_TOO_MANY_FINGERS) return status;
    *score = Nfiq_ScoreOfClass(nfiqClass);
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ImageTool_NFIQ_SetFolder(const char* folder) {
  if (!Nfiq_FolderTextOk(folder)) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    NfiqState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.folder = folder;
    s.version = 0;
    s.secondVersion = 0;
    return Load(s);
  });
}

QORVI_IT_API int Qorvi_ImageTool_NFIQ_GetFolder(char* buffer, int size) {
  if (!buffer || size < 3) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    NfiqState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    const char* text = s.folder.empty() ? kNfiqCurrentFolder : s.folder.c_str();
    const size_t length = std::strlen(text);
    if (length + 1 > size_t(size)) return QORVI_IT_INVALID_PARAMETER;
    std::memcpy(buffer, text, length + 1);
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ImageTool_NFIQ_GetVersion(int* version, int* secondVersion) {
  if (!version) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    NfiqState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    Load(s);
    *version = s.version;
    if (secondVersion) *secondVersion = s.secondVersion;
    return QORVI_IT_OK;
  });
}

QORVI_IT_API int Qorvi_ImageTool_EvaluatePAD(const unsigned char* image, unsigned width, unsigned height,
                                             unsigned resolution, int* score) {
  if (!ImageOk(image, width, height) || !score) return QORVI_IT_INVALID_PARAMETER;
  return Guarded([&]() -> int {
    NfiqState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (Load(s) != QORVI_IT_OK) return QORVI_IT_UNAVAILABLE;
    return s.pad(image, width, height, resolution, score) == 0 ? QORVI_IT_OK : QORVI_IT_MODULE_FAILED;
  });
}
