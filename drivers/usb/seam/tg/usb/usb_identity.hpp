// How a current-protocol scanner shows itself on the USB bus. The vendor id
// is the one constant that the driver, the USB tree count and the diagnostic
// program all search for.
#pragma once

#include <cstdint>

namespace tg::usb {

inline constexpr uint16_t ScannerVendorId = 0x2F9A;
inline constexpr uint16_t kCurrentScannerProductId = 0x0700;

inline constexpr const char* kScannerManufacturer = "ZELK s.r.l.";
inline constexpr const char* kScannerProduct = "ZELK Scanner";

// The protocol interface: vendor class, exactly two endpoints, this string.
inline constexpr uint8_t kVendorInterfaceClass = 0xFF;
inline constexpr int kProtocolInterfaceEndpoints = 2;
inline constexpr const char* kProtocolInterfaceName = "Source/Sink";
inline constexpr uint8_t kProtocolConfigIndex = 0;

// Bit 1 of bmAttributes: bulk (2) or interrupt (3) transfers.
inline constexpr uint8_t kEndpointBulkOrInterruptBit = 0x02;

}  // namespace tg::usb
