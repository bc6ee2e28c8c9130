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

}  // namespace tg::usb
