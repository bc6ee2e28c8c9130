// The production USB backend: libusb-1.0.
#pragma once

#include "tg/usb/usb_backend.hpp"

namespace tg::usb {

// The process-wide libusb backend (stateless; contexts are libusb's own).
UsbBackend& LibusbBackend_Instance();

}  // namespace tg::usb
