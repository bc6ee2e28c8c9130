// The USB tree over fake sysfs folders of the kernel's shape, and over an
// in-memory topology for the port states sysfs cannot show.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tg/diagnostic/usb_tree.hpp"

namespace tg::diagnostic {
namespace {

namespace fs = std::filesystem;

// A sysfs tree in a temporary folder: devices/<pci>/usbN holds each root
// hub, linked from bus/usb/devices as on a real system; other devices sit in
// bus/usb/devices under their own names.
class FakeSysfs {
 public:
  // The pid and the per-instance counter make each folder unique, and remove_all clears what a
  // crashed run left; the devices folder is created even when empty, so an empty bus can still be
  // listed.
  FakeSysfs() {
    base_ =
        fs::temp_directory_path() / ("tg_usb_tree_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(base_);
    fs::create_directories(Devices());
  }
  ~FakeSysfs() { fs::remove_all(base_); }

  // The folder handed to SysfsUsbTopology, as the system's devices folder would be.
  std::string Devices() const { return (base_ / "bus/usb/devices").string(); }

  // The controller's PCI files sit in the parent of the root hub's real folder, and the hub is
  // reached through a symlink in bus/usb/devices, as on a real system.
  void RootHub(int bus, int ports, const std::string& product = "xHCI Host Controller") {
    const fs::path pci = base_ / "devices/pci0000:00/0000:00:14.0";
    Write(pci / "vendor", "0x8086");
    Write(pci / "device", "0xa36d");
    Write(pci / "subsystem_vendor", "0x1028");
    Write(pci / "subsystem_device", "0x0869");
    Write(pci / "revision", "0x10");
    const std::string name = "usb" + std::to_string(bus);
    const fs::path hub = pci / name;
    // The standard Linux root hub ids; hub true gives bDeviceClass 09.
    DeviceFiles(hub, 0x1D6B, 0x0002, true, "Linux 6.1.0 xhci-hcd", product);
    Write(hub / "maxchild", std::to_string(ports));
    fs::create_directory_symlink(hub, fs::path(Devices()) / name);
  }

  // The name carries the path through ports, as sysfs names it: "1-1.2" is port 2 of the hub at
  // port 1 of bus 1.
  fs::path Device(const std::string& name, uint16_t vendor, uint16_t product, const std::string& maker,
                  const std::string& text) {
    const fs::path dir = fs::path(Devices()) / name;
    DeviceFiles(dir, vendor, product, false, maker, text);
    return dir;
  }

  void Hub(const std::string& name, int ports) {
    const fs::path dir = fs::path(Devices()) / name;
    // Each hub gets the same ids and texts, which the expected lines repeat.
    DeviceFiles(dir, 0x05E3, 0x0608, true, "GenesysLogic", "USB2.0 Hub");
    Write(dir / "maxchild", std::to_string(ports));
  }

  // A device folder whose descriptor is not there yet.
  void Enumerating(const std::string& name) { fs::create_directories(fs::path(Devices()) / name); }

  // The counter goes under the root hub's interface port folder (usbN/N-0:1.0/usbN-portP); a
  // nonzero count makes that port print DeviceCausedOvercurrent and count as a problem.
  void OverCurrent(int bus, int port) {
    const fs::path dir = base_ / "devices/pci0000:00/0000:00:14.0" / ("usb" + std::to_string(bus)) /
                         (std::to_string(bus) + "-0:1.0") /
                         ("usb" + std::to_string(bus) + "-port" + std::to_string(port));
    Write(dir / "over_current_count", "2");
  }

 private:
  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
  }
  static void DeviceFiles(const fs::path& dir, uint16_t vendor, uint16_t product, bool hub, const std::string& maker,
                          const std::string& text) {
    // Eight bytes hold "%04x" of a uint16_t, at most four lowercase digits, with room left for the
    // terminator.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", vendor);
    Write(dir / "idVendor", hex);
    std::snprintf(hex, sizeof hex, "%04x", product);
    Write(dir / "idProduct", hex);
    Write(dir / "bDeviceClass", hub ? "09" : "00");
    // An empty maker or text leaves that file out, as a device with no string descriptor would.
    if (!maker.empty()) Write(dir / "manufacturer", maker);
    if (!text.empty()) Write(dir / "product", text);
  }

  // Shared by every instance and bumped on each construction, so two trees in one process never
  // share a folder.
  static inline int counter_ = 0;
  fs::path base_;
};

// getline drops the newline, so a text ending in "\n" gives no empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The tree owns the nodes root points to; root stays valid until the next Build or Free.
struct Walk {
  UsbTree tree;
  UsbTreeText text;
  const UsbTreeNode* root = nullptr;

  void Run(platform::UsbTopologySource& source) {
    root = tree.Build(source);
    PrintUsbTree(root, 0, text);
  }
};

// Counters: connected 3 is the hub, the mouse and the scanner; the empty port 4 prints and counts
// nothing; the over-current port is the one problem; hubs counts the external hub only, not the
// root hub.
TEST(UsbTreeSysfs, RootHubWithAHubAndAScanner) {
  FakeSysfs sys;
  sys.RootHub(1, 4);
  sys.Hub("1-1", 4);
  sys.Device("1-1.2", 0x046D, 0xC077, "Logitech", "USB Optical Mouse");
  sys.Enumerating("1-1.3");
  sys.Device("1-2", 0x2F9A, 0x0700, "ZELK s.r.l.", "ZELK Scanner");
  sys.OverCurrent(1, 3);
  platform::SysfsUsbTopology source(sys.Devices());
  Walk walk;
  walk.Run(source);

  const std::vector<std::string> expected = {
      "--- [Port1] DeviceConnected :  GenesysLogic USB2.0 Hub VID05E3/PID0608",
      "---- [Port2] DeviceConnected :  Logitech USB Optical Mouse VID046D/PIDC077",
      "---- [Port3] DeviceEnumerating",
      "--- [Port2] DeviceConnected :  ZELK s.r.l. ZELK Scanner VID2F9A/PID0700",
      "--- [Port3] DeviceCausedOvercurrent",
  };
  EXPECT_EQ(Lines(walk.text.text), expected);
  const UsbPortCounters& n = walk.tree.Counters();
  EXPECT_EQ(n.connected, 3);
  EXPECT_EQ(n.enumerating, 1);
  EXPECT_EQ(n.failed, 0);
  EXPECT_EQ(n.problems, 1);
  EXPECT_EQ(n.hubs, 1);

  // Under ROOT comes one host controller, and under it the root hub carrying the port count read
  // from maxchild.
  ASSERT_EQ(walk.root->children.size(), 1u);
  const UsbTreeNode& hc = *walk.root->children[0];
  EXPECT_EQ(hc.kind, UsbNodeKind::HostController);
  EXPECT_EQ(hc.label, "Linux 6.1.0 xhci-hcd xHCI Host Controller");
  EXPECT_EQ(hc.pciVendor, 0x8086);
  EXPECT_EQ(hc.pciDevice, 0xA36D);
  // The subsystem device 0x0869 fills the upper 16 bits and the subsystem vendor 0x1028 the lower
  // 16.
  EXPECT_EQ(hc.pciSubsystem, 0x08691028u);
  EXPECT_EQ(hc.pciRevision, 0x10);
  ASSERT_EQ(hc.children.size(), 1u);
  EXPECT_EQ(hc.children[0]->label, "RootHub");
  EXPECT_EQ(hc.children[0]->portCount, 4);

  const UsbTreeNode* scanner = FindScannerNode(walk.root, 0x0700);
  ASSERT_NE(scanner, nullptr);
  // The node's label lacks the VID/PID suffix that its printed line carries.
  EXPECT_EQ(scanner->label, "[Port2] DeviceConnected :  ZELK s.r.l. ZELK Scanner");
  EXPECT_EQ(FindScannerNode(walk.root, 0x0600), nullptr);
  // The mouse has the product id asked for but not the scanner vendor.
  EXPECT_EQ(FindScannerNode(walk.root, 0xC077), nullptr);
}

// With no root hub at all the tree is just "ROOT"; a root hub with six empty ports still gets six
// port nodes, but none of them prints a line or counts.
TEST(UsbTreeSysfs, EmptyBus) {
  FakeSysfs sys;
  platform::SysfsUsbTopology none(sys.Devices());
  Walk nothing;
  nothing.Run(none);
  EXPECT_EQ(nothing.text.text, "");
  EXPECT_TRUE(nothing.root->children.empty());
  EXPECT_EQ(nothing.root->label, "ROOT");

  sys.RootHub(2, 6);
  platform::SysfsUsbTopology source(sys.Devices());
  Walk walk;
  walk.Run(source);
  EXPECT_EQ(walk.text.text, "");
  const UsbPortCounters& n = walk.tree.Counters();
  EXPECT_EQ(n.connected + n.enumerating + n.failed + n.problems + n.hubs, 0);
  // The path is ROOT, then the controller, then the root hub and its six ports.
  EXPECT_EQ(walk.root->children.at(0)->children.at(0)->children.size(), 6u);
  EXPECT_EQ(FindScannerNode(walk.root, 0x0700), nullptr);
}

// Five hubs are chained through port 1 (3-1, 3-1.1, … ), with the scanner at 3-1.1.1.1.1: six
// lines, the first hub at three dashes and the scanner at eight.
TEST(UsbTreeSysfs, DeepTreeFindsTheScannerAtTheBottom) {
  FakeSysfs sys;
  sys.RootHub(3, 1);
  std::string name = "3-1";
  for (int level = 0; level < 5; ++level) {
    sys.Hub(name, 1);
    name += ".1";
  }
  sys.Device(name, 0x2F9A, 0x0700, "ZELK s.r.l.", "ZELK Scanner");
  platform::SysfsUsbTopology source(sys.Devices());
  Walk walk;
  walk.Run(source);

  const std::vector<std::string> got = Lines(walk.text.text);
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "--- [Port1] DeviceConnected :  GenesysLogic USB2.0 Hub VID05E3/PID0608");
  EXPECT_EQ(got[5], "-------- [Port1] DeviceConnected :  ZELK s.r.l. ZELK Scanner VID2F9A/PID0700");
  EXPECT_EQ(walk.tree.Counters().hubs, 5);
  // Six connected: the five hubs and the scanner.
  EXPECT_EQ(walk.tree.Counters().connected, 6);
  const UsbTreeNode* scanner = FindScannerNode(walk.root, 0x0700);
  ASSERT_NE(scanner, nullptr);
  int depth = 0;
  for (const UsbTreeNode* n = scanner; n->parent; n = n->parent) ++depth;
  EXPECT_EQ(depth, 8);  // controller, root hub, five hubs, the scanner
}

// Twelve hubs are chained, but the walk stops descending at kUsbMaxHubDepth, so only that many are
// counted.
TEST(UsbTreeSysfs, HubsBeyondTheUsbDepthAreNotFollowed) {
  FakeSysfs sys;
  sys.RootHub(1, 1);
  std::string name = "1-1";
  for (int level = 0; level < 12; ++level) {
    sys.Hub(name, 1);
    name += ".1";
  }
  platform::SysfsUsbTopology source(sys.Devices());
  Walk walk;
  walk.Run(source);
  EXPECT_EQ(walk.tree.Counters().hubs, platform::kUsbMaxHubDepth);
}

// Sixty 400-character products overflow the text limit: it is marked full and ends with a "..."
// line instead of a broken line.
TEST(UsbTreeSysfs, LongTextsAreCutAtALineEnd) {
  FakeSysfs sys;
  sys.RootHub(1, 60);
  const std::string longName(400, 'x');
  for (int port = 1; port <= 60; ++port) sys.Device("1-" + std::to_string(port), 0x1234, 0x0001, "Maker", longName);
  platform::SysfsUsbTopology source(sys.Devices());
  Walk walk;
  walk.Run(source);

  const std::string& text = walk.text.text;
  EXPECT_TRUE(walk.text.full);
  EXPECT_LE(text.size(), kUsbTreeTextLimit);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "...\n");
  const std::vector<std::string> got = Lines(text);
  // The last line is the "..." marker, so only the lines before it are checked.
  for (size_t i = 0; i + 1 < got.size(); ++i) {
    // The description ("Maker " and the product) is cut to 200 characters;
    // the line keeps its ids.
    EXPECT_EQ(got[i].rfind(" VID1234/PID0001"), got[i].size() - 16) << "line " << i;
    EXPECT_LT(got[i].size(), kUsbLineLimit) << "line " << i;
    // 6 characters of "Maker ", then 191 x's, then "..." make the 200-character description.
    EXPECT_NE(got[i].find(":  Maker " + std::string(191, 'x') + "... VID"), std::string::npos) << "line " << i;
  }
  // Nothing more is added once the text is full.
  const std::string before = text;
  // Printing again onto a full text must leave it unchanged.
  PrintUsbTree(walk.root, 0, walk.text);
  EXPECT_EQ(walk.text.text, before);
}

// A label of exactly kUsbLabelLimit, printed with its ids, fills a line to exactly kUsbLineLimit,
// cut with "..." before the newline.
TEST(UsbTreeText, LinesAndLabelsStayWithinTheirLimits) {
  UsbTreeNode root;
  auto child = std::make_unique<UsbTreeNode>();
  child->parent = &root;
  child->label = std::string(kUsbLabelLimit, 'y');
  child->connection = UsbConnection{1, 1, false, 0x2F9A, 0x0700};
  root.children.push_back(std::move(child));
  UsbTreeText text;
  PrintUsbTree(&root, 0, text);
  ASSERT_EQ(text.text.size(), kUsbLineLimit);
  EXPECT_EQ(text.text.substr(kUsbLineLimit - 5), "y...\n");

  UsbTreeText top;
  PrintUsbTree(root.children[0].get(), 0, top);
  // Printed from the child itself at depth 0, the line begins with "+ " rather than dashes.
  EXPECT_EQ(top.text.substr(0, 3), "+ y");
}

// A topology given in memory, for states sysfs does not show.
class ListedTopology : public platform::UsbTopologySource {
 public:
  std::vector<platform::UsbHostController> list;
  // Each call returns a copy of the list, so the test may change list between two builds.
  std::vector<platform::UsbHostController> Controllers() override { return list; }
};

// Every port is on bus 1 and named "1-N". The status values used below are 0 empty, 1 connected, 2
// failed enumeration, 5 not enough power and 9 enumerating, as the expected lines show.
platform::UsbPort Port(int number, int status, bool hub = false, uint16_t vendor = 0, uint16_t product = 0,
                       std::string description = {}) {
  platform::UsbPort p;
  p.number = number;
  p.status = status;
  p.hub = hub;
  p.vendorId = vendor;
  p.productId = product;
  p.description = std::move(description);
  p.name = "1-" + std::to_string(number);
  return p;
}

// Both entries share the key "usb1", so the second is skipped and the scanner counts once.
TEST(UsbTreeListed, AControllerListedTwiceIsWalkedOnce) {
  platform::UsbHostController hc;
  hc.key = "usb1";
  hc.rootHubName = "usb1";
  hc.description = "Host";
  hc.ports = {Port(2, 1, false, 0x2F9A, 0x0700, "ZELK s.r.l. ZELK Scanner")};
  ListedTopology source;
  source.list = {hc, hc};
  Walk walk;
  walk.Run(source);
  EXPECT_EQ(walk.root->children.size(), 1u);
  EXPECT_EQ(walk.tree.Counters().connected, 1);
  EXPECT_EQ(walk.text.text, "--- [Port2] DeviceConnected :  ZELK s.r.l. ZELK Scanner VID2F9A/PID0700\n");
}

// The counters are given in field order: connected, failed, enumerating, problems, hubs. A hub
// port counts as a hub whatever its state; an unpowered hub prints its name but is not a problem,
// and a failed enumeration prints its description without ids.
TEST(UsbTreeListed, PortStatesCountAndPrintByTheirKind) {
  struct Case {
    const char* name;
    platform::UsbPort port;
    const char* line;  // nullptr: no line
    UsbPortCounters counters;
  };
  const Case cases[] = {
      {"failed enumeration",
       Port(1, 2, false, 0x2F9A, 0x0700, "Scanner"),
       "--- [Port1] DeviceFailedEnumeration :  Scanner",
       {0, 1, 0, 0, 0}},
      {"empty", Port(1, 0), nullptr, {}},
      {"empty hub port", Port(1, 0, true), nullptr, {0, 0, 0, 0, 1}},
      {"not enough power", Port(1, 5), "--- [Port1] DeviceNotEnoughPower", {0, 0, 0, 1, 0}},
      {"hub without power", Port(1, 5, true), "--- [Port1] DeviceNotEnoughPower :  1-1", {0, 0, 0, 0, 1}},
      {"enumerating hub", Port(1, 9, true), "--- [Port1] DeviceEnumerating :  1-1", {0, 0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UsbHostController hc;
    hc.key = "usb1";
    hc.ports = {c.port};
    ListedTopology source;
    source.list = {hc};
    Walk walk;
    walk.Run(source);
    EXPECT_EQ(walk.text.text, c.line ? std::string(c.line) + "\n" : "");
    const UsbPortCounters& n = walk.tree.Counters();
    EXPECT_EQ(n.connected, c.counters.connected);
    EXPECT_EQ(n.failed, c.counters.failed);
    EXPECT_EQ(n.enumerating, c.counters.enumerating);
    EXPECT_EQ(n.problems, c.counters.problems);
    EXPECT_EQ(n.hubs, c.counters.hubs);
    // Only a connected scanner is found.
    EXPECT_EQ(FindScannerNode(walk.root, 0x0700), nullptr);
  }
}

// A second Build drops the first tree and its counters; Free leaves no root at all.
TEST(UsbTreeListed, RebuildingForgetsThePreviousTree) {
  ListedTopology source;
  platform::UsbHostController hc;
  hc.key = "usb1";
  hc.ports = {Port(1, 1, false, 0x2F9A, 0x0700)};
  source.list = {hc};
  UsbTree tree;
  tree.Build(source);
  source.list.clear();
  const UsbTreeNode* root = tree.Build(source);
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(tree.Counters().connected, 0);
  tree.Free();
  EXPECT_EQ(tree.Root(), nullptr);
}

}  // namespace
}  // namespace tg::diagnostic
