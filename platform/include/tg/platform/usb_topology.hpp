// The USB tree as the system shows it: host controllers, their root hubs,
// hub ports and what hangs on them, in place of the Windows device set-up
// interface, the configuration manager and the hub I/O controls.
//
// The Linux form reads sysfs (/sys/bus/usb/devices). Each root hub "usbN"
// stands for one host controller, whose PCI ids come from its parent device;
// a hub's ports are 1 to its "maxchild"; a device on port p of hub "B-P"
// is the entry "B-P.p" (of root hub usbB: "B-p"). A test points the source
// at a folder that holds a fake tree of the same shape; so does the
// environment variable TESSARIGON_USB_DEVICES for the programs of a process
// (the simulated build serves its simulated bus there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tg::platform {

// Connection status of a port, numbered as the hub queries number them.
inline constexpr int kUsbPortEmpty = 0;
inline constexpr int kUsbPortConnected = 1;
inline constexpr int kUsbPortFailedEnumeration = 2;
inline constexpr int kUsbPortOvercurrent = 4;
inline constexpr int kUsbPortEnumerating = 9;

// Hubs hang at most this deep below a root hub (the USB limit is five tiers
// of external hubs); anything deeper in a tree is not followed.
inline constexpr int kUsbMaxHubDepth = 7;

struct UsbPort {
  int number = 0;  // 1-based port number on its hub
  int status = kUsbPortEmpty;
  bool hub = false;  // the attached device is a hub (device class 9)
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string name;            // the attached device's own name ("1-2.3"); empty when none
  std::string description;     // "manufacturer product" of the attached device, or empty
  std::vector<UsbPort> ports;  // a hub's own ports
};

struct UsbHostController {
  std::string key;          // unique per controller ("usb1")
  std::string description;  // "manufacturer product" of the root hub, or empty
  std::string instanceId;   // "PCI\VEN_8086&DEV_A36D&SUBSYS_...&REV_10" or empty
  uint16_t pciVendor = 0;
  uint16_t pciDevice = 0;
  uint32_t pciSubsystem = 0;  // subsystem device << 16 | subsystem vendor
  uint8_t pciRevision = 0;
  std::string rootHubName;  // "usb1"
  std::vector<UsbPort> ports;
};

class UsbTopologySource {
 public:
  virtual ~UsbTopologySource() = default;
  // Every host controller with its ports; an unreadable element is left out,
  // never reported as a failure.
  virtual std::vector<UsbHostController> Controllers() = 0;
};

inline constexpr const char* kSysfsUsbDevices = "/sys/bus/usb/devices";
inline constexpr const char* kUsbDevicesVariable = "TESSARIGON_USB_DEVICES";

// The folder the tree is read from: $TESSARIGON_USB_DEVICES when set and not
// empty, else kSysfsUsbDevices.
std::string UsbDevicesRoot();

// Reads the tree under root (UsbDevicesRoot(), or a test folder). Root hubs
// are taken in the order of their bus numbers, ports in port order.
//
// sysfs cannot show a port whose device failed enumeration; a device entry
// whose descriptor cannot be read yet counts as enumerating, and an empty
// port whose over-current count is above zero reports the over-current
// status.
class SysfsUsbTopology final : public UsbTopologySource {
 public:
  explicit SysfsUsbTopology(std::string root = UsbDevicesRoot()) : root_(std::move(root)) {}
  std::vector<UsbHostController> Controllers() override;

 private:
  std::string root_;
};

}  // namespace tg::platform
