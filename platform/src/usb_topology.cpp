#include "tg/platform/usb_topology.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tg::platform {
namespace {

namespace fs = std::filesystem;

// sysfs attributes are one short line; anything longer is cut.
constexpr size_t kMaxAttribute = 256;

std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  // Only the first kMaxAttribute characters are read, whatever the file holds.
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n' && line.size() < kMaxAttribute; c = in.get()) {
    line.push_back(char(c));
  }
  if (in.bad()) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// A number written in base (16 for ids, 10 for counts); nothing when the
// file is missing or does not start with a number.
std::optional<unsigned long> ReadNumber(const fs::path& file, int base) {
  const auto text = ReadAttribute(file);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text->c_str(), &end, base);
  if (end == text->c_str()) return std::nullopt;
  return value;
}

std::string Describe(const fs::path& device) {
  const std::string manufacturer = ReadAttribute(device / "manufacturer").value_or("");
  const std::string product = ReadAttribute(device / "product").value_or("");
  if (manufacturer.empty()) return product;
  if (product.empty()) return manufacturer;
  return manufacturer + " " + product;
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The hub's interface folders ("1-0:1.0", "1-2:1.0"), which hold its ports'
// own folders, in the order the hub's folder lists them; read once per hub,
// when its first empty port is looked up.
class InterfaceFolders {
 public:
  explicit InterfaceFolders(fs::path hub) : hub_(std::move(hub)) {}

  // The port's own folder ("usb1-port2", "1-2-port3") in the first
  // interface folder that has it.
  std::optional<fs::path> PortFolder(const std::string& portName) {
    if (!read_) Read();
    for (const fs::path& folder : folders_) {
      fs::path candidate = folder / portName;
      if (IsDirectory(candidate)) return candidate;
    }
    return std::nullopt;
  }

 private:
  void Read() {
    read_ = true;
    std::error_code ec;
    for (fs::directory_iterator it(hub_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().find(':') != std::string::npos) folders_.push_back(it->path());
    }
  }

  fs::path hub_;
  bool read_ = false;
  std::vector<fs::path> folders_;
};

struct Walker {
  fs::path root;

  // childPrefix: "1-" for root hub usb1, "1-2." for hub 1-2; portPrefix:
  // "usb1-port" or "1-2-port".
  std::vector<UsbPort> Ports(const fs::path& hub, const std::string& childPrefix, const std::string& portPrefix,
                             int depth) {
    std::vector<UsbPort> result;
    const auto count = ReadNumber(hub / "maxchild", 10);
    if (!count) return result;
    // A hub has at most 255 ports (the descriptor field is one byte).
    const int n = static_cast<int>(std::min<unsigned long>(*count, 255));
    InterfaceFolders interfaces(hub);
    for (int p = 1; p <= n; ++p) result.push_back(Port(interfaces, childPrefix, portPrefix, p, depth));
    return result;
  }

  UsbPort Port(InterfaceFolders& interfaces, const std::string& childPrefix, const std::string& portPrefix, int number,
               int depth) {
    UsbPort port;
    port.number = number;
    const std::string childName = childPrefix + std::to_string(number);
    const fs::path child = root / childName;
    if (!IsDirectory(child)) {
      const auto folder = interfaces.PortFolder(portPrefix + std::to_string(number));
      if (folder && ReadNumber(*folder / "over_current_count", 10).value_or(0) > 0) port.status = kUsbPortOvercurrent;
      return port;
    }
    port.name = childName;
    const auto vendor = ReadNumber(child / "idVendor", 16);
    const auto product = ReadNumber(child / "idProduct", 16);
    if (!vendor || !product) {
      port.status = kUsbPortEnumerating;
      return port;
    }
    port.status = kUsbPortConnected;
    port.vendorId = static_cast<uint16_t>(*vendor);
    port.productId = static_cast<uint16_t>(*product);
    port.description = Describe(child);
    port.hub = ReadNumber(child / "bDeviceClass", 16).value_or(0) == 9;
    if (port.hub && depth < kUsbMaxHubDepth) port.ports = Ports(child, childName + ".", childName + "-port", depth + 1);
    return port;
  }

  std::optional<UsbHostController> Controller(const std::string& name) {
    const fs::path rootHub = root / name;
    if (!IsDirectory(rootHub)) return std::nullopt;
    UsbHostController hc;
    hc.key = name;
    hc.rootHubName = name;
    hc.description = Describe(rootHub);
    std::error_code ec;
    const fs::path real = fs::canonical(rootHub, ec);
    if (!ec) {
      const fs::path pci = real.parent_path();
      const auto vendor = ReadNumber(pci / "vendor", 16);
      const auto device = ReadNumber(pci / "device", 16);
      if (vendor && device) {
        hc.pciVendor = static_cast<uint16_t>(*vendor);
        hc.pciDevice = static_cast<uint16_t>(*device);
        const unsigned long subVendor = ReadNumber(pci / "subsystem_vendor", 16).value_or(0);
        const unsigned long subDevice = ReadNumber(pci / "subsystem_device", 16).value_or(0);
        hc.pciSubsystem = static_cast<uint32_t>(((subDevice & 0xFFFF) << 16) | (subVendor & 0xFFFF));
        hc.pciRevision = static_cast<uint8_t>(ReadNumber(pci / "revision", 16).value_or(0));
        char id[64];
        std::snprintf(id, sizeof id, "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%08X&REV_%02X", hc.pciVendor, hc.pciDevice,
                      static_cast<unsigned>(hc.pciSubsystem), static_cast<unsigned>(hc.pciRevision));
        hc.instanceId = id;
      }
    }
    const std::string bus = name.substr(3);
    hc.ports = Ports(rootHub, bus + "-", name + "-port", 1);
    return hc;
  }
};

// "usb" followed by a bus number only.
std::optional<unsigned long> BusNumber(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "usb") != 0) return std::nullopt;
  if (!std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  if (name.size() > 12) return std::nullopt;
  return std::stoul(name.substr(3));
}

}  // namespace

std::string UsbDevicesRoot() {
  const char* named = std::getenv(kUsbDevicesVariable);
  return named && *named ? named : kSysfsUsbDevices;
}

std::vector<UsbHostController> SysfsUsbTopology::Controllers() {
  std::vector<std::pair<unsigned long, std::string>> buses;
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (const auto bus = BusNumber(name)) buses.emplace_back(*bus, name);
  }
  std::sort(buses.begin(), buses.end());
  Walker walker{root_};
  std::vector<UsbHostController> result;
  for (const auto& [bus, name] : buses) {
    if (auto hc = walker.Controller(name)) result.push_back(std::move(*hc));
  }
  return result;
}

}  // namespace tg::platform
