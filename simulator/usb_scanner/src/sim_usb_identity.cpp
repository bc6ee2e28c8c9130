#include "tg/sim/sim_usb_identity.hpp"

#include "tg/usb/usb_identity.hpp"

namespace tg::sim {

SimUsbIdentity SimScannerIdentity() {
  SimUsbIdentity id;
  id.vendorId = usb::ScannerVendorId;
  id.productId = usb::kCurrentScannerProductId;
  id.manufacturer = usb::kScannerManufacturer;
  id.product = usb::kScannerProduct;
  id.serial = "SIM-0001";
  SimInterface decoy;
  decoy.number = 0;
  decoy.name = usb::kProtocolInterfaceName;
  decoy.endpoints = {{0x82, kSimBulk}, {0x02, kSimBulk}, {0x83, kSimInterrupt}};
  SimInterface protocol;
  protocol.number = 1;
  protocol.name = usb::kProtocolInterfaceName;
  protocol.endpoints = {{kSimEndpointIn, kSimBulk}, {kSimEndpointOut, kSimBulk}};
  id.interfaces = {decoy, protocol};
  return id;
}

}  // namespace tg::sim
