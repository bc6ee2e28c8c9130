#include "selection/scanner_selection.hpp"

#include "cipher/driver_keys.hpp"

namespace tg::legacy {
namespace {

// The link time-out a session starts with, and the one of the fallback
// host configuration when the selected scanner has no record.
constexpr int kSessionTimeoutMs = 1000;
constexpr int kFallbackTimeoutMs = 2000;
// Shorter time-outs are raised to kRaisedTimeoutMs on drivers 2 and 5.
constexpr int kShortestTimeoutMs = 700;
constexpr int kRaisedTimeoutMs = 1000;

// Driver numbers a selection may name (VantyDriverNumber).
bool KnownDriver(int driver) { return driver >= kDriverPorts100 && driver <= kDriverListSlot; }

// Drivers 0 to 2, whose port codes name device-list entries by model line.
bool PortDriver(int driver) { return driver >= kDriverPorts100 && driver <= kDriverPorts300; }

// The driver number VANTY_SetBlob reads from a port code; other codes keep
// the current one.
int DriverOfBlob(int code, int current) {
  if (code >= kPortConfigIdFirst) return kDriverConfigId;
  if (code == kPortFirst || (code > kPorts100 && Port_InSeries(code, kPorts100))) return kDriverPorts100;
  if (Port_InSeries(code, kPorts200)) return kDriverPorts200;
  if (Port_InSeries(code, kPorts300) || Port_InSeries(code, kPorts400)) return kDriverPorts300;
  return current;
}

// The driver number VANTY_HostConfig reads from a port code; -1 keeps the
// current one.
int DriverOfHostConfig(int code) {
  if (code < kPortSerialFirst || Port_InSeries(code, kPorts100)) return kDriverPorts100;
  if (code <= kPortListSlotLast || (code > kPorts100 + kPortSeriesLength && code <= kPorts200 + kPortSeriesLength))
    return kDriverPorts200;
  if (code > kPorts200 + kPortSeriesLength && code <= kPorts300 + kPortSeriesLength) return kDriverPorts300;
  if (code == kPorts400) return kDriverPort400;
  return -1;
}

// The driver number a device-list entry of a family reports.
int ReportedDriver(int family) {
  if (family == kFamilyVeyraD || family == kFamilyVeyraE) return kDriverPorts200;
  if (family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyOstrinPro) return kDriverPorts300;
  if (family == kFamilyVeyraA) return kDriverPort400;
  if (family > kFamilyVeyraCPiv) return kDriverListSlot;
  return kDriverPorts100;
}

// The port code a reported driver number opens the scanner by, or
// kNoEquivalentPort for none.
constexpr int kNoEquivalentPort = -2;
int EquivalentPort(int driverNumber) {
  if (driverNumber == kDriverPorts100) return kPortFirst;
  if (driverNumber == kDriverPorts200) return kPorts200;
  if (driverNumber == kDriverPorts300) return kPorts300;
  return kNoEquivalentPort;
}

}  // namespace

ScannerSelection::ScannerSelection(DriverState& state, Session& session, ListScanners& scanners)
    : state_(state), config_(state.config), session_(session), list_(scanners, records_) {
  list_.matchesDefault = &state_.matchesDefault;
  defaultKey_ = DriverKey_Default();
  records_.SetKey(defaultKey_);
}

void ScannerSelection::ResetSecurity() {
  config_.secretSet = 0;
  config_.negotiated = 0;
  config_.protection = 0;
  config_.cipherMode = 0;
  config_.keyDerivation = 0;
}

// ---- the session ----------------------------------------------------------

int ScannerSelection::Start() {
  const bool wasStarted = state_.started;
  state_.started = true;
  session_.Protocol().ClearDiagnostics();
  ResetSecurity();
  config_.deviceKey = {};
  config_.timeoutMs = kSessionTimeoutMs;
  state_.sensor.elementType = kElementNone;
  config_.identity.identityValid = 0;
  config_.identity.serialKnown = 0;
  if (!wasStarted) {
    // A first start cut short (no request thread, memory it could not have)
    // fails and leaves the session not started, so that the next start
    // makes it whole.
    int first;
    try {
      first = StartFirst();
    } catch (...) {
      state_.started = false;
      throw;
    }
    if (first != 0) {
      state_.started = false;
      return first;
    }
  }
  session_.lastTransferredType = 0;
  return ChooseConfiguration();
}

// The first start of a session: the defaults, the request thread and the
// device list; the selection survives the list's enumeration. Without the
// request thread nothing could reach the scanner: -1.
int ScannerSelection::StartFirst() {
  Config_Defaults(config_);
  defaultKey_ = DriverKey_Default();
  records_.SetKey(defaultKey_);
  if (int s = session_.Worker_Start()) return s;
  const int port = config_.portCode, driver = config_.driverNumber;
  int count = 0;
  list_.EnumerateAll(&count);
  if (port != config_.portCode || driver != config_.driverNumber) SetBlobEx(port, driver);
  return 0;
}

// The only scanner of the list is selected; a record-less entry takes its
// defaults, any other scanner its record, or a fresh record when it has none.
int ScannerSelection::ChooseConfiguration() {
  if (list_.Count() == 1) {
    config_.portCode = 0;
    config_.driverNumber = kDriverListSlot;
  }
  if (RecordlessSelection()) {
    ConfigIdentity identity;
    if (list_.Identity(config_.portCode, &identity) == 0) Config_EntryDefaults(config_, config_.portCode, identity);
    return 0;
  }
  const int loaded = Config_LoadSelected();
  if (loaded == 0) return 0;
  // A record that is there but cannot be read (cut short, a wrong sum,
  // another key) is kept for its owner to mend, not replaced by defaults.
  if (RecordStore::Exists(SelectedName())) return loaded;
  return HostConfigEx(0, kFallbackTimeoutMs, kDriverListSlot);
}

int ScannerSelection::End() {
  state_.started = false;
  session_.Worker_Stop();
  return 0;
}

bool ScannerSelection::RecordlessSelection() const {
  return config_.driverNumber == kDriverListSlot && list_.IsRecordless(config_.portCode);
}

int ScannerSelection::SlotOfSelection() const {
  return config_.driverNumber == kDriverListSlot ? config_.portCode : -1;
}

// ---- choosing the scanner ---------------------------------------------------

int ScannerSelection::SetBlob(int code) { return SetBlobEx(code, DriverOfBlob(code, config_.driverNumber)); }

int ScannerSelection::SetBlobEx(int a, int driver) {
  if (!KnownDriver(driver)) return VANTY_ERR_ARGUMENT;
  if (!state_.started) Start();
  if (a == kPortNone) return SelectDefaultRecord();
  int code = a;
  uint32_t blobId = config_.blobId;
  // What an unchanged selection answers: 2 for a device-list slot, the slot a
  // port code maps to, or -1.
  int mapping = driver == kDriverListSlot ? 2 : -1;
  if (driver == kDriverConfigId) {
    blobId = uint32_t(a);
    code = config_.portCode;
  } else if (PortDriver(driver)) {
    int slot = -1;
    if (list_.SlotForPort(a, driver, &slot) == 0) {
      code = slot;
      driver = kDriverListSlot;
      mapping = slot;
    }
  }
  return StoreSelection(code, driver, blobId, mapping);
}

// Selection -1: the default record, kept selected when the scanner's record
// equals it.
int ScannerSelection::SelectDefaultRecord() {
  bool equal = false;
  const int s = Config_MatchesDefault(&equal);
  if (s == 0 && equal) {
    state_.matchesDefault = true;
  } else {
    state_.matchesDefault = false;
    state_.channelOpen = false;
  }
  config_.portCode = kPortNone;
  return s;
}

int ScannerSelection::StoreSelection(int code, int driver, uint32_t blobId, int unchangedAnswer) {
  const bool changed = code != config_.portCode || driver != config_.driverNumber || blobId != config_.blobId;
  config_.portCode = code;
  config_.driverNumber = driver;
  config_.blobId = blobId;
  if (changed) {
    state_.channelOpen = false;
    state_.matchesDefault = false;
    return 0;
  }
  if (driver == kDriverConfigId) {
    if (state_.imageHooks.resetImaging) state_.imageHooks.resetImaging();
    return 0;
  }
  return unchangedAnswer;
}

int ScannerSelection::GetBlob(uint32_t* out) {
  if (!state_.started) Start();
  const uint32_t value = config_.driverNumber == kDriverConfigId ? config_.blobId : uint32_t(config_.portCode);
  if (out) *out = value;
  return int(value);
}

int ScannerSelection::SetActiveScanner(int id) {
  if (id < kDeviceIdBase || id - kDeviceIdBase >= kDeviceListSize) return VANTY_ERR_NO_SCANNER;
  SetBlobEx(id - kDeviceIdBase, kDriverListSlot);
  return Start();
}

int ScannerSelection::GetDriverNum(int* out) {
  if (!state_.started) Start();
  int value = config_.driverNumber;
  int result = value;
  if (config_.driverNumber == kDriverListSlot && state_.sensor.elementType != kElementNone) {
    value = ReportedDriver(config_.identity.family);
    result = config_.identity.family;
  }
  if (out) *out = value;
  return result;
}

// ---- the host configuration ---------------------------------------------------

int ScannerSelection::HostConfig(int code, int timeoutMs) {
  return HostConfigEx(code, timeoutMs, DriverOfHostConfig(code));
}

int ScannerSelection::HostConfigEx(int code, int timeoutMs, int driver) {
  // Port codes are 16 bits (kPortNone keeps the one selected); a time-out
  // below 0 would be a wait of billions of milliseconds on the link.
  if (code < kPortNone || code > kPortCodeLast || (driver != kDriverKeep && !KnownDriver(driver)) || timeoutMs < 0)
    return VANTY_ERR_ARGUMENT;
  int timeout = timeoutMs == 0 ? config_.timeoutMs : timeoutMs;
  SelectForHostConfig(code, driver);
  const bool raised = config_.driverNumber == kDriverPorts300 || config_.driverNumber == kDriverListSlot;
  if (raised && timeout < kShortestTimeoutMs) timeout = kRaisedTimeoutMs;
  if (!state_.started) Start();
  MapPortToSlot();
  ConfigIdentity identity;
  if (RecordlessIdentity(&identity)) {
    Config_EntryDefaults(config_, config_.portCode, identity);
    config_.timeoutMs = timeout;
    state_.matchesDefault = true;
    return 0;
  }
  return LoadForHostConfig(timeout);
}

// kDriverKeep and kPortNone keep the selected ones; a configuration id is kept
// only for driver 3. A changed selection is selected as VANTY_SetBlob does.
int ScannerSelection::SelectForHostConfig(int code, int driver) {
  const int newDriver = driver == kDriverKeep ? config_.driverNumber : driver;
  if (driver != kDriverKeep && driver != kDriverConfigId) config_.blobId = 0;
  const int newCode = code == kPortNone ? config_.portCode : code;
  if (newCode == config_.portCode && newDriver == config_.driverNumber) return 0;
  config_.driverNumber = newDriver;
  if (newDriver == kDriverConfigId) return SetBlobEx(int(config_.blobId), kDriverConfigId);
  return SetBlob(newCode);
}

// The port code of drivers 0 to 2 as the device-list slot of its scanner.
void ScannerSelection::MapPortToSlot() {
  if (!PortDriver(config_.driverNumber)) return;
  int slot = -1;
  if (list_.SlotForPort(config_.portCode, config_.driverNumber, &slot) != 0) return;
  config_.portCode = slot;
  config_.driverNumber = kDriverListSlot;
}

// The identity of the selected entry when it is a probed device-list entry
// of a record-less family.
bool ScannerSelection::RecordlessIdentity(ConfigIdentity* identity) {
  return RecordlessSelection() && list_.Identity(config_.portCode, identity) == 0;
}

// The selected scanner's record with the host configuration's selection and
// time-out, saved; a scanner without a record gets a fresh one, a record
// that cannot be read stays as it is.
int ScannerSelection::LoadForHostConfig(int timeoutMs) {
  const int port = config_.portCode, driver = config_.driverNumber;
  const uint32_t blobId = config_.blobId;
  const int loaded = Config_LoadSelected();
  config_.timeoutMs = timeoutMs;
  config_.portCode = port;
  config_.driverNumber = driver;
  config_.blobId = blobId;
  if (loaded != 0) ResetSecurity();
  state_.matchesDefault = true;
  if (loaded != 0 && RecordStore::Exists(SelectedName())) return loaded;
  return Config_SaveSelected();
}

int ScannerSelection::GetHostConfigData(VantyHostConfig* out) {
  if (!out) return VANTY_ERR_ARGUMENT;
  if (!state_.started) Start();
  int keySet = 0;
  ConfigIdentity identity;
  if (RecordlessIdentity(&identity)) {
    Config_EntryDefaults(config_, config_.portCode, identity);
    state_.matchesDefault = true;
    keySet = 1;
  } else {
    if (int s = Config_LoadSelected()) return s;
    keySet = config_.secretSet ? config_.secretSet : (Family_IsRecordless(config_.identity.family) ? 1 : 0);
  }
  out->deviceKeySet = keySet;
  out->negotiated = config_.negotiated;
  out->protectionMode = uint8_t(config_.protection);
  out->cipherMode = uint16_t(config_.cipherMode);
  out->keyDerivation = uint16_t(config_.keyDerivation);
  out->portCode = uint16_t(config_.portCode);
  out->timeoutMs = config_.timeoutMs;
  return 0;
}

// ---- the selected scanner's record --------------------------------------------------

std::string ScannerSelection::SelectedName() {
  if (config_.driverNumber == kDriverListSlot && list_.Count() == 0) {
    int count = 0;
    list_.EnumerateAll(&count);
  }
  const int linked = config_.driverNumber == kDriverListSlot ? list_.LinkedId(config_.portCode) : -1;
  return Config_Name(config_.portCode, config_.driverNumber, config_.blobId, linked);
}

int ScannerSelection::Config_LoadSelected() {
  if (RecordlessSelection()) return 0;
  records_.SetName(SelectedName());
  if (int s = records_.Load()) return s;
  if (int s = records_.Decode(config_)) return s;
  if (Family_IsRecordless(config_.identity.family) && (config_.secretSet == 1 || config_.cipherMode != kCipherPlain)) {
    config_.secretSet = 0;
  }
  MapPortToSlot();
  return 0;
}

int ScannerSelection::Config_SaveSelected() {
  if (RecordlessSelection()) return 0;
  const std::string own = SelectedName();
  records_.Encode(config_);
  if (state_.matchesDefault) {
    records_.SetName(kDefaultRecordName);
    if (int s = records_.Store()) return s;
  }
  if (config_.driverNumber != kDriverListSlot) {
    records_.SetName(own);
    return records_.Store();
  }
  if (state_.channelOpen) {
    if (int s = StoreUnderEquivalentPort()) return s;
  }
  records_.SetName(SelectedName());
  return records_.Store();
}

// A device-list entry with an open channel: linked to a record first, its
// record also stored (whatever comes of it) under the port code that the
// driver number it reports opens it by.
int ScannerSelection::StoreUnderEquivalentPort() {
  const int slot = config_.portCode;
  if (!list_.HasId(slot)) {
    ConfigIdentity identity = config_.identity;
    if (int s = list_.Link(slot, identity)) return s;
  }
  int reported = 0;
  GetDriverNum(&reported);
  const int equivalent = EquivalentPort(reported);
  records_.SetName(equivalent == kNoEquivalentPort ? SelectedName() : Config_Name(equivalent, reported, 0, -1));
  records_.Store();
  return 0;
}

int ScannerSelection::Config_MatchesDefault(bool* equal) {
  if (RecordlessSelection()) {
    *equal = true;
    return 0;
  }
  return records_.MatchesDefault(SelectedName(), equal);
}

int ScannerSelection::Config_SaveSettings() {
  if (RecordlessSelection()) return 0;
  bool equal = false;
  if (Config_MatchesDefault(&equal) == 0) state_.matchesDefault = equal;
  return Config_SaveSelected();
}

}  // namespace tg::legacy
