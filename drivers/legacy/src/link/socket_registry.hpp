// The kernel driver's device interfaces as a folder of Unix sockets: one
// sub-folder per interface class (named by Link_ClassName), in it one folder
// per interface with the stream sockets PIPE00 (the scanner's replies),
// PIPE01 (the host's requests) and CTL (pipe controls, records of u32 code
// and u32 value, little-endian; the device sends kControlTransferFailed back
// on it when a request failed inside it, which fails the host's read of the
// reply as a failed USB transfer does: 110, the link kept open). The
// simulated legacy scanner serves such a folder; the setting
// LegacyDeviceFolder (or $VANTY_LEGACY_DEVDIR) names it.
#pragma once

#include <string>

#include "link/link_backends.hpp"

namespace tg::legacy {

inline constexpr uint32_t kControlResetPipe = 0x220004;
inline constexpr uint32_t kControlTransferSize = 0x220014;
inline constexpr uint32_t kControlTransferFailed = 0x2200FF;

class SocketFolderRegistry final : public DeviceInterfaceRegistry {
 public:
  explicit SocketFolderRegistry(std::string root) : root_(std::move(root)) {}
  bool Available() override;
  std::vector<std::string> List(int classIndex) override;
  std::unique_ptr<PipePair> Open(const std::string& path, IoError* error) override;

 private:
  std::string root_;
};

// The folder the settings name, or empty.
std::string Link_DeviceFolderSetting();

}  // namespace tg::legacy
