// The one session of the process that the VANTY_* exports use: made on first
// use with the production backends (the system clock, the socket folder the
// settings name for the kernel driver's pipes or else libusb bulk endpoints,
// libftdi1 for FTDI bridges, the device the settings name for serial port n,
// else /dev/ttyS<n-1>) and kept until the process ends, so the
// link, the frame buffer and the data-link test case are process-wide.
// VANTY_End stops its request thread; it never destroys it.
#pragma once

#include "session/session.hpp"

namespace tg::legacy {

Session& Session_Process();

}  // namespace tg::legacy
