#include "session/process_session.hpp"

#include <memory>

#include "link/ftdi_libftdi.hpp"
#include "link/libusb_registry.hpp"
#include "link/socket_registry.hpp"

namespace tg::legacy {

namespace {

struct ProcessBackends {
  std::unique_ptr<DeviceInterfaceRegistry> registry;
  std::unique_ptr<FtdiApi> ftdi;
  ProcessBackends() {
    std::string folder = Link_DeviceFolderSetting();
    if (!folder.empty())
      registry = std::make_unique<SocketFolderRegistry>(folder);
    else
      registry = std::make_unique<LibusbRegistry>(LibusbRegistry::SettingsIds());
    ftdi = Ftdi_Open();
  }
};

}  // namespace

Session& Session_Process() {
  // Never destroyed: exports may still run from other threads while the
  // process exits, and the request thread is stopped by VANTY_End.
  static ProcessBackends* backends = new ProcessBackends();
  static Session* session = [] {
    LinkEnvironment env;
    env.registry = backends->registry.get();
    env.ftdi = backends->ftdi.get();
    return new Session(env);
  }();
  return *session;
}

}  // namespace tg::legacy
