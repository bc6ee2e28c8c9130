// What a simulated USB device shows before it is opened and while it is:
// ids, strings, and the interfaces of configuration 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tg::sim {

// Transfer types in an endpoint's attributes.
inline constexpr uint8_t kSimBulk = 2;
inline constexpr uint8_t kSimInterrupt = 3;

struct SimEndpoint {
  uint8_t address = 0;  // bit 7 set: IN
  uint8_t attributes = kSimBulk;
};

struct SimInterface {
  uint8_t number = 0;
  uint8_t interfaceClass = 0xFF;
  std::string name;  // the interface string
  std::vector<SimEndpoint> endpoints;
};

struct SimUsbIdentity {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::vector<SimInterface> interfaces;
};

// String descriptor indexes of a simulated device.
inline constexpr uint8_t kSimManufacturerIndex = 1;
inline constexpr uint8_t kSimProductIndex = 2;
inline constexpr uint8_t kSimSerialIndex = 3;
inline constexpr uint8_t kSimFirstInterfaceIndex = 4;  // + position in interfaces

// The protocol endpoints of the simulated scanner.
inline constexpr uint8_t kSimEndpointIn = 0x81;
inline constexpr uint8_t kSimEndpointOut = 0x01;

// A current-protocol scanner: first a decoy vendor interface with three
// endpoints (which the host must skip), then "Source/Sink" with bulk
// endpoints 0x81 and 0x01.
SimUsbIdentity SimScannerIdentity();

}  // namespace tg::sim
