#include "tg/acquisition/scanner_channel.hpp"

namespace tg::acquisition {
namespace {

// The driver's status: a session that did not start is not a binding, and
// the next operation starts it again.
int StartDriverSession(LibraryState& lib) {
  const int status = Driver_Call(lib.driver.Init);
  RecordDriverError(lib, status);
  // A new session may find the scanner in any state.
  Leds_ForgetCaches(lib.leds);
  return status;
}

// Tells the driver which scanner the next session is for; ids of 900 and
// above are slots of the legacy driver's device list.
void SelectScanner(LibraryState& lib) {
  const int id = lib.channel.activeScannerId;
  if (id > kLastPlainScannerId) {
    Driver_Call(lib.driver.SetBlobEx, id - kFirstSlotId, kSlotDriverNumber);
  } else {
    Driver_Call(lib.driver.SetBlob, id);
  }
}

int OpenSlapChannel(LibraryState& lib) {
  if (!lib.slap->LibrariesLoaded() && lib.slap->LoadLibraries() != 0) return QORVISCAN_CHANNEL_FAILED;
  lib.channel.channelOpen = true;
  return QORVISCAN_OK;
}

int OpenDriverChannel(LibraryState& lib) {
  ChannelState& ch = lib.channel;
  ch.channelOpen = false;
  if (ch.activeScannerId != kNoScanner) {
    SelectScanner(lib);
    if (Driver_Call(lib.driver.Init) != 0) return QORVISCAN_CHANNEL_FAILED;
  }
  if (Driver_Call(lib.driver.OpenChannel) != 0) return QORVISCAN_CHANNEL_FAILED;
  ch.recordedError = 0;
  ch.channelOpen = true;
  return QORVISCAN_OK;
}

}  // namespace

void Driver_EnableParallelism(LibraryState& lib, bool on) {
  if (lib.driver.EnableParallelism) lib.driver.EnableParallelism(on ? 1 : 0);
}

int Driver_WriteSensor(LibraryState& lib, uint8_t id, uint16_t value, uint16_t* result) {
  return Driver_Call(lib.driver.SensorConfiguration, id, kSensorWrite, value, result);
}

bool IsSlapScanner(const LibraryState& lib) { return lib.channel.activeScannerId == kSlapScannerId; }

void RecordDriverError(LibraryState& lib, int status) {
  if (status != 0 && lib.channel.channelOpen) lib.channel.recordedError = status;
}

int LoadScannerDriver(LibraryState& lib) {
  if (!lib.channel.driverResolved) {
    // A failed resolution leaves the driver loaded; the next binding loads
    // and resolves it again.
    if (!lib.driverLibrary.Load()) return QORVISCAN_DRIVER_UNAVAILABLE;
    const int status = DriverTable_Resolve(lib.driverLibrary, lib.driver);
    if (status != QORVISCAN_OK) return status;
    lib.channel.driverResolved = true;
  }
  return StartDriverSession(lib) == 0 ? QORVISCAN_OK : QORVISCAN_CHANNEL_FAILED;
}

int BindScanner(LibraryState& lib) {
  if (lib.channel.bound) return QORVISCAN_OK;
  if (IsSlapScanner(lib)) {
    if (!lib.slap || lib.slap->LoadLibraries() != 0) return QORVISCAN_CHANNEL_FAILED;
    lib.channel.channelOpen = true;
  } else {
    const int status = LoadScannerDriver(lib);
    if (status != QORVISCAN_OK) return status;
  }
  lib.channel.bound = true;
  return QORVISCAN_OK;
}

int RebindScanner(LibraryState& lib) {
  CloseScannerChannel(lib);
  // Rebinding comes with a change of scanner.
  Leds_ForgetCaches(lib.leds);
  return BindScanner(lib);
}

int OpenScannerChannel(LibraryState& lib) {
  ChannelState& ch = lib.channel;
  if (!ch.bound) {
    const int status = BindScanner(lib);
    if (status != QORVISCAN_OK) return status;
  }
  if (IsSlapScanner(lib)) return lib.slap ? OpenSlapChannel(lib) : QORVISCAN_CHANNEL_FAILED;
  if (ch.channelOpen && ch.recordedError != 0) {
    CloseScannerChannel(lib);
    // The error may have come from a scanner that lost its settings.
    Leds_ForgetCaches(lib.leds);
  }
  if (ch.channelOpen) return QORVISCAN_OK;
  return OpenDriverChannel(lib);
}

int CloseScannerChannel(LibraryState& lib) {
  ChannelState& ch = lib.channel;
  if (!ch.channelOpen) return QORVISCAN_OK;
  ch.channelOpen = false;
  if (IsSlapScanner(lib)) {
    if (lib.slap) lib.slap->UnloadLibraries();
    return QORVISCAN_OK;
  }
  if (!lib.driver.CloseChannel) return QORVISCAN_DRIVER_UNAVAILABLE;
  return Driver_Call(lib.driver.CloseStandbyChannel);
}

int UnbindScanner(LibraryState& lib) {
  if (!lib.channel.bound) return QORVISCAN_OK;
  CloseScannerChannel(lib);
  if (!IsSlapScanner(lib)) Driver_Call(lib.driver.End);
  lib.channel.bound = false;
  Leds_ForgetCaches(lib.leds);
  return QORVISCAN_OK;
}

void StopGrabTimer(LibraryState& lib) {
  if (lib.timer) lib.timer->Kill();
  lib.clock.SleepMs(kTimerStopPauseMs);
  if (!IsSlapScanner(lib)) Driver_EnableParallelism(lib, false);
}

void StartGrabTimer(LibraryState& lib) {
  if (!IsSlapScanner(lib)) Driver_EnableParallelism(lib, true);
  if (lib.timer) lib.timer->Set(kFrameTimerMs);
  lib.channel.timerRunning = true;
  lib.clock.SleepMs(kTimerStartPauseMs);
}

}  // namespace tg::acquisition
