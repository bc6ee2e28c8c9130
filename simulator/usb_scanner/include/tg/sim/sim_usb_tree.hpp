// The simulated bus as the system shows its USB tree: a folder of the shape
// of sysfs's /sys/bus/usb/devices, with one root hub "usb1" and each device
// of the bus on a port of it, in the order the devices were added (the
// first on port 1, as "1-1"). A device that is pulled out leaves its port
// empty. The folder is brought up to date on every change of the bus, each
// device folder appearing or going as a whole.
//
// The simulated build serves its bus this way, so that programs that look
// for the scanner on the USB tree (the diagnostic program) find the
// simulated one.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace tg::sim {

class SimUsbDevice;

class SimUsbTree {
 public:
  // Makes the root hub in root, which must exist and be empty.
  explicit SimUsbTree(std::filesystem::path root);
  SimUsbTree(const SimUsbTree&) = delete;
  SimUsbTree& operator=(const SimUsbTree&) = delete;

  const std::filesystem::path& Root() const { return root_; }

  // Shows devices as they are now: device i on port i + 1 while plugged.
  void Mirror(const std::vector<const SimUsbDevice*>& devices);

 private:
  std::filesystem::path root_;
  std::mutex mutex_;
  int stage_ = 0;  // names the folders written before they are moved in
};

}  // namespace tg::sim
