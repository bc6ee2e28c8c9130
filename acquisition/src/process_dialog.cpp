// The grab dialog of the library built with FLTK: the FLTK view over the
// engine.
#include "tg/acquisition/dialog/fltk/grab_dialog_window.hpp"
#include "tg/acquisition/grab_dialog.hpp"
#include "tg/ui/fltk/display.hpp"

namespace tg::acquisition {

GrabDialog* Process_GrabDialog(LibraryState& lib) {
  static dialog::fltk::FltkGrabDialogRunner runner;
  static EngineGrabDialog dialog(lib, runner);
  return &dialog;
}

namespace {

// The toolkit this library links stays when the library is unloaded: its
// process-wide objects are made when it loads and must not be torn away.
// This runs at load, not from Library_Process: a library loaded and unloaded
// with no export called (the SDK's, when an application uses none of its
// capture calls) would unload the toolkit, and its objects with it.
__attribute__((constructor)) void KeepToolkit() { ui::fltk::KeepToolkitLoaded(); }

}  // namespace

}  // namespace tg::acquisition
