// The NFIQ 1 result of an image, on one engine that lives as long as the
// library, made on the first call.
#include "tg/imagetools/nfiq1.hpp"

#include <mutex>

namespace tg::imagetools {

int Nfiq1_Compute(const uint8_t* image, int width, int height, int depth, int ppi, nfiq1::Result& result) {
  static std::mutex lock;
  static nfiq1::EnginePtr engine;
  std::lock_guard<std::mutex> hold(lock);
  result = nfiq1::Result{};
  if (!engine) engine = nfiq1::Nfiq1_NewEngine();
  if (!engine) return nfiq1::kNfiq1OutOfMemory;
  return nfiq1::Nfiq1_Compute(*engine, image, width, height, depth, ppi, result);
}

}  // namespace tg::imagetools
