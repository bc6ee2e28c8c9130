// The dialog without a window: support scripts run the report with it, and
// tests drive the controller through it. It keeps what the controller showed
// and asked, answers questions and save dialogs from queues (then from its
// fallback), and holds the status timer for its owner to run.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tg/diagnostic/diag_view.hpp"
#include "tg/platform/clock.hpp"

namespace tg::diagnostic {

class DiagnosticTool;

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
  MessageButtons buttons;
};

class HeadlessView final : public DiagView {
 public:
  void Show(const DiagDialogState& state) override;
  MessageAnswer Message(const std::string& text, const std::string& caption, MessageIcon icon,
                        MessageButtons buttons) override;
  SaveChoice Save(const SaveRequest& request) override;
  void StartTimer(uint32_t ms) override;
  void StopTimer() override { timer.reset(); }
  void Close() override { closed = true; }

  // Waits out the running timer on clock and fires it; false when none runs.
  bool RunTimer(DiagnosticTool& tool, platform::Clock& clock);

  // Answers, used in order; when a queue is empty the fallbacks decide
  // (OK, or Cancel for a save dialog).
  std::deque<MessageAnswer> answers;
  std::deque<SaveChoice> saves;
  std::function<MessageAnswer(const ShownMessage&)> fallbackAnswer;

  // What happened.
  DiagDialogState last;
  int shows = 0;
  std::vector<ShownMessage> messages;
  std::vector<SaveRequest> saveRequests;
  std::vector<uint32_t> timerStarts;  // every interval the timer was started with
  std::optional<uint32_t> timer;      // the running timer's interval
  bool closed = false;
  // Status texts and messages are also printed here when set.
  FILE* echo = nullptr;
};

}  // namespace tg::diagnostic
