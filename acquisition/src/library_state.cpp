#include "tg/acquisition/library_state.hpp"

#include <new>

#include "tg/acquisition/driver_module.hpp"
#include "tg/acquisition/slap_device.hpp"

namespace tg::acquisition {

void Leds_ForgetCaches(LedState& leds) { leds.ledLeftKnown = leds.ledRightKnown = leds.switchKnown = false; }

bool GrabBuffers::Ensure() {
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

namespace {

// The process's state over its driver, with the grab dialog and the slap
// scanner wired in; made once.
LibraryState& Assemble(DriverLibrary& driver, SlapScanner& slap) {
  static LibraryState lib(driver, platform::SystemClock::Instance());
  lib.dialog = Process_GrabDialog(lib);
  lib.slap = &slap;
  return lib;
}

}  // namespace

LibraryState& Library_Process() {
  // They go with this library (when the process ends or an application
  // unloads it); the driver it loaded stays for the life of the process,
  // the slap scanner's libraries go with them.
  static ModuleDriverLibrary driver(kDriverFileName, reinterpret_cast<const void*>(&Library_Process));
  // The slap scanner's libraries are looked for beside this library only.
  static LiveScanSlap slap(platform::Module_FolderOf(reinterpret_cast<const void*>(&Library_Process)));
  static LibraryState& lib = Assemble(driver, slap);
  return lib;
}

}  // namespace tg::acquisition
