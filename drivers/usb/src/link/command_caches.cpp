#include "tg/usb/command_caches.hpp"

namespace tg::usb {

uint8_t CommandCaches::currentImageFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentImageFormat_;
}

void CommandCaches::setCurrentImageFormat(uint8_t format) {
  std::lock_guard<std::mutex> lock(mutex_);
  currentImageFormat_ = format;
}

StreamParams CommandCaches::stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_;
}

void CommandCaches::setStream(const StreamParams& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = p;
}

AcquisitionMemo CommandCaches::memo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return memo_;
}

void CommandCaches::setMemo(const AcquisitionMemo& m) {
  std::lock_guard<std::mutex> lock(mutex_);
  memo_ = m;
}

Challenge CommandCaches::lastChallenge() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastChallenge_;
}

void CommandCaches::setLastChallenge(const Challenge& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastChallenge_ = c;
}

void CommandCaches::forgetLastRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  memo_.lastFlags = 0;
}

void CommandCaches::forgetStream() {
  std::lock_guard<std::mutex> lock(mutex_);
  stream_ = StreamParams{};
  memo_ = AcquisitionMemo{};
}

CommandCaches& Caches() {
  static CommandCaches caches;
  return caches;
}

}  // namespace tg::usb
