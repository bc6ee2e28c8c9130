#include "tg/sim/sim_usb_tree.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "tg/sim/sim_usb_backend.hpp"

namespace tg::sim {
namespace {

namespace fs = std::filesystem;

// The root hub of the simulated bus: the Linux root hub ids.
constexpr uint16_t kRootHubVendor = 0x1D6B;
constexpr uint16_t kRootHubProduct = 0x0002;
constexpr const char* kRootHub = "usb1";
constexpr const char* kRootHubMaker = "Tessarigon";
constexpr const char* kRootHubProductName = "Simulated USB bus";
constexpr int kHubClass = 9;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

// The attributes the tree reader reads of a device.
void WriteDevice(const fs::path& folder, uint16_t vendor, uint16_t product, int deviceClass, const std::string& maker,
                 const std::string& name) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  Write(folder / "idVendor", Hex4(vendor));
  Write(folder / "idProduct", Hex4(product));
  char cls[4];
  std::snprintf(cls, sizeof cls, "%02x", deviceClass);
  Write(folder / "bDeviceClass", cls);
  if (!maker.empty()) Write(folder / "manufacturer", maker);
  if (!name.empty()) Write(folder / "product", name);
}

}  // namespace

SimUsbTree::SimUsbTree(fs::path root) : root_(std::move(root)) {
  WriteDevice(root_ / kRootHub, kRootHubVendor, kRootHubProduct, kHubClass, kRootHubMaker, kRootHubProductName);
  Write(root_ / kRootHub / "maxchild", "0");
}

void SimUsbTree::Mirror(const std::vector<const SimUsbDevice*>& devices) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  // A hub with fewer ports than devices would hide the last ones: the port
  // count grows first, written whole before it replaces the old one.
  const fs::path ports = root_ / kRootHub / "maxchild";
  const fs::path staged = root_ / (".maxchild." + std::to_string(++stage_));
  Write(staged, std::to_string(devices.size()));
  fs::rename(staged, ports, ec);
  for (size_t i = 0; i < devices.size(); ++i) {
    const fs::path folder = root_ / ("1-" + std::to_string(i + 1));
    const bool shown = fs::exists(folder, ec);
    if (devices[i]->Plugged() == shown) continue;
    const fs::path aside = root_ / (".device." + std::to_string(++stage_));
    if (shown) {
      fs::rename(folder, aside, ec);
      fs::remove_all(aside, ec);
      continue;
    }
    const SimUsbIdentity& id = devices[i]->Identity();
    WriteDevice(aside, id.vendorId, id.productId, 0, id.manufacturer, id.product);
    fs::rename(aside, folder, ec);
  }
}

}  // namespace tg::sim
