// UsbLink: one open scanner, from ZELKUSB_OpenDevice to ZELKUSB_CloseDevice.
// It is the C interface's opaque handle, hence in the global namespace.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "tg/usb/usb_backend.hpp"

inline constexpr uint8_t kNoInterfaceClaimed = 0xFF;

struct UsbLink {
  tg::usb::UsbBackend* backend = nullptr;
  tg::usb::UsbDeviceHandle* handle = nullptr;
  uint8_t interfaceNumber = kNoInterfaceClaimed;
  uint8_t endpointIn = 0;
  uint8_t endpointOut = 0;
  // The largest layer-0 frame, and the largest layer-0 payload (one layer-1
  // packet); allocated once per link, never per exchange.
  std::vector<uint8_t> frame;
  std::vector<uint8_t> packet;
  // Incremented before use; only these two fields may be touched outside
  // the command monitor.
  std::atomic<uint32_t> nextPacketId{0};
  std::atomic<uint32_t> nextCommandId{0};
};

namespace tg::usb {

// The vendor interface a link talks through (see ZelkHookDevice).
struct HookedInterface {
  uint8_t number = kNoInterfaceClaimed;
  uint8_t endpointIn = 0;
  uint8_t endpointOut = 0;
};

// The frame and packet buffers of a link closed earlier, kept for the next
// link so that opening a scanner again does not allocate and clear 4 MB.
struct LinkBuffers {
  std::vector<uint8_t> frame;
  std::vector<uint8_t> packet;
};

// A link with both buffers allocated, or taken from spare when it holds
// buffers of the right sizes; throws std::bad_alloc.
std::unique_ptr<UsbLink> Link_Create(UsbBackend& backend, UsbDeviceHandle* handle, const HookedInterface& itf,
                                     uint32_t packetIdSeed, uint32_t commandIdSeed, LinkBuffers spare = {});

// The process-wide message buffer of kMessageBufferSize bytes (allocated at
// first use, not cleared: an exchange reads only what it wrote or received,
// and a process that never moves an image touches a few of its pages): the
// request being sent, then the reassembled response. Shared by every link,
// so exchanges must never overlap.
uint8_t* MessageBuffer();

}  // namespace tg::usb
