// The process-wide simulated bus: one current-protocol scanner, made with the
// bus, and the legacy scanners' entries, made as they are first asked for.
#include "tg/sim/sim_scanner_bus.hpp"

#include <mutex>
#include <vector>

#include "tg/usb/usb_identity.hpp"

namespace tg::sim {
namespace {

constexpr uint16_t kLegacyScannerProductId = 0x0600;

struct Bus {
  SimUsbBackend backend;
  SimUsbDevice* device = nullptr;
  std::mutex legacyLock;
  std::vector<SimUsbDevice*> legacy;  // legacy scanners' bus entries, made as needed
  Bus() { device = &backend.AddScanner(); }
};

Bus& TheBus() {
  static Bus* b = new Bus;  // never destroyed: a driver may still use it at exit
  return *b;
}

}  // namespace

SimUsbBackend& SimScanner_Bus() { return TheBus().backend; }
SimUsbDevice& SimScanner_BusDevice() { return *TheBus().device; }

void SimScanner_PlugLegacyScanners(int count) {
  Bus& b = TheBus();
  std::lock_guard<std::mutex> lock(b.legacyLock);
  while (b.legacy.size() < size_t(count)) {
    SimUsbIdentity id;
    id.vendorId = tg::usb::ScannerVendorId;
    id.productId = kLegacyScannerProductId;
    b.legacy.push_back(&b.backend.AddDevice(id));
  }
  for (size_t i = 0; i < b.legacy.size(); ++i) i < size_t(count) ? b.legacy[i]->Plug() : b.legacy[i]->Unplug();
}

}  // namespace tg::sim
