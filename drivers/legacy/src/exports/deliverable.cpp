#include "exports/deliverable.hpp"

#include <string>

#include "link/ftdi_libftdi.hpp"
#include "link/libusb_registry.hpp"
#include "link/socket_registry.hpp"

namespace tg::legacy {
namespace {

LegacyDeliverable* AssembleDeliverable() {
  auto* d = new LegacyDeliverable;
  // The kernel driver's pipes: the socket folder the settings name, else
  // libusb bulk endpoints. FTDI bridges: libftdi1. Serial port n: the device
  // the settings name, else /dev/ttyS<n-1> (the link's default). The clock:
  // the system's.
  const std::string folder = Link_DeviceFolderSetting();
  if (!folder.empty()) {
    d->registry = std::make_unique<SocketFolderRegistry>(folder);
  } else {
    d->registry = std::make_unique<LibusbRegistry>(LibusbRegistry::SettingsIds());
  }
  d->ftdi = Ftdi_Open();
  LinkEnvironment environment;
  environment.registry = d->registry.get();
  environment.ftdi = d->ftdi.get();
  d->session = std::make_unique<Session>(environment);
  d->driver = std::make_unique<LegacyDriver>(*d->session);
  // The recovery ladder and the link set-up write scanner parameters
  // through the parameter calls.
  Params_Attach(*d->driver, d->params);
  // The channel open and the selection run the image calls' steps.
  d->imaging = std::make_unique<ImagingCalls>(*d->driver, d->params);
  d->driver->SetImageSettingHooks(ImagingCalls_Hooks([d]() -> ImagingCalls& { return *d->imaging; }));
  return d;
}

}  // namespace

LegacyDeliverable& Driver() {
  static LegacyDeliverable* deliverable = AssembleDeliverable();
  return *deliverable;
}

}  // namespace tg::legacy
