// ZelkUsbStatus in C++ code, and the mapping of USB library results.
#pragma once

#include "zelkusb.h"

namespace tg::usb {

// A negative USB library result n becomes 200 - n (time-out -7 gives 207), a
// positive one 100 + n, and 0 stays 0.
constexpr int Status_FromUsb(int result) {
  if (result < 0) return ZELKUSB_USB_NEGATIVE_BASE - result;
  if (result > 0) return ZELKUSB_USB_POSITIVE_BASE + result;
  return ZELKUSB_OK;
}

// The statuses of memory that could not be had: the driver's own, or the
// USB library's LIBUSB_ERROR_NO_MEM (-11) mapped.
constexpr int kUsbNoMemoryStatus = ZELKUSB_USB_NEGATIVE_BASE + 11;
constexpr bool Status_IsNoMemory(int status) { return status == ZELKUSB_ERR_NO_MEMORY || status == kUsbNoMemoryStatus; }

}  // namespace tg::usb
