#include "tg/enrollment/afis_module.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tg/enrollment/camera/camera_driver.hpp"
#include "tg/enrollment/meltra_scanner.hpp"
#include "tg/enrollment/scanner_factory.hpp"

namespace tg::enrollment {
namespace {

// The owner of the module's objects. Its members are torn down in the
// reverse of their order here.
struct AfisModule {
  AfisModule() { Afis_InstallSlapTools(); }

  AfisImageStore store;

  ModuleTools tools;

  std::mutex cameraLock;
  std::unique_ptr<camera::CameraDriver> camera;  // made on first use: its buffers are large

  std::mutex scannersLock;
  ScannerFactory scanners{DefaultScannerMakers()};
  uint64_t closedAtExit = 0;  // the factory's count of opened objects when a handler was last registered
};

AfisModule& Module() {
  static AfisModule module;
  return module;
}

std::atomic<ExitHold> gExitHold{nullptr};

void CloseScanner() {
  if (const ExitHold hold = gExitHold) hold();
  AfisModule& m = Module();
  std::lock_guard<std::mutex> lock(m.scannersLock);
  m.scanners.Release();
}

}  // namespace

AfisImageStore& Afis_Store() { return Module().store; }

SlapTools& Afis_ModuleTools(std::unique_lock<std::mutex>& lock) { return Module().tools.Get(lock); }

std::vector<uint8_t>& Afis_ModuleCrop(const std::unique_lock<std::mutex>& lock) { return Module().tools.Crop(lock); }

void Afis_ResetModuleTools() { Module().tools.Reset(); }

CAFISDevice* Afis_SelectScannerObject(int deviceType, int flags, AfisImageStore* store, DeviceButtonSink buttons,
                                      int* rollFlag) {
  AfisModule& m = Module();
  std::lock_guard<std::mutex> lock(m.scannersLock);
  CAFISDevice* device = m.scanners.SelectScannerObject(deviceType, flags, store, std::move(buttons), rollFlag);
  // Registered from a library, the handler also runs when it is unloaded.
  const uint64_t opened = m.scanners.OpenedCount();
  if (device && opened != m.closedAtExit && std::atexit(&CloseScanner) == 0) m.closedAtExit = opened;
  return device;
}

void Afis_SetExitHold(ExitHold hold) { gExitHold = hold; }

namespace camera {

CameraDriver& CameraDriver_Process() {
  AfisModule& m = Module();
  std::lock_guard<std::mutex> lock(m.cameraLock);
  if (!m.camera) m.camera = std::make_unique<CameraDriver>();
  return *m.camera;
}

}  // namespace camera
}  // namespace tg::enrollment
