// The USB tree of the support report: host controllers, hubs and ports read
// from a topology source, the port counters, the printed tree and the search
// for a connected scanner.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tg/platform/usb_topology.hpp"

namespace tg::diagnostic {

enum class UsbNodeKind { HostController = 0, RootHub = 1, ExternalHub = 2, Device = 3 };

// What a port's connection query tells (external hubs and devices).
struct UsbConnection {
  int port = 0;
  int status = 0;
  bool hub = false;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

struct UsbTreeNode {
  std::optional<UsbNodeKind> kind;  // none for the root
  std::string label;                // at most kUsbLabelLimit characters
  // Host controllers: the controller's key and PCI ids.
  std::string driverKey;
  uint16_t pciVendor = 0;
  uint16_t pciDevice = 0;
  uint32_t pciSubsystem = 0;
  uint8_t pciRevision = 0;
  // Hubs: the hub's name and number of ports.
  std::string hubName;
  int portCount = 0;
  // External hubs and devices: the port they hang on.
  std::optional<UsbConnection> connection;

  UsbTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<UsbTreeNode>> children;  // in the order they were added
};

// Port counters of one walk.
struct UsbPortCounters {
  int connected = 0;    // status 1
  int failed = 0;       // status 2
  int enumerating = 0;  // status 9
  int problems = 0;     // any other non-zero status on a port without a hub
  int hubs = 0;
};

inline constexpr size_t kUsbLabelLimit = 512;        // characters of a label
inline constexpr size_t kUsbDescriptionLimit = 200;  // characters of a device description
inline constexpr size_t kUsbLineLimit = 255;         // characters of a printed line, "\n" included
inline constexpr size_t kUsbTreeTextLimit = 4000;    // characters of the printed tree

// The name of a connection status (20 names, "NoDeviceConnected" for 0);
// empty for statuses from 20 on.
const char* UsbConnectionStatusName(int status);

// One process-wide tree, emptied and rebuilt by every walk.
class UsbTree {
 public:
  // BuildUsbTree: frees the previous tree, walks every host controller of
  // source (one listed twice under one key is walked once) and returns the
  // root, labelled "ROOT". A walk never fails as a whole.
  const UsbTreeNode* Build(platform::UsbTopologySource& source);
  // FreeUsbTree: every node and the root.
  void Free();

  const UsbTreeNode* Root() const { return root_.get(); }
  const UsbPortCounters& Counters() const { return counters_; }

 private:
  void AddHub(UsbTreeNode& parent, UsbNodeKind kind, std::string label, const std::string& name,
              const std::vector<platform::UsbPort>& ports, std::optional<UsbConnection> connection);
  void AddPort(UsbTreeNode& hub, const platform::UsbPort& port);

  std::unique_ptr<UsbTreeNode> root_;
  UsbPortCounters counters_;
};

// The printed tree, bounded to kUsbTreeTextLimit characters: a line that
// would not fit ends the text with "...\n", and nothing is added after it.
struct UsbTreeText {
  std::string text;
  bool full = false;
};

// PrintUsbTree: the lines of node, its subtree at depth + 1 and the siblings
// that follow it at depth. Only external hubs and devices with a non-zero
// connection status get a line: "+ label" at depth 0, one '-' per level at
// depths 1-19 and none from 20 on, followed by " label" and, for a connected
// device, " VIDvvvv/PIDpppp".
void PrintUsbTree(const UsbTreeNode* node, int depth, UsbTreeText& text);

// FindScannerNode: depth first from node (its subtree, then the siblings
// that follow it), the first connected device of the scanner vendor with
// productId; null when there is none.
const UsbTreeNode* FindScannerNode(const UsbTreeNode* node, int productId);

}  // namespace tg::diagnostic
