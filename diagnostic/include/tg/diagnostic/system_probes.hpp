// The system's answers for the diagnostic program: versions read from the
// deliverables' files by name (the program's own folder first, then the
// library folders; nothing is loaded to read them), the user's language from
// the locale, the operating system from os-release and uname, the USB access
// layer's version from libusb.
#pragma once

#include <string>
#include <string_view>

#include "tg/diagnostic/diag_ports.hpp"

namespace tg::diagnostic {

// The operating system from an os-release file: its PRETTY_NAME (else
// NAME, else VERSION) cut at the first '|', the kernel release as build and
// the architecture from the pointer size.
int ReadOperatingSystem(const std::string& osReleasePath, OsInfo& info);
// The name of an os-release text as above; empty when it names none.
std::string OsReleaseName(std::string_view text);

class LinuxSystemProbes final : public SystemProbes {
 public:
  explicit LinuxSystemProbes(std::string osRelease = "/etc/os-release") : osRelease_(std::move(osRelease)) {}
  bool ItalianUser() override;
  int FileVersionOf(const std::string& windowsName, FileVersion& version) override;
  int UsbDriverVersion(FileVersion& version) override;
  int OperatingSystem(OsInfo& info) override;
  LocalDate Today() override;

 private:
  std::string osRelease_;
};

}  // namespace tg::diagnostic
