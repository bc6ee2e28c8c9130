#include "tg/diagnostic/usb_tree.hpp"

#include <cstdio>
#include <set>

#include "tg/usb/usb_identity.hpp"

namespace tg::diagnostic {
namespace {

constexpr const char* kStatusNames[20] = {"NoDeviceConnected",
                                          "DeviceConnected",
                                          "DeviceFailedEnumeration",
                                          "DeviceGeneralFailure",
                                          "DeviceCausedOvercurrent",
                                          "DeviceNotEnoughPower",
                                          "DeviceNotEnoughBandwidth",
                                          "DeviceHubNestedTooDeeply",
                                          "DeviceInLegacyHub",
                                          "DeviceEnumerating",
                                          "DeviceReset",
                                          "Unknown1",
                                          "Unknown2",
                                          "Unknown3",
                                          "Unknown4",
                                          "Unknown5",
                                          "Unknown6",
                                          "Unknown7",
                                          "Unknown8",
                                          "Unknown9"};

constexpr const char* kEllipsis = "...";

// Cuts text to limit characters, the last three of them "...".
std::string bounded(std::string text, size_t limit) {
  if (text.size() > limit) text = text.substr(0, limit - 3) + kEllipsis;
  return text;
}

std::string portLabel(const platform::UsbPort& port, const std::string& fallback) {
  char head[32];
  std::snprintf(head, sizeof head, "[Port%d] ", port.number);
  std::string label = std::string(head) + UsbConnectionStatusName(port.status);
  const std::string description = bounded(port.description, kUsbDescriptionLimit);
  const std::string& tail = description.empty() ? fallback : description;
  if (!tail.empty()) label += " :  " + tail;
  return bounded(label, kUsbLabelLimit);
}

UsbTreeNode& addChild(UsbTreeNode& parent, UsbNodeKind kind, std::string label) {
  auto node = std::make_unique<UsbTreeNode>();
  node->kind = kind;
  node->label = bounded(std::move(label), kUsbLabelLimit);
  node->parent = &parent;
  parent.children.push_back(std::move(node));
  return *parent.children.back();
}

// The siblings that follow node under its parent, in order.
template <typename Visit>
bool visitFollowingSiblings(const UsbTreeNode* node, Visit visit) {
  if (!node->parent) return false;
  const auto& siblings = node->parent->children;
  bool after = false;
  for (const auto& sibling : siblings) {
    if (after && visit(sibling.get())) return true;
    if (sibling.get() == node) after = true;
  }
  return false;
}

void printLine(const UsbTreeNode& node, int depth, UsbTreeText& text) {
  if (!node.connection || node.connection->status == 0) return;
  std::string line;
  if (depth == 0) {
    line = "+ " + node.label;
  } else {
    line = std::string(depth < 20 ? static_cast<size_t>(depth) : 0, '-') + " " + node.label;
    if (node.connection->status == platform::kUsbPortConnected) {
      char ids[32];
      std::snprintf(ids, sizeof ids, " VID%04X/PID%04X", node.connection->vendorId, node.connection->productId);
      line += ids;
    }
  }
  line = bounded(std::move(line), kUsbLineLimit - 1) + "\n";
  if (text.full) return;
  if (text.text.size() + line.size() + 4 > kUsbTreeTextLimit) {
    text.text += "...\n";
    text.full = true;
    return;
  }
  text.text += line;
}

void printSubtree(const UsbTreeNode& node, int depth, UsbTreeText& text) {
  printLine(node, depth, text);
  for (const auto& child : node.children) printSubtree(*child, depth + 1, text);
}

const UsbTreeNode* findInSubtree(const UsbTreeNode& node, int productId) {
  const auto& c = node.connection;
  if (c && c->status == platform::kUsbPortConnected && c->vendorId == usb::ScannerVendorId && c->productId == productId)
    return &node;
  for (const auto& child : node.children) {
    if (const UsbTreeNode* found = findInSubtree(*child, productId)) return found;
  }
  return nullptr;
}

}  // namespace

const char* UsbConnectionStatusName(int status) { return status >= 0 && status < 20 ? kStatusNames[status] : ""; }

const UsbTreeNode* UsbTree::build(platform::UsbTopologySource& source) {
  free();
  counters_ = {};
  root_ = std::make_unique<UsbTreeNode>();
  root_->label = "ROOT";
  std::set<std::string> walked;
  for (const platform::UsbHostController& hc : source.Controllers()) {
    if (!walked.insert(hc.key).second) continue;
    UsbTreeNode& node = addChild(*root_, UsbNodeKind::HostController, bounded(hc.description, kUsbDescriptionLimit));
    node.driverKey = hc.key;
    node.pciVendor = hc.pciVendor;
    node.pciDevice = hc.pciDevice;
    node.pciSubsystem = hc.pciSubsystem;
    node.pciRevision = hc.pciRevision;
    addHub(node, UsbNodeKind::RootHub, "RootHub", hc.rootHubName, hc.ports, std::nullopt);
  }
  return root_.get();
}

void UsbTree::free() { root_.reset(); }

void UsbTree::addHub(UsbTreeNode& parent, UsbNodeKind kind, std::string label, const std::string& name,
                     const std::vector<platform::UsbPort>& ports, std::optional<UsbConnection> connection) {
  UsbTreeNode& hub = addChild(parent, kind, std::move(label));
  hub.hubName = bounded(name, kUsbLabelLimit);
  hub.portCount = static_cast<int>(ports.size());
  hub.connection = connection;
  for (const platform::UsbPort& port : ports) addPort(hub, port);
}

void UsbTree::addPort(UsbTreeNode& hub, const platform::UsbPort& port) {
  switch (port.status) {
    case platform::kUsbPortEmpty:
      break;
    case platform::kUsbPortConnected:
      ++counters_.connected;
      break;
    case platform::kUsbPortFailedEnumeration:
      ++counters_.failed;
      break;
    case platform::kUsbPortEnumerating:
      ++counters_.enumerating;
      break;
    default:
      if (!port.hub) ++counters_.problems;
      break;
  }
  if (port.hub) ++counters_.hubs;
  const UsbConnection connection{port.number, port.status, port.hub, port.vendorId, port.productId};
  if (port.hub) {
    addHub(hub, UsbNodeKind::ExternalHub, portLabel(port, port.name), port.name, port.ports, connection);
    return;
  }
  addChild(hub, UsbNodeKind::Device, portLabel(port, "")).connection = connection;
}

void PrintUsbTree(const UsbTreeNode* node, int depth, UsbTreeText& text) {
  if (!node) return;
  printSubtree(*node, depth, text);
  visitFollowingSiblings(node, [&](const UsbTreeNode* sibling) {
    printSubtree(*sibling, depth, text);
    return false;
  });
}

const UsbTreeNode* FindScannerNode(const UsbTreeNode* node, int productId) {
  if (!node) return nullptr;
  if (const UsbTreeNode* found = findInSubtree(*node, productId)) return found;
  const UsbTreeNode* found = nullptr;
  visitFollowingSiblings(node, [&](const UsbTreeNode* sibling) {
    found = findInSubtree(*sibling, productId);
    return found != nullptr;
  });
  return found;
}

}  // namespace tg::diagnostic
