// A screen test's script on the toolkit's event loop: steps taken one after
// the other, each waited for within a bound of its own (StepBound). A step
// looks whether its moment has come and then acts (clicks through the X
// server, looks at the screen). The script looks when the test asks it to,
// from the dialog's observer, and, when started with an interval, on its
// own every so often. At a step's bound the loop is woken even when nothing
// else would wake it: the step fails the test, naming what never came, and
// the script's giveUp ends what the test shows, so that the test ends with
// that message rather than hang until ctest kills it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tg/ui/testing/screen_test.hpp"

namespace tg::ui::testing {

class ScreenScript {
 public:
  explicit ScreenScript(std::function<void()> giveUp);
  ~ScreenScript();
  ScreenScript(const ScreenScript&) = delete;
  ScreenScript& operator=(const ScreenScript&) = delete;

  // The next step: awaited names what it waits for, take looks whether it
  // has come and acts on it, true once it has. A step without take is
  // waited for until the script ends: the last step of a script whose
  // dialog closes (End is called once the dialog's run has returned).
  void Then(std::string awaited, std::function<bool()> take = {});
  // Starts waiting for the first step; with every > 0 the script also looks
  // every that many seconds.
  void Start(double every = 0);
  // Takes each step whose moment has come, from the first waited for.
  void Look();
  // Stops waiting: the dialog has ended.
  void End();

  // What is waited for now, or was when the script ended or gave up; empty
  // once every step is taken.
  std::string Awaited() const;
  bool GaveUp() const { return gaveUp_; }

 private:
  struct Step {
    std::string awaited;
    std::function<bool()> take;
  };
  static void OnLook(void* self);
  static void OnBound(void* self);
  void Wait();  // for steps_[next_], within a bound of its own
  void Unschedule();

  std::function<void()> giveUp_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  std::optional<StepBound> bound_;
  double every_ = 0;
  bool running_ = false, looking_ = false, gaveUp_ = false;
};

}  // namespace tg::ui::testing
