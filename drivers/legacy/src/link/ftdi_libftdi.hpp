// The FTDI port interface over libftdi1. The bridge library's read queue is
// kept here: a queue query reads what the bridge has (waiting at most a few
// milliseconds) into our buffer, and reads take from that buffer. The read
// task and pipe-retry roles have no counterpart and succeed; a port reset
// or cycle resets the USB device.
#pragma once

#include <memory>

#include "link/link_backends.hpp"

namespace tg::legacy {

// nullptr when libftdi1 cannot be set up; std::bad_alloc when memory runs
// out setting it up.
std::unique_ptr<FtdiApi> Ftdi_Open();

}  // namespace tg::legacy
