// Layer 2: the generic command exchange. A request carries a command type, a
// fresh command id and the largest response payload the host accepts; the
// response echoes type and id and carries a device status.
#pragma once

#include <cstdint>

#include "tg/usb/usb_link.hpp"

namespace tg::usb {

struct Layer2Result {
  uint32_t responseLength = 0;  // the full payload length the scanner sent
  uint32_t deviceStatus = 0;
};

// One complete exchange through the process-wide message buffer; the caller
// holds the command monitor. Up to capacity response bytes go to response.
// takesDeviceStatus only chooses how a non-zero device status is logged
// (warning when the caller handles it, error otherwise).
// Returns 0; ZELKUSB_ERR_DEVICE_STATUS for a non-zero device status (in
// out.deviceStatus); ZELKUSB_ERR_ARGUMENT for a request too long;
// ZELKUSB_ERR_LAYER0 to ZELKUSB_ERR_LAYER2 for protocol errors; mapped USB
// statuses.
int Layer2_HandleGenericCommand(UsbLink& link, uint8_t commandType, const uint8_t* request, uint32_t requestLength,
                                bool withCrc, uint8_t* response, uint32_t capacity, bool takesDeviceStatus,
                                Layer2Result& out);

}  // namespace tg::usb
