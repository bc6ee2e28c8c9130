// ZELK_DiagnosticTool: for now the USB tree and the driver-level scanner
// tests, printed to standard output.
//   --usb-tree [root]   the USB tree and its port counters (root: a sysfs
//                       devices folder, /sys/bus/usb/devices by default)
//   --scanner           connection, configuration and sensor tests
#include <cstdio>
#include <cstring>
#include <string>

#include "tg/diagnostic/scanner_tests.hpp"
#include "tg/diagnostic/usb_tree.hpp"
#include "tg/platform/clock.hpp"

namespace {

using namespace tg::diagnostic;

int printUsbTree(const char* root) {
  tg::platform::SysfsUsbTopology source(root ? root : tg::platform::kSysfsUsbDevices);
  UsbTree tree;
  UsbTreeText text;
  PrintUsbTree(tree.build(source), 0, text);
  const UsbPortCounters& n = tree.counters();
  std::printf("%s", text.text.c_str());
  std::printf("%2d connected\n%2d still enumerating\n%2d failed enumeration\n%2d USB ports with problems\n",
              n.connected, n.enumerating, n.failed, n.problems);
  return 0;
}

int runScannerTests() {
  auto context = CreateTestContext(LinkedVantyApi(), tg::platform::SystemClock::instance());
  ReportText text(1'000'000);
  int status = ConnectionTest(*context, 0, text);
  if (status == 0) {
    int fg = 0, redGreen = 0;
    status = ConfigurationTest(*context, text, &fg, &redGreen);
    if (status == 0) status = SensorTest(*context, text);
  }
  const int closed = CloseTestChannel(*context);
  std::printf("%s", text.str().c_str());
  return status != 0 ? status : closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--usb-tree") == 0) return printUsbTree(argc >= 3 ? argv[2] : nullptr);
  if (argc >= 2 && std::strcmp(argv[1], "--scanner") == 0) return runScannerTests() == 0 ? 0 : 1;
  std::fprintf(stderr, "usage: %s --usb-tree [sysfs devices folder] | --scanner\n", argv[0]);
  return 2;
}
