// What every test on screen keeps to, whichever dialog it shows: it needs a
// display. Without one a screen test is skipped on a machine that has none;
// under CI it fails instead, so that a CI run that lost its display
// (xvfb-run not installed, a server that does not answer) cannot pass with
// its screen tests unrun.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tg::ui::testing {

// Why no screen test can run here: $DISPLAY unset, or naming a display that
// does not answer (asked on a connection of its own, kept open; the
// toolkit's connection is neither opened nor touched). Empty when one can.
std::string NoDisplay();

// Whether the tests run under CI: $CI set to anything but "", "0" or
// "false", as CI services set it (and .ci/run does).
bool UnderCi();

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
