#include "tg/acquisition/library_state.hpp"

#include <new>

#include "tg/acquisition/driver_module.hpp"

namespace tg::acquisition {

bool GrabBuffers::ensure() {
  if (half && halfImage && contrastMap && scratch) return true;
  // value-initialised: the context's pointers start null.
  half.reset(new (std::nothrow) analysis::FingerWorkContext());
  halfImage.reset(new (std::nothrow) uint8_t[kHalfImageCapacity]());
  contrastMap.reset(new (std::nothrow) uint8_t[kContrastMapCapacity]());
  scratch = analysis::AnalysisScratch_New();
  return half && halfImage && contrastMap && scratch;
}

LibraryState::LibraryState(DriverLibrary& driverLibraryIn, platform::Clock& clockIn)
    : driverLibrary(driverLibraryIn), clock(clockIn), heap(&analysis::Heap_Process()) {}

LibraryState& Library_Process() {
  // Both go with this library (when the process ends or an application
  // unloads it); the driver it loaded stays for the life of the process.
  static ModuleDriverLibrary driver(kDriverFileName, reinterpret_cast<const void*>(&Library_Process));
  static LibraryState lib(driver, platform::SystemClock::instance());
  return lib;
}

}  // namespace tg::acquisition
