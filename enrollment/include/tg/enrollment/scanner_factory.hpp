// The scanner object of the dialog: one object is kept for the whole
// process with its device type, reused while the dialogs ask for that type
// and closed and destroyed when one asks for another. Device type 2 falls
// back from the SDK's slap scanner to the camera scanner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tg/enrollment/afis_device.hpp"

namespace tg::enrollment {

// How each kind of device object is made; an empty maker makes none.
struct ScannerMakers {
  std::function<std::unique_ptr<CAFISDevice>()> imageLoader;
  // slapMode 1 for the slap scanner; rollRequest the dialog's rolled flag.
  std::function<std::unique_ptr<CAFISDevice>(int slapMode, int rollRequest)> sdkScanner;
  std::function<std::unique_ptr<CAFISDevice>()> cameraScanner;
  std::function<std::unique_ptr<CAFISDevice>()> otherMakerScanner;
};

// The makers of the library: the image loader, the SDK scanner over the
// SDK of the process, the camera scanner over the process's camera and the
// other maker's scanner.
ScannerMakers DefaultScannerMakers();

class ScannerFactory {
 public:
  explicit ScannerFactory(ScannerMakers makers);
  // Closes and destroys the kept object.
  ~ScannerFactory();
  ScannerFactory(const ScannerFactory&) = delete;
  ScannerFactory& operator=(const ScannerFactory&) = delete;

  // The opened object for an AfisDeviceType, writing into store; null when
  // none opens. *rollFlag (may be null) becomes 1 when the object rolls and
  // flags ask for rolled fingers. buttons receives the camera scanner's
  // button actions.
  CAFISDevice* SelectScannerObject(int deviceType, int flags, AfisImageStore* store, DeviceButtonSink buttons,
                                   int* rollFlag);
  // Closes and destroys the kept object.
  void Release();

  CAFISDevice* Cached() const { return device_.get(); }
  int CachedType() const { return type_; }
  bool FellBack() const { return fallback_; }
  // How many objects have been opened and kept so far.
  uint64_t OpenedCount() const { return opened_; }

 private:
  std::unique_ptr<CAFISDevice> Make(int deviceType, int flags);

  ScannerMakers makers_;
  std::unique_ptr<CAFISDevice> device_;
  int type_ = -1;
  bool fallback_ = false;
  uint64_t opened_ = 0;
};

}  // namespace tg::enrollment
