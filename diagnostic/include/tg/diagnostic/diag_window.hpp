// The diagnostic dialog on screen: an FLTK window of the ui/ layer that
// shows the controller's state, brings back button presses, questions, save
// dialogs and the status timer, and runs until the dialog is closed.
#pragma once

#include <functional>
#include <memory>

#include "tg/diagnostic/diag_texts.hpp"
#include "tg/diagnostic/diag_view.hpp"

namespace tg::diagnostic {

class DiagnosticTool;

class DiagWindow final : public DiagView {
 public:
  DiagWindow();
  ~DiagWindow() override;

  // Starts the tool and runs the window until the dialog closes.
  void Run(DiagnosticTool& tool);

  void Show(const DiagDialogState& state) override;
  MessageAnswer Message(const std::string& text, const std::string& caption, MessageIcon icon,
                        MessageButtons buttons) override;
  SaveChoice Save(const SaveRequest& request) override;
  void StartTimer(uint32_t ms) override;
  void StopTimer() override;
  void Close() override;

  // Sees the window after every change it showed (tests: look, press, take
  // a screenshot).
  std::function<void(DiagWindow&)> observer;
  // The language of its message boxes' and save dialog's own words: the
  // tool's.
  DiagLanguage Language() const;
  // Presses a button as a click would; ignored for disabled ones.
  void Press(int id);

 private:
  struct Widgets;
  std::unique_ptr<Widgets> w_;
};

// The program's dialog on the display of $DISPLAY, over the driver, SDK and
// image tools the program links. 1 when there is no display.
int RunDiagnosticWindow();

}  // namespace tg::diagnostic
