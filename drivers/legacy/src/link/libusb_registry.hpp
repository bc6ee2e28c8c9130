// The kernel driver's device interfaces over libusb: an interface class is a
// USB vendor and product id (settings LegacyUsbClass0 .. LegacyUsbClass13,
// "vvvv:pppp" in hex; classes without one have no interfaces), an interface
// is a device of that id ("usb:<bus>-<port>.<port>..."), its read pipe the
// first bulk IN endpoint of interface 0 and its write pipe the first bulk
// OUT endpoint. Resetting the read pipe clears its halt.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "link/link_backends.hpp"

struct libusb_context;

namespace tg::legacy {

class LibusbRegistry final : public DeviceInterfaceRegistry {
 public:
  // Vendor and product id by class index.
  using ClassIds = std::map<int, std::pair<uint16_t, uint16_t>>;
  explicit LibusbRegistry(ClassIds ids);
  ~LibusbRegistry() override;
  bool Available() override { return context_ != nullptr; }
  std::vector<std::string> List(int classIndex) override;
  std::unique_ptr<PipePair> Open(const std::string& path, IoError* error) override;

  // The ids the settings give.
  static ClassIds SettingsIds();

 private:
  libusb_context* context_ = nullptr;
  ClassIds ids_;
};

}  // namespace tg::legacy
