/*
 * Builds and caches one scanner device at a time. Make turns a device type into a new device
 * through the maker functions. SelectScannerObject reuses the cached device while the type stays
 * the same; otherwise it releases it, then makes and opens a new one, trying the camera maker for
 * the slap type. Release closes the device and clears the type and fallback state.
 */
#include "tg/enrollment/scanner_factory.hpp"

#include "tg/enrollment/meltra_scanner.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/tessarigon_scanner.hpp"

namespace tg::enrollment {

ScannerMakers DefaultScannerMakers() {
  ScannerMakers m;
  m.imageLoader = [] { return std::make_unique<CAFISImageLoader>(); };
  m.sdkScanner = [](int slapMode, int rollRequest) {
    return std::make_unique<CTessarigonScanner>(slapMode, rollRequest);
  };
  m.cameraScanner = [] { return std::make_unique<camera::CMeltraScanner>(); };
  m.otherMakerScanner = [] { return std::make_unique<CRealScanSDK>(); };
  return m;
}

ScannerFactory::ScannerFactory(ScannerMakers makers) : makers_(std::move(makers)) {}

ScannerFactory::~ScannerFactory() { Release(); }

void ScannerFactory::Release() {
  if (device_) device_->Close();
  device_.reset();
  type_ = -1;
  fallback_ = false;
}

std::unique_ptr<CAFISDevice> ScannerFactory::Make(int deviceType, int flags) {
  // Keeps the masked bit itself, so a maker gets either 0 or the value of kFlagRolled.
  const int rollRequest = flags & kFlagRolled;
  switch (deviceType) {
    case kDeviceNone:
      return makers_.imageLoader ? makers_.imageLoader() : nullptr;
    case kDeviceSdk:
      return makers_.sdkScanner ? makers_.sdkScanner(0, rollRequest) : nullptr;
    case kDeviceSlap:
      // Both SDK types use the same maker and differ only in slapMode: 0 for kDeviceSdk, 1 here.
      return makers_.sdkScanner ? makers_.sdkScanner(1, rollRequest) : nullptr;
    case kDeviceOtherSdk:
      return makers_.otherMakerScanner ? makers_.otherMakerScanner() : nullptr;
    default:
      return nullptr;
  }
}

CAFISDevice* ScannerFactory::SelectScannerObject(int deviceType, int flags, AfisImageStore* store,
                                                 DeviceButtonSink buttons, int* rollFlag) {
  if (rollFlag) *rollFlag = 0;
  // A request for another type closes the cached device first, so at most one device is held.
  if (device_ && type_ != deviceType) Release();
  if (!device_) {
    bool fallback = false;
    std::unique_ptr<CAFISDevice> device = Make(deviceType, flags);
    // Any nonzero Open result counts as failure and drops the device.
    if (device && device->Open() != 0) device.reset();
    if (!device && deviceType == kDeviceSlap && makers_.cameraScanner) {
      device = makers_.cameraScanner();
      if (device && device->Open() != 0) device.reset();
      fallback = device != nullptr;
    }
    if (!device) return nullptr;
    ++opened_;
    device_ = std::move(device);
    type_ = deviceType;
    fallback_ = fallback;
  }
  device_->SetStore(store);
  // Only a camera fallback gets the button sink; for any other device it is discarded.
  if (fallback_) device_->SetDeviceButtonSink(std::move(buttons));
  // 1 only when the device can roll and the caller asked for rolled capture.
  if (rollFlag) *rollFlag = device_->IsRollCapable() && (flags & kFlagRolled) ? 1 : 0;
  return device_.get();
}

}  // namespace tg::enrollment
