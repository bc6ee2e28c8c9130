// The objects the enrolment library keeps for the process: the image store,
// the contrast and segmentation tools that the exports and the live-frame
// router share one caller at a time, the camera, and the scanner object
// kept for the next dialog.
//
// They have one owner, which makes each as it is first needed and tears them
// down together when the process ends (or the library is unloaded), always
// in this order: the scanner object first, closed while the camera and the
// store it uses still stand, then the camera, the tools and the store.
#pragma once

#include <mutex>

#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

AfisImageStore& Afis_Store();

// The module's tools, made on first use (MakeSlapTools), with lock held
// on them for as long as the caller keeps it.
SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock);

// Runs fn(SlapTools&) with the module's tools, one caller at a time.
template <typename Fn>
auto Afis_WithTools(Fn&& fn) {
  std::unique_lock<std::mutex> lock;
  return fn(Afis_ModuleTools(lock));
}

// Drops the module's tools; the next use makes them anew.
void Afis_ResetModuleTools();

// Sets the slap tools of the program (SetSlapToolsMaker), called once when
// the module's objects are first made. Each program chooses its definition in
// CMake: libQORVI_AFIS.so, and the road tests that stand in for it, link
// enrollment_module_tools (the library's own tools, with the NFIQ score of
// the image tools); the other programs link enrollment_program_tools, which
// sets none and leaves the tools to the program.
void Afis_InstallSlapTools();

// The scanner object of a dialog, from the process's factory
// (ScannerFactory::SelectScannerObject). An object it opens stays open for
// the next dialogs and is closed and destroyed when the process ends (or the
// library is unloaded), before the libraries it drives are torn down:
// whatever they made for it, and its Close needs, was made while it opened,
// so an exit handler registered once it is open runs before their own
// teardown.
CAFISDevice* Afis_SelectScannerObject(int deviceType, int flags, AfisImageStore* store, DeviceButtonSink buttons,
                                      int* rollFlag);

}  // namespace tg::enrollment
