#include <algorithm>

#include "tg/sim/sim_usb_backend.hpp"

namespace tg::sim {

SimUsbDevice::SimUsbDevice(SimUsbIdentity identity, std::shared_ptr<SimUsbScanner> scanner)
    : identity_(std::move(identity)), scanner_(std::move(scanner)) {}

void SimUsbDevice::failOpen(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  openFault_ = code;
}

void SimUsbDevice::failConfigDescriptor(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  configFault_ = code;
}

void SimUsbDevice::failString(uint8_t index, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(stringFaults_, [&](const auto& f) { return f.first == index; });
  if (code != 0) stringFaults_.emplace_back(index, code);
}

void SimUsbDevice::failClaim(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  claimFault_ = code;
}

void SimUsbDevice::failRelease(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  releaseFault_ = code;
}

void SimUsbDevice::setPlugged(bool plugged) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = plugged;
  }
  if (bus_) bus_->changed();
}

void SimUsbDevice::unplug() { setPlugged(false); }

void SimUsbDevice::plug() { setPlugged(true); }

int SimUsbDevice::openHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openHandles_;
}

bool SimUsbDevice::interfaceClaimed(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.count(number) != 0;
}

bool SimUsbDevice::plugged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plugged_;
}

}  // namespace tg::sim
