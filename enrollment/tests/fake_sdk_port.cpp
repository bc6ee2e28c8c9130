/*
 * Implements the scripted scanner SDK. Each call appends a line to a call log and then returns the
 * status its script names, filling any outputs from the script. The log sits behind a shared
 * pointer and a mutex, so a grab running on another thread and the test's thread can both write to
 * it. A callback grab replays its frame list through the callback, one frame after another, and
 * repeats the last frame until the callback answers 1 to capture or 2 to cancel.
 */
#include "fake_sdk_port.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "fake_slap_tools.hpp"

namespace tg::enrollment::test {

void FakeSdkPort::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(log_->lock);
  log_->lines.push_back(line);
}

// Copy takes the lock, so a test can read the log while a grab is still writing to it.
std::vector<std::string> FakeSdkPort::Log() const { return log_->Copy(); }

int FakeSdkPort::Dev_SetActive(int id) {
  Note("active " + std::to_string(id));
  return s_.setActiveStatus;
}

int FakeSdkPort::Dev_Enumerate(int* count) {
  Note("enumerate");
  *count = s_.count;
  return s_.enumerateStatus;
}

int FakeSdkPort::Dev_GetNext(QorviDeviceInfo* info) {
  Note("next");
  *info = QorviDeviceInfo{};
  // The record was zeroed just before, so every field but the id and the model reads zero.
  info->scannerId = s_.scannerId;
  std::strncpy(info->model, s_.model.c_str(), sizeof info->model);
  return s_.getNextStatus;
}

int FakeSdkPort::Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  // A null setting is logged as "-", so a call that leaves a setting alone can be told apart from
  // one that sets it to 0.
  auto v = [](const uint8_t* p) { return p ? std::to_string(*p) : std::string("-"); };
  Note("config " + v(previewMode) + " " + v(light) + " " + v(switch2) + " " + v(switch3));
  return s_.setConfigStatus;
}

int FakeSdkPort::Dev_ActivateCleaning(int clean, int showButton) {
  Note("cleaning " + std::to_string(clean) + " " + std::to_string(showButton));
  return s_.cleaningStatus;
}

int FakeSdkPort::Dev_EnterAutoDetection() {
  Note("enter detection");
  return s_.enterAutoStatus;
}

int FakeSdkPort::Dev_Presence(uint8_t* percent) {
  Note("presence");
  *percent = 0;
  return s_.presenceStatus;
}

int FakeSdkPort::Dev_ExitAutoDetection() {
  Note("exit detection");
  return 0;
}

int FakeSdkPort::Dev_Standby() {
  Note("standby");
  return s_.standbyStatus;
}

int FakeSdkPort::Dev_SetFakeDetection(int on, int reserved) {
  Note("fake detection " + std::to_string(on) + " " + std::to_string(reserved));
  return 0;
}

int FakeSdkPort::Dev_EnlightIndicationLed(int mask) {
  Note("led " + std::to_string(mask));
  return 0;
}

int FakeSdkPort::Dev_SetFingerprintLedColor(const uint8_t* colours) {
  std::string line = "colours";
  for (int i = 0; i < QORVI_LED_FINGERS; ++i) line += " " + std::to_string(colours[i]);
  Note(line);
  return 0;
}

int FakeSdkPort::Fing_MuteAcquireAutomatic(float* quality, int threshold, float timeout, float stable) {
  char line[96];
  std::snprintf(line, sizeof line, "probe %d %.1f %.1f", threshold, double(timeout), double(stable));
  Note(line);
  // The quality is fixed at 0.5 and takes nothing from the script.
  if (quality) *quality = 0.5f;
  return s_.probeStatus;
}

int FakeSdkPort::Fing_AcquireSupervised(void* parent, int x, int y, float* quality) {
  Note(std::string("grab dialog ") + (parent ? "parent" : "none") + " " + std::to_string(x) + " " + std::to_string(y));
  if (quality) *quality = s_.grabQuality;
  return s_.acquireSyncStatus;
}

int FakeSdkPort::Fing_CallBackAcquireSupervised(float* quality, const GrabFrameFn& onFrame) {
  // The post-increment makes the first grab number 0. Grab n plays list n, clamped to the last
  // list: with two lists, grabs 0, 1 and 2 play lists 0, 1 and 1.
  const int n = grabCount_++;
  Note("grab " + std::to_string(n));
  // This grab fails before it shows any frame, yet it has still been counted and logged.
  if (s_.grabFailsAtOnce) return s_.grabFailsAtOnce;
  // With no grabs scripted, a single default frame (presence 0, quality 0) repeats.
  const std::vector<GrabFrame> none{GrabFrame{}};
  const std::vector<GrabFrame>& frames =
      s_.grabs.empty() ? none : s_.grabs[std::min<size_t>(size_t(n), s_.grabs.size() - 1)];
  std::vector<uint8_t> pixels(100 * 120, 0x80);
  for (size_t i = 0;; ++i) {
    // Frames are clamped the same way: a list of three plays frames 0, 1, 2, 2, 2 and so on.
    const GrabFrame f = frames.empty() ? GrabFrame{} : frames[std::min(i, frames.size() - 1)];
    const int answer = onFrame(f.presence, f.quality, pixels.data(), 100, 120);
    // The count includes the frame on which the callback captures or cancels.
    ++frames_;
    if (answer == 1) {
      Note("grab " + std::to_string(n) + " captured at frame " + std::to_string(i));
      if (quality) *quality = s_.grabQuality;
      return s_.grabStatus;
    }
    if (answer == 2) {
      Note("grab " + std::to_string(n) + " cancelled at frame " + std::to_string(i));
      return QORVI_CANCELLED;
    }
    // A scanner that goes on showing its last frame: the grab thread lets
    // the others run in between.
    if (i + 1 >= frames.size()) std::this_thread::yield();
  }
}

int FakeSdkPort::Fing_EnableAcquisitionRollMode(int on, int kind) {
  Note("roll " + std::to_string(on) + " " + std::to_string(kind));
  // Turning roll mode off always succeeds.
  return on ? s_.rollModeStatus : 0;
}

int FakeSdkPort::SaveCurrentImage(std::vector<uint8_t>* pixels, int* width, int* height) {
  Note("save image");
  // A failing save returns before it touches any output.
  if (s_.saveStatus) return s_.saveStatus;
  *pixels = Pattern(s_.imageWidth, s_.imageHeight, 1);
  *width = s_.imageWidth;
  *height = s_.imageHeight;
  return 0;
}

}  // namespace tg::enrollment::test
