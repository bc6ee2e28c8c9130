// The X display the FLTK dialogs use, and the one way other threads reach
// the thread that runs a dialog.
#pragma once

#include <functional>

namespace tg::ui::fltk {

// Opens the display named by $DISPLAY for FLTK; once open it stays open for
// the process. False when there is none or the server refuses it, and the
// next call tries again; the process goes on either way (FLTK itself would
// exit when it cannot open a display).
bool OpenDisplay();

// Keeps the toolkit's library loaded for the rest of the process. It sets up
// process-wide objects when it is loaded (its drivers, the display state),
// which must outlive a library of ours that linked it and is unloaded.
void KeepToolkitLoaded();

// Runs task on the thread that runs the dialogs, at its next event; callable
// from any thread once OpenDisplay succeeded. Tasks run in the order posted.
void PostToUi(std::function<void()> task);

}  // namespace tg::ui::fltk
