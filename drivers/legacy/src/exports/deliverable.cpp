#include "exports/deliverable.hpp"

#include <string>
#include <utility>

#include "link/ftdi_libftdi.hpp"
#include "link/libusb_registry.hpp"
#include "link/socket_registry.hpp"

namespace tg::legacy {

DeliverableParts Deliverable_SystemParts() {
  DeliverableParts parts;
  const std::string folder = Link_DeviceFolderSetting();
  if (!folder.empty()) {
    parts.registry = std::make_unique<SocketFolderRegistry>(folder);
  } else {
    parts.registry = std::make_unique<LibusbRegistry>(LibusbRegistry::SettingsIds());
  }
  parts.ftdi = Ftdi_Open();
  return parts;
}

LegacyDeliverable* Deliverable_Assemble(DeliverableParts parts) {
  auto* d = new LegacyDeliverable;
  d->registry = std::move(parts.registry);
  d->ftdi = std::move(parts.ftdi);
  LinkEnvironment environment;
  environment.registry = d->registry.get();
  environment.ftdi = d->ftdi.get();
  environment.clock = parts.clock;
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

}  // namespace tg::legacy
