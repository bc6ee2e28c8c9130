// The objects the enrolment library keeps for the process: the image store,
// the contrast and segmentation tools that the exports and the live-frame
// router share one caller at a time, the camera, and the scanner object
// kept for the next dialog.
//
// They have one owner, which makes each as it is first needed and tears them
// down together when the process ends (or the library is unloaded), always
// in this order: the thread of a dialog that still runs is held away from
// them, the scanner object is closed (its capture and preview threads end)
// while the camera and the store it uses still stand, then the camera, the
// tools and the store go. Nothing a library thread uses is torn down while
// that thread runs.
#pragma once

#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/module_tools.hpp"

namespace tg::enrollment {

AfisImageStore& Afis_Store();

// The scanner object of a dialog, from the process's factory
// (ScannerFactory::SelectScannerObject). An object it opens stays open for
// the next dialogs and is closed and destroyed when the process ends (or the
// library is unloaded), before the libraries it drives are torn down:
// whatever they made for it, and its Close needs, was made while it opened,
// so an exit handler registered once it is open runs before their own
// teardown.
CAFISDevice* Afis_SelectScannerObject(int deviceType, int flags, AfisImageStore* store, DeviceButtonSink buttons,
                                      int* rollFlag);

// What the teardown calls first, from the thread that ends the process: the
// dialog's, which returns once the thread of a dialog that still runs (the
// process ended from another thread) can no longer reach the module's
// objects. Set by the dialog; none until then.
using ExitHold = void (*)();
void Afis_SetExitHold(ExitHold hold);

}  // namespace tg::enrollment
