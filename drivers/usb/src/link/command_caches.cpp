#include "tg/usb/command_caches.hpp"

namespace tg::usb {

uint8_t CommandCaches::CurrentImageFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentImageFormat_;
}

void CommandCaches::SetCurrentImageFormat(uint8_t format) {
  std::lock_guard<std::mutex> lock(mutex_);
  currentImageFormat_ = format;
}

StreamParams CommandCaches::Stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_;
}

void CommandCaches::SetStream(const StreamParams& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = p;
}

AcquisitionMemo CommandCaches::Memo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memo_;
}

void CommandCaches::SetMemo(const AcquisitionMemo& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  memo_ = m;
}

Challenge CommandCaches::LastChallenge() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastChallenge_;
}

void CommandCaches::SetLastChallenge(const Challenge& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastChallenge_ = c;
}

void CommandCaches::ForgetLastRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  memo_.lastFlags = 0;
}

void CommandCaches::ForgetStream() {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = StreamParams{};
  memo_ = AcquisitionMemo{};
}

CommandCaches& Caches() {
  static CommandCaches caches;
  return caches;
}

}  // namespace tg::usb
