// The simulated build of the USB scanner driver: the same driver code as the
// production library, with its USB seam handed the process-wide simulated bus
// when the library is loaded. The driver itself does not know.
//
// The simulated scanner's firmware has a test proof mask; the machine
// settings of the simulated build (sim/settings.conf beside sim/lib/) carry
// it. A process that names no settings file of its own uses that one.
//
// The bus is also shown as the process's USB tree: a folder of sysfs's shape
// in the temporary folder, named by TESSARIGON_USB_DEVICES, kept up to date
// while scanners are plugged and pulled, and removed when the process ends.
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
// process that inherited the variable is another bus.
class ServedUsbTree {
 public:
  ServedUsbTree() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "tessarigon-usb-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return;
    tree_ = std::make_unique<tg::sim::SimUsbTree>(pattern);
    tg::sim::SimScanner_Bus().Watch([this](const auto& devices) { tree_->Mirror(devices); });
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

 private:
  pid_t owner_ = getpid();
  std::unique_ptr<tg::sim::SimUsbTree> tree_;
};

struct SimulatedBusWiring {
  SimulatedBusWiring() {
    tg::usb::Session_SetBackend(&tg::sim::SimScanner_Bus());
    UseSimulatedSettings();
  }
  ServedUsbTree tree;
};

const SimulatedBusWiring wiring;

}  // namespace
