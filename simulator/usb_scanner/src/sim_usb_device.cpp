#include <algorithm>

#include "tg/sim/sim_usb_backend.hpp"

namespace tg::sim {

SimUsbDevice::SimUsbDevice(SimUsbIdentity identity, std::shared_ptr<SimUsbScanner> scanner)
    : identity_(std::move(identity)), scanner_(std::move(scanner)) {}

void SimUsbDevice::FailOpen(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  openFault_ = code;
}

void SimUsbDevice::FailConfigDescriptor(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  configFault_ = code;
}

void SimUsbDevice::FailString(uint8_t index, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(stringFaults_, [&](const auto& f) { return f.first == index; });
  if (code != 0) stringFaults_.emplace_back(index, code);
}

void SimUsbDevice::FailClaim(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  claimFault_ = code;
}

void SimUsbDevice::FailRelease(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  releaseFault_ = code;
}

void SimUsbDevice::SetPlugged(bool plugged) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = plugged;
  }
  if (bus_) bus_->Changed();
}

void SimUsbDevice::Unplug() { SetPlugged(false); }

void SimUsbDevice::Plug() { SetPlugged(true); }

int SimUsbDevice::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openHandles_;
}

bool SimUsbDevice::InterfaceClaimed(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.count(number) != 0;
}

bool SimUsbDevice::Plugged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plugged_;
}

}  // namespace tg::sim
