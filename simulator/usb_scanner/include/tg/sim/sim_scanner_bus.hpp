// The process-wide simulated USB bus with one simulated scanner, which the
// SimScanner_* control functions act on. A driver wired to the simulator
// hands this bus to its USB seam.
#pragma once

#include "tg/sim/sim_usb_backend.hpp"

namespace tg::sim {

// Made at first use, lives until the process ends.
SimUsbBackend& SimScanner_Bus();
SimUsbDevice& SimScanner_BusDevice();
// Plugs the first count legacy scanners' entries (made as needed) and pulls
// the others.
void SimScanner_PlugLegacyScanners(int count);

}  // namespace tg::sim
