// The enrolment dialog on screen: an FLTK window that shows a DlgARQ,
// delivers its button presses, timer ticks and mouse events on the calling
// thread, and runs the modal loop until the dialog ends. Each button's
// user_data is its control id.
#pragma once

#include "tg/enrollment/dialog/enrollment_dialog.hpp"

namespace tg::enrollment::dialog {

// The dialog's result, or -1 when no display can be opened (nothing of the
// dialog has run then).
int RunDialogWindow(DlgARQ& dialog, const HandMapPictures& pictures);

// Whether a thread is marked as running a dialog's modal loop (the thread
// that the end of the process holds while the dialog runs).
bool DialogLoopMarked();

}  // namespace tg::enrollment::dialog
