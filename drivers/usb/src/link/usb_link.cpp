#include "tg/usb/usb_link.hpp"

#include <utility>

#include "tg/usb/protocol.hpp"

namespace tg::usb {

std::unique_ptr<UsbLink> Link_Create(UsbBackend& backend, UsbDeviceHandle* handle, const HookedInterface& itf,
                                     uint32_t packetIdSeed, uint32_t commandIdSeed, LinkBuffers spare) {
  auto link = std::make_unique<UsbLink>();
  link->backend = &backend;
  link->handle = handle;
  link->interfaceNumber = itf.number;
  link->endpointIn = itf.endpointIn;
  link->endpointOut = itf.endpointOut;
  if (spare.frame.size() == kFrameCapacity && spare.packet.size() == kPacketCapacity) {
    link->frame = std::move(spare.frame);
    link->packet = std::move(spare.packet);
  } else {
    link->frame.resize(kFrameCapacity);
    link->packet.resize(kPacketCapacity);
  }
  link->nextPacketId = packetIdSeed;
  link->nextCommandId = commandIdSeed;
  return link;
}

uint8_t* MessageBuffer() {
  static const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMessageBufferSize]);
  return buffer.get();
}

}  // namespace tg::usb
