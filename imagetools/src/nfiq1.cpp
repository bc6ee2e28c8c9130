// The NFIQ 1 class of a cut-out finger, on one engine that lives as long as
// the library, made on the first call.
#include "tg/imagetools/nfiq1.hpp"

#include <mutex>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::imagetools {

bool Nfiq1_Compute(const uint8_t* image, int width, int height, int depth, int ppi, int& nfiqClass) {
  static std::mutex lock;
  static nfiq1::EnginePtr engine;
  std::lock_guard<std::mutex> hold(lock);
  if (!engine) engine = nfiq1::Nfiq1_NewEngine();
  if (!engine) return false;
  nfiq1::Result result;
  if (nfiq1::Nfiq1_Compute(*engine, image, width, height, depth, ppi, result) != nfiq1::kNfiq1Ok) return false;
  nfiqClass = result.nfiqClass;
  return true;
}

}  // namespace tg::imagetools
