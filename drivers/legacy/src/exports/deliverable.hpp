// libvanty_legacy_64.so put together: every export reaches the driver
// through Driver(), whose first call assembles the whole deliverable in one
// function (Deliverable_Assemble) a reader can follow: the link's outside
// parts, the session over them, the driver over the session, the parameter
// state and the image calls, and what each is wired to.
#pragma once

#include <memory>

#include "interface/imaging_calls.hpp"
#include "interface/legacy_driver.hpp"
#include "interface/param_calls.hpp"
#include "link/link_backends.hpp"
#include "session/session.hpp"
#include "tg/platform/clock.hpp"

namespace tg::legacy {

struct LegacyDeliverable {
  // The kernel driver's device interfaces and the FTDI bridge library.
  std::unique_ptr<DeviceInterfaceRegistry> registry;
  std::unique_ptr<FtdiApi> ftdi;
  // The link, the frame buffer, the data-link test case and the request
  // thread of the process.
  std::unique_ptr<Session> session;
  // The session, selection, channel and device-list calls.
  std::unique_ptr<LegacyDriver> driver;
  // What the parameter calls keep between calls.
  ParamState params;
  // The capture, transfer and image-setting calls.
  std::unique_ptr<ImagingCalls> imaging;
};

// What the deliverable runs on from outside the driver.
struct DeliverableParts {
  std::unique_ptr<DeviceInterfaceRegistry> registry;
  std::unique_ptr<FtdiApi> ftdi;
  platform::Clock* clock = nullptr;  // the system clock when unset
};

// The system's parts: the kernel driver's pipes as the socket folder the
// settings name, else libusb bulk endpoints; FTDI bridges through libftdi1;
// the system clock. (Serial port n is the device the settings name, else
// /dev/ttyS<n-1>: the link's own default.)
DeliverableParts Deliverable_SystemParts();

// The deliverable over the parts given, never destroyed.
LegacyDeliverable* Deliverable_Assemble(DeliverableParts parts);

// The deliverable of this process, assembled by the first call and never
// destroyed: exports may still run from other threads while the process
// exits, and VANTY_End only stops the request thread. The library's is made
// of the system's parts (process_deliverable.cpp); a test program that links
// the exports makes its own of simulated parts.
LegacyDeliverable& Driver();

}  // namespace tg::legacy
