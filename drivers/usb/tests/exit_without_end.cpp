// A host that starts a driver session and exits without VANTY_End: the
// process must end with its own exit status. Run by CTest as
//   exit_without_end unplugged   (no scanner: the open fails)
//   exit_without_end open        (a channel left open)
// on the simulated bus. Exits 0 when the driver answered as expected;
// a session left running must not abort the process on its way out.
#include <cstdio>
#include <cstring>

#include "sim_scanner.h"
#include "tg/sim/sim_scanner_bus.hpp"
#include "tg/usb/session.hpp"
#include "tg/usb/vanty_state.hpp"
#include "vanty.h"

int main(int argc, char** argv) {
  const bool plugged = argc == 2 && std::strcmp(argv[1], "open") == 0;
  if (argc != 2 || (!plugged && std::strcmp(argv[1], "unplugged") != 0)) {
    std::fprintf(stderr, "usage: %s unplugged|open\n", argv[0]);
    return 2;
  }
  tg::usb::Session_SetBackend(&tg::sim::SimScanner_Bus());
  if (SimScanner_SetPlugged(plugged ? 1 : 0) != SIMSCANNER_OK) return 3;

  if (const int r = VANTY_Init(); r != tg::usb::kVantyOk) {
    std::fprintf(stderr, "VANTY_Init: %d\n", r);
    return 4;
  }
  const int expected = plugged ? tg::usb::kVantyOk : tg::usb::kVantyNoScanner;
  if (const int r = VANTY_OpenChannel(); r != expected) {
    std::fprintf(stderr, "VANTY_OpenChannel: %d, expected %d\n", r, expected);
    return 5;
  }
  return 0;  // no VANTY_End
}
