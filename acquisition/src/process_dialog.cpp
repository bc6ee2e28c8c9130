// The grab dialog of the deliverable: the FLTK view over the engine.
#include "tg/acquisition/grab_dialog.hpp"
#include "tg/ui/fltk/grab_dialog_window.hpp"

namespace tg::acquisition {

GrabDialog* Process_GrabDialog(LibraryState& lib) {
  static ui::fltk::FltkGrabDialogRunner runner;
  static EngineGrabDialog dialog(lib, runner);
  return &dialog;
}

}  // namespace tg::acquisition
