// The simulated build of the USB scanner driver: the same driver code as the
// production library, with its USB seam handed the process-wide simulated bus.
// The driver itself does not know.
//
// The simulated scanner's firmware has a test proof mask; the machine
// settings of the simulated build (sim/settings.conf beside sim/lib/) carry
// it. A process that names no settings file of its own uses that one.
//
// The bus is also shown as the process's USB tree: a folder of sysfs's shape
// in the temporary folder, named by TESSARIGON_USB_DEVICES, kept up to date
// while scanners are plugged and pulled, and removed when the process ends.
//
// All of this is made when the library loads, for programs that look at the
// tree before they call the driver; but making it allocates, and nothing
// thrown may leave a library's load. When it cannot be made then (memory
// ran out), the library loads all the same and the wiring is made by the
// first call that needs the bus; when it cannot be made then either, that
// call fails and the next one tries again.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "tg/platform/module_loader.hpp"
#include "tg/platform/settings.hpp"
#include "tg/platform/usb_topology.hpp"
#include "tg/sim/sim_scanner_bus.hpp"
#include "tg/sim/sim_usb_tree.hpp"
#include "tg/usb/session.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSimSettingsFile = "../settings.conf";

void UseSimulatedSettings() {
  const char* named = std::getenv(tg::platform::kSettingsPathVariable);
  if (named && *named) return;
  static const int anchor = 0;
  const std::string folder = tg::platform::Module_FolderOf(&anchor);
  if (folder.empty()) return;
  setenv(tg::platform::kSettingsPathVariable, (folder + kSimSettingsFile).c_str(), 0);
}

// The bus's USB tree, in a folder of this process's own: the tree of a
// process that inherited the variable is another bus. A tree that cannot be
// made whole leaves no folder and no watcher behind.
class ServedUsbTree {
 public:
  ServedUsbTree() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tessarigon-usb-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return;
    try {
      tree_ = std::make_unique<tg::sim::SimUsbTree>(pattern);
      tg::sim::SimScanner_Bus().Watch([this](const auto& devices) { tree_->Mirror(devices); });
    } catch (...) {
      tg::sim::SimScanner_Bus().Watch(nullptr);
      fs::remove_all(pattern, ec);
      throw;
    }
    setenv(tg::platform::kUsbDevicesVariable, pattern.c_str(), 1);
  }
  ~ServedUsbTree() {
    if (!tree_) return;
    tg::sim::SimScanner_Bus().Watch(nullptr);
    // A child that was forked without a program of its own leaves the
    // folder to the process that made it.
    if (getpid() != owner_) return;
    std::error_code ec;
    fs::remove_all(tree_->Root(), ec);
  }
  ServedUsbTree(const ServedUsbTree&) = delete;
  ServedUsbTree& operator=(const ServedUsbTree&) = delete;

 private:
  pid_t owner_ = getpid();
  std::unique_ptr<tg::sim::SimUsbTree> tree_;
};

struct SimulatedBusWiring {
  SimulatedBusWiring() { UseSimulatedSettings(); }
  ServedUsbTree tree;
};

// The driver's USB backend: the simulated bus, wired once. A wiring that
// throws is made again at the next call (std::bad_alloc fails the call that
// asked, inside the driver's export).
tg::usb::UsbBackend& WiredBus() {
  static SimulatedBusWiring wiring;
  return tg::sim::SimScanner_Bus();
}

struct WiringAtLoad {
  WiringAtLoad() noexcept {
    tg::usb::Session_SetBackendSource(&WiredBus);
    try {
      WiredBus();
    } catch (...) {  // made by the first call that needs the bus
    }
  }
};

const WiringAtLoad wiringAtLoad;

}  // namespace
