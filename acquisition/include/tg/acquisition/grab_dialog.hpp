// The modal grab dialog over the grab engine: the dialog's model steps the
// same grab stages as the callback and silent loops, one preview frame per
// timer tick, and a runner (the toolkit) shows it on the caller's thread.
#pragma once

#include "tg/acquisition/dialog/grab_dialog_model.hpp"
#include "tg/acquisition/library_state.hpp"

namespace tg::acquisition {

class EngineGrabDialog final : public GrabDialog {
 public:
  EngineGrabDialog(LibraryState& lib, dialog::GrabDialogRunner& runner) : lib_(lib), runner_(runner) {}
  // Runs the prepared grab in the dialog; the dialog's end code (13 when no
  // dialog can be shown).
  int Run(const GrabDialogPlacement& placement) override;

 private:
  LibraryState& lib_;
  dialog::GrabDialogRunner& runner_;
};

// What the dialog of the prepared grab shows: mode, language, threshold,
// the scanner's frame size for its layout, the latent measure, the Clean
// button and the application's name.
dialog::GrabDialogConfig GrabDialog_Config(LibraryState& lib, const GrabDialogPlacement& placement);

}  // namespace tg::acquisition
