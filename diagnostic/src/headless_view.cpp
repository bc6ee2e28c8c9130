/*
 * Stands in for the dialog when there is no window. Show echoes status texts that changed, Message
 * and Save record each request and reply from queued answers, and StartTimer only stores the
 * interval. RunTimer later sleeps for that interval and calls the tool's OnTimer.
 */
#include "tg/diagnostic/headless_view.hpp"

#include "tg/diagnostic/diagnostic_tool.hpp"

namespace tg::diagnostic {

void HeadlessView::Show(const DiagDialogState& state) {
  // The first Show only sets the baseline and prints nothing. After that, each non-empty model,
  // status or step text that changed is printed once.
  if (echo && shows > 0) {
    for (int id : {kIdModelValue, kIdStatusText, kIdStepText}) {
      const std::string& now = state[id].text;
      if (now != last[id].text && !now.empty()) std::fprintf(echo, "%s\n", now.c_str());
    }
  }
  last = state;
  ++shows;
}

MessageAnswer HeadlessView::Message(const std::string& text, const std::string& caption, MessageIcon icon,
                                    MessageButtons buttons) {
  const ShownMessage shown{text, caption, icon, buttons};
  messages.push_back(shown);
  if (echo) std::fprintf(echo, "[%s]\n%s\n", caption.c_str(), text.c_str());
  if (!answers.empty()) {
    const MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // When the queued answers run out, fallbackAnswer decides; without one, every message is
  // answered Ok.
  return fallbackAnswer ? fallbackAnswer(shown) : MessageAnswer::Ok;
}

SaveChoice HeadlessView::Save(const SaveRequest& request) {
  saveRequests.push_back(request);
  // With no queued choice, the request still gets recorded and the answer is a value-initialized
  // SaveChoice.
  if (saves.empty()) return {};
  const SaveChoice choice = saves.front();
  saves.pop_front();
  return choice;
}

void HeadlessView::StartTimer(uint32_t ms) {
  timer = ms;
  timerStarts.push_back(ms);
}

bool HeadlessView::RunTimer(DiagnosticTool& tool, platform::Clock& clock) {
  // Without a StartTimer call this returns false at once. Each call fires the tool's timer exactly
  // once.
  if (!timer) return false;
  clock.SleepMs(*timer);
  tool.OnTimer();
  return true;
}

}  // namespace tg::diagnostic
