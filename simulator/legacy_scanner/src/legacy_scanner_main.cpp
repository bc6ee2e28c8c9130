// The simulated legacy scanner as a program, until it is interrupted: it
// serves a socket folder as the kernel driver's pipes of one interface, for
// programs that load the legacy driver with the setting LegacyDeviceFolder
// (or $VANTY_LEGACY_DEVDIR) pointing at the folder; or, with --pty, a
// pseudo-terminal as a serial port, for programs whose settings name the
// terminal as the device of a serial port (LegacySerialDevice<n>). Its first
// line names what it serves: "serving <interface path or terminal>".
//
//   legacy_scanner_sim (--folder DIR [--class N] [--name NAME] | --pty) [--variant V]
//                      [--byte-order 1|2] [--family F] [--element-type E] [--width W] [--height H]
//                      [--finger] [--finger-at-capture N] [--roll FRAMES]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "link/link.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "tg/sim/legacy/scanner_endpoints.hpp"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: legacy_scanner_sim (--folder DIR [--class N] [--name NAME] | --pty) [--variant V]\n"
               "       [--byte-order 1|2] [--family F] [--element-type E] [--width W] [--height H]\n"
               "       [--finger] [--finger-at-capture N] [--roll FRAMES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder, name = "scanner0";
  int classIndex = 0;
  bool finger = false, pty = false;
  int fingerAtCapture = 0;
  int rollFrames = 0;
  tg::sim::legacy::LegacyProfile profile;
  // A scanner speaks the byte order and variant of the interface class it
  // shows as, unless told otherwise: the host frames its requests and reads
  // the replies by the class's link setting.
  int variant = 0, byteOrder = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--finger") {
      finger = true;
      continue;
    }
    if (arg == "--pty") {
      pty = true;
      continue;
    }
    if (!hasValue) return Usage();
    if (arg == "--folder") {
      folder = argv[++i];
    } else if (arg == "--name") {
      name = argv[++i];
    } else if (arg == "--class") {
      classIndex = std::atoi(argv[++i]);
    } else if (arg == "--variant") {
      variant = std::atoi(argv[++i]);
    } else if (arg == "--byte-order") {
      byteOrder = std::atoi(argv[++i]);
    } else if (arg == "--family") {
      profile.family = std::atoi(argv[++i]);
    } else if (arg == "--element-type") {
      profile.elementType = std::atoi(argv[++i]);
    } else if (arg == "--width") {
      profile.width = std::atoi(argv[++i]);
      profile.secondWidth = profile.width / 2;
    } else if (arg == "--height") {
      profile.height = std::atoi(argv[++i]);
      profile.secondHeight = profile.height / 2;
    } else if (arg == "--finger-at-capture") {
      fingerAtCapture = std::atoi(argv[++i]);
    } else if (arg == "--roll") {
      rollFrames = std::atoi(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (folder.empty() == !pty || classIndex < 0 || classIndex >= tg::legacy::kInterfaceClasses || profile.width < 32 ||
      profile.height < 32 || profile.width > 4000 || profile.height > 4000)
    return Usage();
  // On a serial port the host starts with the link setting of the serial
  // driver number (byte order 2, variant 3), as VANTY_HostConfig picks it for
  // a serial port code.
  const tg::legacy::LinkTriple link = pty ? tg::legacy::LinkTriple{2, 3, 2} : tg::legacy::Link_ClassTriple(classIndex);
  profile.variant = variant ? variant : link.variant;
  profile.byteOrder = byteOrder ? byteOrder : link.byteOrder;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  tg::sim::legacy::LegacyScanner scanner(profile);
  // A scanner in use holds the background of its empty platen; hosts
  // compensate every capture with it.
  scanner.StoreBackground();
  scanner.SetFingerOn(finger);
  if (fingerAtCapture > 0) scanner.SetFingerOnAtCapture(fingerAtCapture);
  if (rollFrames > 0) scanner.StartRoll(rollFrames);
  try {
    auto serve = [](const std::string& what) {
      std::printf("serving %s\n", what.c_str());
      std::fflush(stdout);
      while (!stopRequested) ::pause();
    };
    if (pty) {
      tg::sim::legacy::PtyScanner endpoint(scanner);
      serve(endpoint.DevicePath());
    } else {
      tg::sim::legacy::SocketFolderScanner endpoint(scanner, folder, tg::legacy::Link_ClassName(classIndex), name);
      serve(endpoint.InterfacePath());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "legacy_scanner_sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
