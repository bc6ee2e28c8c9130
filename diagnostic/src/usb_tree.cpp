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
std::string Bounded(std::string text, size_t limit) {
  if (text.size() > limit) text = text.substr(0, limit - 3) + kEllipsis;
  return text;
}

std::string PortLabel(const platform::UsbPort& port, const std::string& fallback) {
  char head[32];
  std::snprintf(head, sizeof head, "[Port%d] ", port.number);
  std::string label = std::string(head) + UsbConnectionStatusName(port.status);
  const std::string description = Bounded(port.description, kUsbDescriptionLimit);
  const std::string& tail = description.empty() ? fallback : description;
  if (!tail.empty()) label += " :  " + tail;
  return Bounded(label, kUsbLabelLimit);
}

UsbTreeNode& AddChild(UsbTreeNode& parent, UsbNodeKind kind, std::string label) {
  auto node = std::make_unique<UsbTreeNode>();
  node->kind = kind;
  node->label = Bounded(std::move(label), kUsbLabelLimit);
  node->parent = &parent;
  parent.children.push_back(std::move(node));
  return *parent.children.back();
}

// The siblings that follow node under its parent, in order.
template <typename Visit>
bool VisitFollowingSiblings(const UsbTreeNode* node, Visit visit) {
  if (!node->parent) return false;
  const auto& siblings = node->parent->children;
  bool after = false;
  for (const auto& sibling : siblings) {
    if (after && visit(sibling.get())) return true;
    if (sibling.get() == node) after = true;
  }
  return false;
}

void PrintLine(const UsbTreeNode& node, int depth, UsbTreeText& text) {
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
  line = Bounded(std::move(line), kUsbLineLimit - 1) + "\n";
  if (text.full) return;
  if (text.text.size() + line.size() + 4 > kUsbTreeTextLimit) {
    text.text += "...\n";
    text.full = true;
    return;
  }
  text.text += line;
}

void PrintSubtree(const UsbTreeNode& node, int depth, UsbTreeText& text) {
  PrintLine(node, depth, text);
  for (const auto& child : node.children) PrintSubtree(*child, depth + 1, text);
}

const UsbTreeNode* FindInSubtree(const UsbTreeNode& node, int productId) {
  const auto& c = node.connection;
  if (c && c->status == platform::kUsbPortConnected && c->vendorId == usb::ScannerVendorId && c->productId == productId)
    return &node;
  for (const auto& child : node.children) {
    if (const UsbTreeNode* found = FindInSubtree(*child, productId)) return found;
  }
  return nullptr;
}

}  // namespace

const char* UsbConnectionStatusName(int status) { return status >= 0 && status < 20 ? kStatusNames[status] : ""; }

const UsbTreeNode* UsbTree::Build(platform::UsbTopologySource& source) {
  Free();
  counters_ = {};
  root_ = std::make_unique<UsbTreeNode>();
  root_->label = "ROOT";
  std::set<std::string> walked;
  for (const platform::UsbHostController& hc : source.Controllers()) {
    if (!walked.insert(hc.key).second) continue;
    UsbTreeNode& node = AddChild(*root_, UsbNodeKind::HostController, Bounded(hc.description, kUsbDescriptionLimit));
    node.driverKey = hc.key;
    node.pciVendor = hc.pciVendor;
    node.pciDevice = hc.pciDevice;
    node.pciSubsystem = hc.pciSubsystem;
    node.pciRevision = hc.pciRevision;
    AddHub(node, UsbNodeKind::RootHub, "RootHub", hc.rootHubName, hc.ports, std::nullopt);
  }
  return root_.get();
}

void UsbTree::Free() { root_.reset(); }

void UsbTree::AddHub(UsbTreeNode& parent, UsbNodeKind kind, std::string label, const std::string& name,
                     const std::vector<platform::UsbPort>& ports, std::optional<UsbConnection> connection) {
  UsbTreeNode& hub = AddChild(parent, kind, std::move(label));
  hub.hubName = Bounded(name, kUsbLabelLimit);
  hub.portCount = static_cast<int>(ports.size());
  hub.connection = connection;
  for (const platform::UsbPort& port : ports) AddPort(hub, port);
}

void UsbTree::AddPort(UsbTreeNode& hub, const platform::UsbPort& port) {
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
    AddHub(hub, UsbNodeKind::ExternalHub, PortLabel(port, port.name), port.name, port.ports, connection);
    return;
  }
  AddChild(hub, UsbNodeKind::Device, PortLabel(port, "")).connection = connection;
}

void PrintUsbTree(const UsbTreeNode* node, int depth, UsbTreeText& text) {
  if (!node) return;
  PrintSubtree(*node, depth, text);
  VisitFollowingSiblings(node, [&](const UsbTreeNode* sibling) {
    PrintSubtree(*sibling, depth, text);
    return false;
  });
}

const UsbTreeNode* FindScannerNode(const UsbTreeNode* node, int productId) {
  if (!node) return nullptr;
  if (const UsbTreeNode* found = FindInSubtree(*node, productId)) return found;
  const UsbTreeNode* found = nullptr;
  VisitFollowingSiblings(node, [&](const UsbTreeNode* sibling) {
    found = FindInSubtree(*sibling, productId);
    return found != nullptr;
  });
  return found;
}

}  // namespace tg::diagnostic
