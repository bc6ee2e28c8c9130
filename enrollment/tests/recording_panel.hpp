// The dialog's live panel as the router feeds it, for the road tests: keeps
// the guidance of each whole frame (boxes, message, then the frame itself).
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "tg/enrollment/live_router.hpp"

namespace tg::enrollment::testing {

// What the router said about one frame.
struct Guidance {
  int severity = 0;
  std::string text;
  std::vector<int> verdicts;  // of the boxes drawn, left to right as found
};

class RecordingPanel final : public LivePreviewPanel {
 public:
  // Frames at least keptBelowWidth wide (a final full-resolution image) are
  // drawn and not kept.
  explicit RecordingPanel(int keptBelowWidth = std::numeric_limits<int>::max()) : keptBelowWidth_(keptBelowWidth) {}

  void SetActive(bool) override {}
  void ClearBoxes() override {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.verdicts.clear();
  }
  void AddBox(int, int, const SegmentCorners&, int verdict) override {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.verdicts.push_back(verdict);
  }
  void SetMessage(int severity, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    current_.severity = severity;
    current_.text = text;
  }
  void DrawFrame(const uint8_t*, int width, int, const std::array<int, 4>&, int) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width < keptBelowWidth_) frames_.push_back(current_);
    drawn_.notify_all();
  }

  // The guidance of the kept frame after `skip` of them.
  Guidance AfterFrames(size_t skip) {
    std::unique_lock<std::mutex> lock(mutex_);
    drawn_.wait(lock, [&] { return frames_.size() > skip; });
    return frames_[skip];
  }
  // Forgets the frames kept so far.
  void Restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
  }

 private:
  const int keptBelowWidth_;
  std::mutex mutex_;
  std::condition_variable drawn_;
  Guidance current_;
  std::vector<Guidance> frames_;
};

}  // namespace tg::enrollment::testing
