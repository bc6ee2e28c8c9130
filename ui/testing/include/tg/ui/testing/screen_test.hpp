// What every test on screen keeps to, whichever dialog it shows: it needs a
// display, and it waits for each step of its script within a bound.
//
// Without a display a screen test is skipped on a machine that has none;
// under CI it fails instead, so that a CI run that lost its display
// (Xvfb not installed, a server that does not answer) cannot pass with
// its screen tests unrun.
//
// A step (a control offered again, a dialog drawn, a process ended) is
// waited for until the test's time is nearly up: the limit ctest ends the
// test at, which CMake hands the test in TG_SCREEN_TEST_SECONDS, less a
// margin. A step that never comes then fails naming what it waited for,
// where ctest would have killed the test without a word. The bound only
// ends a hang: a step reaches it only once the test has used all but the
// margin of its whole time, where a machine that slow is at the limit at
// which ctest fails the test anyway. Run by hand, without the limit, each
// step has five minutes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tg::ui::testing {

// The variable that holds the test's time limit in seconds.
inline constexpr const char* kTimeLimitVariable = "TG_SCREEN_TEST_SECONDS";

// Why no screen test can run here: $DISPLAY unset, or naming a display that
// does not answer (asked on a connection of its own, kept open; the
// toolkit's connection is neither opened nor touched). Empty when one can.
std::string NoDisplay();

// Whether the tests run under CI: $CI set to anything but "", "0" or
// "false", as CI services set it (and .ci/run does).
bool UnderCi();

// One step a screen test waits for, from the moment it is made: what is
// awaited, and whether its bound (see above) has passed.
class StepBound {
 public:
  explicit StepBound(std::string awaited);

  bool Passed() const;
  // The time until the bound passes; zero once it has.
  std::chrono::steady_clock::duration Left() const;
  // The failure to report once it has passed: what never came, and how
  // long it was waited for.
  std::string NeverCame() const;

 private:
  std::string awaited_;
  std::chrono::steady_clock::time_point start_, end_;
  bool limited_ = false;  // the bound is the test's time limit
};

// The environment entry that gives a child process, which runs screen
// steps of its own, what is left of this test's time, so that the child's
// bounds pass before this test's own: "TG_SCREEN_TEST_SECONDS=<s>". Empty
// when the test has no limit.
std::string ChildTimeLimit();

}  // namespace tg::ui::testing

// In a screen test's SetUp or body: goes on when a display answers; else
// fails the test under CI and skips it elsewhere, saying why. CMake's
// screen tests take only a skip of this kind for a skipped test.
#define TG_SKIP_WITHOUT_DISPLAY()                                                         \
  do {                                                                                    \
    const std::string tg_no_display = ::tg::ui::testing::NoDisplay();                     \
    if (tg_no_display.empty()) break;                                                     \
    if (::tg::ui::testing::UnderCi()) FAIL() << "no display under CI: " << tg_no_display; \
    GTEST_SKIP() << "screen test skipped: " << tg_no_display;                             \
  } while (false)
