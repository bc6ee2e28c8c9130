// A legacy driver session wired to the simulated legacy scanner over one of
// the three links: a serial port on a pseudo-terminal, an FTDI bridge of the
// fake bridge library (on a fake clock), or the kernel-driver pipes of a
// socket folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "link/socket_registry.hpp"
#include "session/session.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/legacy/fake_ftdi.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"
#include "tg/sim/legacy/scanner_endpoints.hpp"

namespace tg::legacy::testing {

enum class Transport { kSerial, kFtdi, kPipes };

inline const char* TransportName(Transport t) {
  return t == Transport::kSerial ? "serial" : t == Transport::kFtdi ? "ftdi" : "pipes";
}

// A scanner of the family with a width x height sensor and a second image
// of half its size, on protocol variant 4 as a bridge's row starts it.
inline sim::legacy::LegacyProfile ScannerOfSize(int family, int width, int height, int variant = 4) {
  sim::legacy::LegacyProfile p;
  p.family = family;
  p.variant = variant;
  p.width = width;
  p.height = height;
  p.secondWidth = width / 2;
  p.secondHeight = height / 2;
  return p;
}

// A fresh temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/legacy-rig-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct LegacyRig {
  // Generous: the pseudo-terminal and the sockets run on real time, and a
  // loaded machine must not turn a reply into a time-out.
  static constexpr uint32_t kTimeoutMs = 10000;

  LegacyRig(Transport t, sim::legacy::LegacyProfile profile) : transport(t), scanner(profile) {
    LinkEnvironment env;
    switch (t) {
      case Transport::kSerial:
        pty = std::make_unique<sim::legacy::PtyScanner>(scanner);
        env.serialDevice = [path = pty->DevicePath()](int) { return path; };
        port = 10;
        break;
      case Transport::kFtdi:
        ftdi = std::make_unique<sim::legacy::FakeFtdi>(clock);
        ftdi->AddDevice(&scanner, "FT0001");
        env.ftdi = ftdi.get();
        env.clock = &clock;
        break;
      case Transport::kPipes:
        registry = std::make_unique<SocketFolderRegistry>(folder.Path());
        pipes = std::make_unique<sim::legacy::SocketFolderScanner>(scanner, folder.Path(), Link_ClassName(0), "dev0");
        env.registry = registry.get();
        break;
    }
    session = std::make_unique<Session>(env);
  }
  ~LegacyRig() {
    session.reset();  // the link goes before the scanner's endpoints
  }

  int Open(uint32_t timeoutMs = kTimeoutMs) {
    int r = session->Link().Open(port, 0, timeoutMs);
    if (r == 0) session->SetLink(port, 0, scanner.Profile().variant, scanner.Profile().byteOrder);
    session->SetSensor(
        {scanner.Profile().width, scanner.Profile().height, scanner.Profile().elementType, scanner.Profile().family});
    return r;
  }

  Transport transport;
  uint16_t port = 0;
  platform::FakeClock clock{1000};
  TempFolder folder;
  sim::legacy::LegacyScanner scanner;
  std::unique_ptr<sim::legacy::PtyScanner> pty;
  std::unique_ptr<sim::legacy::FakeFtdi> ftdi;
  std::unique_ptr<SocketFolderRegistry> registry;
  std::unique_ptr<sim::legacy::SocketFolderScanner> pipes;
  std::unique_ptr<Session> session;
};

}  // namespace tg::legacy::testing
