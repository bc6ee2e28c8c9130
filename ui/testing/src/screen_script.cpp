#include "tg/ui/testing/screen_script.hpp"

#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>

#include <chrono>
#include <utility>

namespace tg::ui::testing {

ScreenScript::ScreenScript(std::function<void()> giveUp) : giveUp_(std::move(giveUp)) {}

ScreenScript::~ScreenScript() { End(); }

void ScreenScript::Then(std::string awaited, std::function<bool()> take) {
  steps_.push_back({std::move(awaited), std::move(take)});
}

void ScreenScript::Start(double every) {
  running_ = true;
  every_ = every;
  if (every_ > 0) Fl::add_timeout(every_, &ScreenScript::OnLook, this);
  Wait();
}

void ScreenScript::Look() {
  if (!running_ || looking_) return;
  looking_ = true;
  while (running_ && next_ < steps_.size() && steps_[next_].take && steps_[next_].take()) {
    ++next_;
    Wait();
  }
  looking_ = false;
}

void ScreenScript::End() {
  running_ = false;
  Unschedule();
}

std::string ScreenScript::Awaited() const { return next_ < steps_.size() ? steps_[next_].awaited : std::string(); }

void ScreenScript::OnLook(void* self) {
  auto* script = static_cast<ScreenScript*>(self);
  script->Look();
  if (script->running_) Fl::repeat_timeout(script->every_, &ScreenScript::OnLook, self);
}

void ScreenScript::OnBound(void* self) {
  auto* script = static_cast<ScreenScript*>(self);
  if (!script->running_ || !script->bound_) return;
  if (!script->bound_->Passed()) {
    // The toolkit's clock woke the loop a little early.
    Fl::add_timeout(std::chrono::duration<double>(script->bound_->Left()).count(), &ScreenScript::OnBound, self);
    return;
  }
  ADD_FAILURE() << script->bound_->NeverCame();
  script->gaveUp_ = true;
  script->End();
  if (script->giveUp_) script->giveUp_();
}

void ScreenScript::Wait() {
  Fl::remove_timeout(&ScreenScript::OnBound, this);
  bound_.reset();
  if (!running_ || next_ == steps_.size()) return;
  bound_.emplace(steps_[next_].awaited);
  Fl::add_timeout(std::chrono::duration<double>(bound_->Left()).count(), &ScreenScript::OnBound, this);
}

void ScreenScript::Unschedule() {
  Fl::remove_timeout(&ScreenScript::OnLook, this);
  Fl::remove_timeout(&ScreenScript::OnBound, this);
}

}  // namespace tg::ui::testing
