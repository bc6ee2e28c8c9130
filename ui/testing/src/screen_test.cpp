#include "tg/ui/testing/screen_test.hpp"

#include <X11/Xlib.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tg::ui::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Near enough the moment the test's process started: the libraries' static
// objects are made before main.
const Clock::time_point gProcessStarted = Clock::now();

// What is kept of the test's time limit for what comes before the process
// (its X server starting) and after a step's failure is reported.
constexpr seconds kMargin{15};
// A step's bound when the test has no time limit (run by hand).
constexpr seconds kStepByHand{300};

std::optional<Clock::duration> TimeLimit() {
  const char* value = std::getenv(kTimeLimitVariable);
  if (!value || !*value) return std::nullopt;
  char* end = nullptr;
  const long limit = std::strtol(value, &end, 10);
  if (*end || limit <= 0) return std::nullopt;
  return seconds(limit);
}

long WholeSeconds(Clock::duration d) { return long(std::chrono::duration_cast<seconds>(d).count()); }

}  // namespace

std::string NoDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return std::getenv("TG_NO_XVFB") ? "$DISPLAY is not set, and Xvfb is not installed"
                                     : "$DISPLAY is not set (run under scripts/on-xvfb)";
  }
  // The connection stays open: a server whose last client goes may reset,
  // and refuse the toolkit's connection made a moment later while it does.
  static std::string answered;
  static Display* connection = nullptr;
  if (connection && answered == name) return "";
  Display* display = XOpenDisplay(name);
  if (!display) return std::string("the display \"") + name + "\" does not answer";
  if (connection) XCloseDisplay(connection);
  connection = display;
  answered = name;
  return "";
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "0" && strcasecmp(ci, "false") != 0;
}

StepBound::StepBound(std::string awaited) : awaited_(std::move(awaited)), start_(Clock::now()) {
  const std::optional<Clock::duration> limit = TimeLimit();
  limited_ = limit.has_value();
  end_ = limited_ ? gProcessStarted + *limit - kMargin : start_ + kStepByHand;
}

bool StepBound::Passed() const { return Clock::now() >= end_; }

Clock::duration StepBound::Left() const {
  const Clock::time_point now = Clock::now();
  return now < end_ ? end_ - now : Clock::duration::zero();
}

std::string StepBound::NeverCame() const {
  if (start_ >= end_) return awaited_ + " never came: the test's time was up before it was waited for";
  std::string text = awaited_ + " never came: waited " + std::to_string(WholeSeconds(Clock::now() - start_)) + " s";
  if (limited_) {
    text += ", until the test had " + std::to_string(kMargin.count()) + " s left of its " +
            std::to_string(WholeSeconds(*TimeLimit())) + " s";
  }
  return text;
}

std::string ChildTimeLimit() {
  const std::optional<Clock::duration> limit = TimeLimit();
  if (!limit) return "";
  const Clock::duration left = gProcessStarted + *limit - kMargin - Clock::now();
  return std::string(kTimeLimitVariable) + "=" + std::to_string(std::max(WholeSeconds(left), 1L));
}

}  // namespace tg::ui::testing
