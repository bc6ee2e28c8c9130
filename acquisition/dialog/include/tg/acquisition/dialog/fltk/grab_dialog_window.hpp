// The grab dialog on screen: an FLTK window that shows a GrabDialogModel,
// delivers its timer ticks, posted commands and button presses on the
// calling thread, and runs the modal loop until the model ends.
#pragma once

#include <cstdint>
#include <functional>

#include "tg/acquisition/dialog/grab_dialog_model.hpp"
#include "tg/ui/canvas.hpp"

namespace tg::acquisition::dialog::fltk {

class GrabDialogWindow;

// Sees the dialog after each event it handled and showed (tests: press a
// button, take a screenshot).
using DialogObserver = std::function<void(GrabDialogWindow&)>;

class FltkGrabDialogRunner final : public GrabDialogRunner {
 public:
  int Run(GrabDialogModel& model, const DialogPlacement& placement) override;
  void SetObserver(DialogObserver observer) { observer_ = std::move(observer); }
  // Sees the dialog once more when it has ended, as it is on the screen just
  // before its window closes (tests: the captured image, the status).
  void SetClosingObserver(DialogObserver observer) { closingObserver_ = std::move(observer); }

 private:
  DialogObserver observer_, closingObserver_;
};

// Closes the grab dialog that runs now as cancelled; from any thread.
// Nothing happens when no dialog runs when the request arrives.
void RequestGrabDialogCancel();

// What an observer may do with the dialog (on the dialog's thread).
class GrabDialogWindow {
 public:
  virtual ~GrabDialogWindow() = default;
  virtual const GrabDialogModel& Model() const = 0;
  virtual int Ticks() const = 0;
  // Presses a button as a click would; ignored for hidden or disabled ones.
  virtual void Press(int controlId) = 0;
  // Sends a key press to the window, as if typed with control focus.
  virtual void TypeKey(int keysym) = 0;
  // The window as drawn now.
  virtual ui::Canvas Screenshot() = 0;
};

}  // namespace tg::acquisition::dialog::fltk
