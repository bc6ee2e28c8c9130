// The kernel driver's device interfaces with simulated legacy scanners
// behind their pipes, on a fake clock: a read that finds nothing waits its
// whole time-out on the clock, as a pipe read of a silent scanner does, so
// the driver's time limits over the pipes run without waiting.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/link_backends.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace tg::sim::legacy {

class FakePipes final : public tg::legacy::DeviceInterfaceRegistry {
 public:
  explicit FakePipes(platform::FakeClock& clock) : clock_(clock) {}

  // An interface of the class (0 to 13) with the scanner behind it, listed
  // after the class's others; returns its path.
  std::string AddInterface(int classIndex, LegacyScanner* scanner);

  bool Available() override { return true; }
  std::vector<std::string> List(int classIndex) override;
  std::unique_ptr<tg::legacy::PipePair> Open(const std::string& path, tg::legacy::IoError* error) override;

 private:
  platform::FakeClock& clock_;
  std::map<int, std::vector<std::string>> classes_;
  std::map<std::string, LegacyScanner*> scanners_;
};

}  // namespace tg::sim::legacy
