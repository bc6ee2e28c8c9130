// A scripted scanner and a host for the enrolment dialog's tests.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "tg/enrollment/dialog/enrollment_dialog.hpp"

namespace tg::enrollment::dialog::testing {

// Each capture ends after pollsToFinish polls with an image of its
// position stored (rolled, slap or palm in the other half when the dialog
// uses rolled fingers or the position is not a finger, else plain).
class FakeDevice final : public CAFISDevice {
 public:
  int rollCapable = 1;
  int startStatus = 0;
  bool startThrows = false;  // the start of a capture runs out of memory
  int finalStatus = 0;
  int pollsToFinish = 3;
  int quality = 60, nfiq = 70;
  std::vector<int> starts;
  int forces = 0, aborts = 0;
  std::vector<int> contrastModes;
  DeviceButtonSink sink;

  int Open() override { return 0; }
  int Close() override { return 0; }
  int AcquireSync(int) override { return -1; }
  int IsRollCapable() override { return rollCapable; }
  int StartCapture(int position, int) override {
    starts.push_back(position);
    contrastModes.push_back(ContrastMode());
    if (startThrows) throw std::bad_alloc();
    if (startStatus != 0) return startStatus;
    position_ = position;
    capturing_ = true;
    finished_ = false;
    polls_ = 0;
    return 0;
  }
  int PollCapture(int* finished) override {
    if (capturing_ && ++polls_ >= pollsToFinish) {
      capturing_ = false;
      finished_ = true;
      if (finalStatus == 0) StoreImage(position_);
    }
    *finished = finished_ ? 1 : 0;
    return finished_ ? finalStatus : 0;
  }
  int ForceCapture() override {
    ++forces;
    return 0;
  }
  int AbortCapture() override {
    ++aborts;
    capturing_ = false;
    return 0;
  }
  int EstimateContrast(const uint8_t*, int, int, int* contrast) override {
    *contrast = 0;
    return 0;
  }
  int StoreMultiFinger(int, const uint8_t*, int, int, int* found) override {
    *found = 0;
    return 0;
  }
  int StoreSingleFinger(int, int, const uint8_t*, int, int) override { return 0; }
  int CleanBackground(uint8_t*, int, int) override { return 0; }
  void SetDeviceButtonSink(DeviceButtonSink s) override { sink = std::move(s); }

  bool Capturing() const { return capturing_; }
  bool storesRolled = true;

 private:
  void StoreImage(int position) {
    const int side = position >= 10 ? 800 : 400;
    std::vector<uint8_t> pixels(size_t(side) * size_t(side), uint8_t(100 + position));
    if (position >= 10 || storesRolled) {
      store_->StorePutOther(position, pixels.data(), side, side, quality, nfiq);
      store_->StoreMarkOtherCaptured(position, quality);
    } else {
      store_->StorePutPlain(position, pixels.data(), side, side, quality, nfiq);
      store_->StoreMarkPlainCaptured(position, quality);
    }
  }
  int position_ = -1;
  bool capturing_ = false, finished_ = false;
  int polls_ = 0;
};

class FakeHost final : public EnrollmentDialogHost {
 public:
  bool timerOn = false;
  uint32_t timerMs = 0;
  int crossThreadTimers = 0;
  bool answer = true;
  std::vector<std::string> questions, warnings;
  bool ended = false;
  int endResult = -999;
  int repaints = 0;

  void SetTimer(uint32_t ms) override {
    timerOn = true;
    timerMs = ms;
  }
  void KillTimer() override { timerOn = false; }
  void SetTimerFromAnyThread(uint32_t ms) override {
    ++crossThreadTimers;
    SetTimer(ms);
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    questions.push_back(caption + "|" + text);
    return answer;
  }
  void Warn(const std::string& caption, const std::string& text) override { warnings.push_back(caption + "|" + text); }
  void SetWaitCursor(bool) override {}
  void EndDialog(int result) override {
    ended = true;
    endResult = result;
  }
  void Repaint() override { ++repaints; }
};

}  // namespace tg::enrollment::dialog::testing
