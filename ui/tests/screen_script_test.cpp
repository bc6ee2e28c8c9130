// The script a screen test takes on the toolkit's event loop: steps are taken
// in order once their moment comes, and a step that never comes fails the
// test by name and gives up, even while nothing else would wake the loop.
// On Xvfb; without a display the cases skip (fail under CI).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tg/ui/testing/screen_script.hpp"
#include "tg/ui/testing/screen_test.hpp"

namespace tg::ui::testing {
namespace {

struct Script : ::testing::Test {
  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    fl_open_display();
    if (const char* limit = std::getenv(kTimeLimitVariable)) ownLimit = limit;
  }
  void TearDown() override {
    ownLimit ? ::setenv(kTimeLimitVariable, ownLimit->c_str(), 1) : ::unsetenv(kTimeLimitVariable);
  }
  std::optional<std::string> ownLimit;  // the test's own time limit
};

TEST_F(Script, TakesEachStepOnceItsMomentHasComeInOrder) {
  std::vector<std::string> taken;
  bool first = false, second = false;
  ScreenScript script([] { ADD_FAILURE() << "gave up"; });
  script.Then("the first", [&] {
    if (!first) return false;
    taken.push_back("first");
    return true;
  });
  script.Then("the second", [&] {
    if (!second) return false;
    taken.push_back("second");
    return true;
  });
  script.Then("the end");
  script.Start();
  // The second's moment before the first's: nothing is taken out of turn.
  second = true;
  script.Look();
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(script.Awaited(), "the first");
  // Both are due: taken in one look.
  first = true;
  script.Look();
  EXPECT_EQ(taken, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(script.Awaited(), "the end");
  script.End();
  EXPECT_FALSE(script.GaveUp());
  EXPECT_EQ(script.Awaited(), "the end") << "what was waited for when it ended";
}

// The test's time is up (a limit shorter than the margin): the step that
// is waited for fails at once, and giving up closes the window. Nothing
// else is on the loop: without the step's bound waking it, the loop would
// sleep for good.
TEST_F(Script, AStepThatNeverComesFailsByNameAndGivesUpOnAnIdleLoop) {
  ASSERT_EQ(::setenv(kTimeLimitVariable, "1", 1), 0);
  Fl_Window window(100, 100);
  window.show();
  ScreenScript script([&] { window.hide(); });
  script.Then("Report offered again", [] { return false; });
  EXPECT_NONFATAL_FAILURE(
      {
        script.Start();
        // Only against a script that never wakes the loop: the test then
        // fails after these waits rather than hang.
        for (int i = 0; i < 3 && window.shown(); ++i) Fl::wait(30.0);
      },
      "Report offered again never came");
  EXPECT_FALSE(window.shown());
  EXPECT_TRUE(script.GaveUp());
  EXPECT_EQ(script.Awaited(), "Report offered again");
}

}  // namespace
}  // namespace tg::ui::testing
