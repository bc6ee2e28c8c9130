#include "interface/legacy_driver.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cipher/driver_keys.hpp"
#include "cipher/random_words.hpp"
#include "params/sensor_params.hpp"
#include "protocol/opcodes.hpp"
#include "session/process_session.hpp"

namespace tg::legacy {
namespace {

// Driver numbers a selection may name (VantyDriverNumber).
bool KnownDriver(int driver) { return driver >= kDriverPorts100 && driver <= kDriverListSlot; }

// Families whose channel open negotiates and links their records anew.
bool RenegotiatingFamily(int family) {
  return family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyVeyraA || family == kFamilyVeyraC ||
         family == kFamilyOstrinPro || family == kFamilyVeyraCPiv;
}

// Drivers 0 to 2, whose port codes name device-list entries by model line.
bool PortDriver(int driver) { return driver >= kDriverPorts100 && driver <= kDriverPorts300; }

// Exactly one of bits 0 to 14, inside the offer.
bool AcceptableAnswer(uint16_t answer, uint16_t offer) {
  return (answer | offer) == offer && (answer & 0x8000) == 0 && answer != 0 && (answer & (answer - 1)) == 0;
}

}  // namespace

// ---- the payload cipher -------------------------------------------------

void LinkPayloadCipher::Prepare(const uint8_t nonce[16], const DeviceConfig& config) {
  uint8_t key[16] = {};
  Cipher_SessionKey(nonce, config.deviceKey.data(), config.keyDerivation, key);
  mode_ = config.cipherMode;
  Cipher_SetKey(state_, key, mode_);
}

void LinkPayloadCipher::encipher(uint8_t* data, size_t n) {
  for (size_t i = 0; i + 16 <= n; i += 16) Cipher_EncryptBlock(state_, data + i, data + i, uint32_t(i / 16), mode_);
}

void LinkPayloadCipher::decipher(uint8_t* data, size_t n) {
  for (size_t i = 0; i + 16 <= n; i += 16) Cipher_DecryptBlock(state_, data + i, data + i, uint32_t(i / 16), mode_);
}

// ---- the device list's view of the link ---------------------------------

class LegacyDriver::Scanners final : public ListScanners {
 public:
  explicit Scanners(LegacyDriver& d) : d_(d) {}
  int Enumerate(int* count, int* changed) override { return d_.session_->link().Enumerate(count, changed); }
  int RowSignature(int slot, uint16_t* signature) override {
    int bo = 0, variant = 0, family = 0;
    const int s = d_.session_->link().EntryInfo(slot, &bo, &variant, &family, signature);
    return s == 0 ? 0 : VANTY_ERR_NO_SCANNER;
  }
  int OpenAndIdentify(int slot, DeviceConfig& config, int* w, int* h) override {
    int bo = 0, variant = 0, family = 0;
    if (int s = d_.session_->link().OpenEntry(slot, 2000, &bo, &variant, &family)) return s;
    open_ = true;
    d_.byteOrder_ = bo;
    config.identity.variant = variant;
    config.identity.family = family;
    config.portCode = slot;
    config.driverNumber = kDriverListSlot;
    d_.session_->SetLink(uint16_t(slot), kDriverListSlot, variant, bo);
    const int s = d_.ReadIdentity(config);
    *w = d_.sensorWidth_;
    *h = d_.sensorHeight_;
    return s;
  }
  int CheckSerial(const DeviceConfig& config, uint8_t serial[16]) override { return d_.CheckSerial(config, serial); }
  bool ChannelOpen() override { return open_ || d_.channelOpen_; }
  void CloseChannel() override {
    d_.CloseChannel();
    open_ = false;
  }

 private:
  LegacyDriver& d_;
  bool open_ = false;
};

// ---- session --------------------------------------------------------------

LegacyDriver::LegacyDriver(Session& session)
    : session_(&session), scanners_(std::make_unique<Scanners>(*this)), list_(*scanners_, records_) {
  list_.matchesDefault = &matchesDefault_;
  defaultKey_ = DriverKey_Default();
  records_.SetKey(defaultKey_);
  ChannelHooks hooks;
  hooks.closeChannel = [this] { return CloseChannel(); };
  hooks.openChannel = [this] { return OpenChannel(); };
  hooks.end = [this] { return End(); };
  hooks.init = [this] { return Init(); };
  hooks.sensorConfiguration = [this](uint8_t id, uint8_t operation, uint16_t value) {
    return sensorConfiguration_ ? sensorConfiguration_(id, operation, value) : kStatusLowLevel;
  };
  session_->setChannelHooks(std::move(hooks));
}

LegacyDriver::~LegacyDriver() {
  session_->Worker_Stop();
  session_->setChannelHooks({});
}

void LegacyDriver::ResetSecurity() {
  config_.secretSet = 0;
  config_.negotiated = 0;
  config_.protection = 0;
  config_.cipherMode = 0;
  config_.keyDerivation = 0;
}

int LegacyDriver::Init() {
  const bool wasStarted = started_;
  started_ = true;
  session_->protocol().ClearDiagnostics();
  ResetSecurity();
  config_.deviceKey = {};
  config_.timeoutMs = 1000;
  elementType_ = 0;
  config_.identity.identityValid = 0;
  config_.identity.serialKnown = 0;
  if (!wasStarted) {
    Config_Defaults(config_);
    defaultKey_ = DriverKey_Default();
    records_.SetKey(defaultKey_);
    session_->Worker_Start();
    const int port = config_.portCode, driver = config_.driverNumber;
    int count = 0;
    list_.EnumerateAll(&count);
    if (port != config_.portCode || driver != config_.driverNumber) SetBlobEx(port, driver);
  }
  session_->lastTransferredType = 0;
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
  return HostConfigEx(0, 2000, kDriverListSlot);
}

int LegacyDriver::End() {
  started_ = false;
  session_->Worker_Stop();
  return 0;
}

bool LegacyDriver::RecordlessSelection() const {
  return config_.driverNumber == kDriverListSlot && list_.IsRecordless(config_.portCode);
}

int LegacyDriver::SlotOfSelection() const { return config_.driverNumber == kDriverListSlot ? config_.portCode : -1; }

// ---- records of the selection ------------------------------------------------

std::string LegacyDriver::SelectedName() {
  if (config_.driverNumber == kDriverListSlot && list_.Count() == 0) {
    int count = 0;
    list_.EnumerateAll(&count);
  }
  const int linked = config_.driverNumber == kDriverListSlot ? list_.LinkedId(config_.portCode) : -1;
  return Config_Name(config_.portCode, config_.driverNumber, config_.blobId, linked);
}

int LegacyDriver::Config_LoadSelected() {
  if (RecordlessSelection()) return 0;
  records_.SetName(SelectedName());
  if (int s = records_.Load()) return s;
  if (int s = records_.Decode(config_)) return s;
  if (Family_IsRecordless(config_.identity.family) && (config_.secretSet == 1 || config_.cipherMode != kCipherPlain)) {
    config_.secretSet = 0;
  }
  if (PortDriver(config_.driverNumber)) {
    int slot = -1;
    if (list_.SlotForPort(config_.portCode, config_.driverNumber, &slot) == 0) {
      config_.portCode = slot;
      config_.driverNumber = kDriverListSlot;
    }
  }
  return 0;
}

int LegacyDriver::Config_SaveSelected() {
  if (RecordlessSelection()) return 0;
  const std::string own = SelectedName();
  records_.Encode(config_);
  if (matchesDefault_) {
    records_.SetName(kDefaultRecordName);
    if (int s = records_.Store()) return s;
  }
  if (config_.driverNumber != kDriverListSlot) {
    records_.SetName(own);
    return records_.Store();
  }
  const int slot = config_.portCode;
  if (channelOpen_) {
    if (!list_.HasId(slot)) {
      ConfigIdentity identity = config_.identity;
      if (int s = list_.Link(slot, identity)) return s;
    }
    int reported = 0;
    GetDriverNum(&reported);
    // The port code the reported driver number opens the scanner by.
    const int equivalent = reported == kDriverPorts100   ? 0
                           : reported == kDriverPorts200 ? 200
                           : reported == kDriverPorts300 ? 300
                                                         : -2;
    records_.SetName(equivalent == -2 ? SelectedName() : Config_Name(equivalent, reported, 0, -1));
    records_.Store();
  }
  records_.SetName(SelectedName());
  return records_.Store();
}

int LegacyDriver::Config_MatchesDefault(bool* equal) {
  if (RecordlessSelection()) {
    *equal = true;
    return 0;
  }
  return records_.MatchesDefault(SelectedName(), equal);
}

int LegacyDriver::Config_SaveSettings() {
  if (RecordlessSelection()) return 0;
  bool equal = false;
  if (Config_MatchesDefault(&equal) == 0) matchesDefault_ = equal;
  return Config_SaveSelected();
}

// ---- selection and host configuration ----------------------------------------

int LegacyDriver::SetBlob(int code) {
  int driver = config_.driverNumber;
  if (code >= 1000) {
    driver = kDriverConfigId;
  } else if (code == 0 || (code >= 101 && code <= 110)) {
    driver = kDriverPorts100;
  } else if (code >= 200 && code <= 210) {
    driver = kDriverPorts200;
  } else if ((code >= 300 && code <= 310) || (code >= 400 && code <= 410)) {
    driver = kDriverPorts300;
  }
  return SetBlobEx(code, driver);
}

int LegacyDriver::SetBlobEx(int a, int driver) {
  if (!KnownDriver(driver)) return VANTY_ERR_ARGUMENT;
  if (!started_) Init();
  if (a == -1) {
    bool equal = false;
    const int s = Config_MatchesDefault(&equal);
    if (s == 0 && equal) {
      matchesDefault_ = true;
    } else {
      matchesDefault_ = false;
      channelOpen_ = false;
    }
    config_.portCode = -1;
    return s;
  }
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
  const bool changed = code != config_.portCode || driver != config_.driverNumber || blobId != config_.blobId;
  config_.portCode = code;
  config_.driverNumber = driver;
  config_.blobId = blobId;
  if (changed) {
    channelOpen_ = false;
    matchesDefault_ = false;
    return 0;
  }
  if (driver == kDriverConfigId) {
    if (imageHooks_.resetImaging) imageHooks_.resetImaging();
    return 0;
  }
  return mapping;
}

int LegacyDriver::GetBlob(uint32_t* out) {
  if (!started_) Init();
  const uint32_t value = config_.driverNumber == kDriverConfigId ? config_.blobId : uint32_t(config_.portCode);
  if (out) *out = value;
  return int(value);
}

int LegacyDriver::HostConfig(int code, int timeoutMs) {
  int driver = -1;
  if (code < 10 || (code >= 100 && code <= 110)) {
    driver = kDriverPorts100;
  } else if (code <= 99 || (code >= 111 && code <= 210)) {
    driver = kDriverPorts200;
  } else if (code >= 211 && code <= 310) {
    driver = kDriverPorts300;
  } else if (code == 400) {
    driver = kDriverPort400;
  }
  return HostConfigEx(code, timeoutMs, driver);
}

int LegacyDriver::HostConfigEx(int code, int timeoutMs, int driver) {
  // Port codes are 16 bits (-1 keeps the one selected).
  if (code < -1 || code > 0xFFFF || (driver != -1 && !KnownDriver(driver))) return VANTY_ERR_ARGUMENT;
  int newDriver = driver == -1 ? config_.driverNumber : driver;
  if (driver != -1 && driver != kDriverConfigId) config_.blobId = 0;
  const int newCode = code == -1 ? config_.portCode : code;
  int timeout = timeoutMs == 0 ? config_.timeoutMs : timeoutMs;
  if (newCode != config_.portCode || newDriver != config_.driverNumber) {
    config_.driverNumber = newDriver;
    if (newDriver == kDriverConfigId) {
      SetBlobEx(int(config_.blobId), kDriverConfigId);
    } else {
      SetBlob(newCode);
    }
  }
  if ((config_.driverNumber == kDriverPorts300 || config_.driverNumber == kDriverListSlot) && timeout < 700) {
    timeout = 1000;
  }
  if (!started_) Init();
  if (PortDriver(config_.driverNumber)) {
    int slot = -1;
    if (list_.SlotForPort(config_.portCode, config_.driverNumber, &slot) == 0) {
      config_.portCode = slot;
      config_.driverNumber = kDriverListSlot;
    }
  }
  ConfigIdentity identity;
  if ((config_.driverNumber == kDriverPorts100 || config_.driverNumber == kDriverListSlot) && RecordlessSelection() &&
      list_.Identity(config_.portCode, &identity) == 0) {
    Config_EntryDefaults(config_, config_.portCode, identity);
    config_.timeoutMs = timeout;
    matchesDefault_ = true;
    return 0;
  }
  const int port = config_.portCode, drv = config_.driverNumber;
  const uint32_t blobId = config_.blobId;
  const int loaded = Config_LoadSelected();
  config_.timeoutMs = timeout;
  config_.portCode = port;
  config_.driverNumber = drv;
  config_.blobId = blobId;
  if (loaded != 0) ResetSecurity();
  matchesDefault_ = true;
  if (loaded != 0 && RecordStore::Exists(SelectedName())) return loaded;
  return Config_SaveSelected();
}

int LegacyDriver::GetHostConfigData(VantyHostConfig* out) {
  if (!out) return VANTY_ERR_ARGUMENT;
  if (!started_) Init();
  int keySet = 0;
  ConfigIdentity identity;
  if ((config_.driverNumber == kDriverPorts100 || config_.driverNumber == kDriverListSlot) && RecordlessSelection() &&
      list_.Identity(config_.portCode, &identity) == 0) {
    Config_EntryDefaults(config_, config_.portCode, identity);
    matchesDefault_ = true;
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

int LegacyDriver::GetDriverNum(int* out) {
  if (!started_) Init();
  int value = config_.driverNumber;
  int result = value;
  if (config_.driverNumber == kDriverListSlot && elementType_ != kElementNone) {
    const int family = config_.identity.family;
    value = (family == kFamilyVeyraD || family == kFamilyVeyraE)                                     ? kDriverPorts200
            : (family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyOstrinPro) ? kDriverPorts300
            : family == kFamilyVeyraA                                                                ? kDriverPort400
            : family > kFamilyVeyraCPiv                                                              ? kDriverListSlot
                                                                                                     : kDriverPorts100;
    result = family;
  }
  if (out) *out = value;
  return result;
}

// ---- keys and negotiation ----------------------------------------------------

int LegacyDriver::EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                        uint16_t* cipher, uint16_t* key) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (config_.negotiated) return VANTY_ERR_STATE;
  Protocol& p = session_->protocol();
  if (int s = Proto_SendNegotiate(p, modeMask, cipherMask, keyMask)) return s;
  uint8_t m = 0;
  uint16_t c = 0, k = 0;
  if (int s = Proto_ReadNegotiate(p, &m, &c, &k)) return s;
  if (!AcceptableAnswer(m, modeMask) || !AcceptableAnswer(c, cipherMask) || !AcceptableAnswer(k, keyMask)) {
    return VANTY_ERR_NEGOTIATION;
  }
  if (mode) *mode = m;
  if (cipher) *cipher = c;
  if (key) *key = k;
  config_.negotiated = 1;
  config_.protection = m;
  config_.cipherMode = c;
  config_.keyDerivation = k;
  return Config_SaveSelected();
}

int LegacyDriver::SharedSecret(const uint8_t secret[16]) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!secret) return VANTY_ERR_ARGUMENT;
  if (Family_IsRecordless(config_.identity.family)) return 0;
  if (config_.secretSet) return VANTY_ERR_STATE;
  if (!config_.negotiated) return VANTY_ERR_NOT_NEGOTIATED;
  CipherKey r{};
  if (int s = Random_Fill(r.data(), r.size())) return s;
  config_.deviceKey = Cipher_MakeDeviceKey(secret, r);
  const CipherKey wrapped = Cipher_WrapDeviceKey(config_.deviceKey, defaultKey_);
  Protocol& p = session_->protocol();
  if (int s = Proto_SendDeviceKey(p, wrapped.data())) return s;
  if (int s = Proto_ReadDeviceKey(p)) return s;
  config_.secretSet = 1;
  return Config_SaveSelected();
}

int LegacyDriver::CheckSerial(const DeviceConfig& config, uint8_t serial[16]) {
  Protocol& p = session_->protocol();
  if (int s = Proto_SendSerial(p)) return s;
  uint8_t reply[32];
  const int status = Proto_ReadSerial(p, reply, reply + 16);
  if (status != 0 && status != kStatusAcceptedWithData) return status;
  SerialCheckKeys keys;
  keys.deviceKeySet = config.secretSet != 0;
  keys.deviceKey = config.deviceKey;
  keys.cipherMode = config.cipherMode;
  keys.defaultKey = defaultKey_;
  keys.byteOrder = byteOrder_;
  cipher_.byteOrder = byteOrder_;
  return Cipher_VerifySerialReply(cipher_, reply, status, keys, serial);
}

int LegacyDriver::SerialNumberRequest(uint8_t serial[16]) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!serial) return VANTY_ERR_ARGUMENT;
  config_.identity.serialKnown = 0;
  if (session_->Worker_Lock() != 0) return kStatusLowLevel;
  const int s = CheckSerial(config_, serial);
  session_->Worker_Unlock();
  if (s != 0 && s != kStatusAcceptedWithData) {
    // A Veyra-A scanner that does not know the command gets the placeholder
    // serial; any other failure stays a failure.
    if (config_.identity.family == kFamilyVeyraA && s == kStatusCommandUnknown) {
      std::memset(serial, 1, 16);
      return 0;
    }
    return s;
  }
  std::memcpy(config_.identity.serial.data(), serial, 16);
  config_.identity.serialKnown = 1;
  return s;
}

// ---- identity ---------------------------------------------------------------

int LegacyDriver::ReadScannerInfo(uint8_t raw[kScannerInfoSize]) {
  const int s = session_->ScannerInfo(raw);
  return s == kStatusAcceptedWithData ? 0 : s;
}

void LegacyDriver::ParseInfo(const uint8_t raw[kScannerInfoSize]) {
  VantyScannerInfo& info = info_;
  info = VantyScannerInfo{};
  std::memcpy(&info, raw, 17);  // variant to element type: bytes and words as they travel
  const auto get16 = [&](int offset) { return Wire_Get16(raw + offset, byteOrder_); };
  const auto get32 = [&](int offset) { return Wire_Get32(raw + offset, byteOrder_); };
  info.hardwareVersion = get16(2);
  info.bootVersion = get32(4);
  info.firmwareVersion = get32(8);
  info.productionYear = get16(14);
  info.sensorHeight = get16(17);
  info.sensorWidth = get16(19);
  info.secondHeight = get16(21);
  info.secondWidth = get16(23);
  for (int i = 0; i < 6; ++i) info.optics[i] = get16(25 + 2 * i);
  info.opticsByte = raw[37];
  info.valueA = get32(38);
  info.valueB = get32(42);
}

int LegacyDriver::ReadIdentity(DeviceConfig& config) {
  optics_ = OpticsParams{};
  Protocol& p = session_->protocol();
  const uint16_t port = p.port();
  const int driver = p.driver();
  const auto resetPort = [&] {
    if (driver == kDriverListSlot) session_->link().ResetPort(port);
  };
  uint8_t raw[kScannerInfoSize] = {};
  int s = ReadScannerInfo(raw);
  if (s == kStatusNotUnderstood || s == VANTY_ERR_FRAME_SUM) {
    byteOrder_ = kLinkLittleEndian;
    session_->SetLink(port, driver, p.variant(), byteOrder_);
    resetPort();
    s = ReadScannerInfo(raw);
  }
  if (s != 0 && s != kStatusCommandUnknown) {
    resetPort();
    s = ReadScannerInfo(raw);
    if (s != 0 && s != kStatusCommandUnknown) return s;
  }
  // The two leading bytes of the last reply frame's header, which a scanner
  // of variant 3 or 5 takes as the end of its start-up.
  const auto writeHeaderBytes = [&] {
    uint8_t header[4];
    Wire_Put32(header, uint32_t(kScannerInfoSize + 3), byteOrder_);
    session_->link().Write(port, driver, header, 2);
  };
  if (s == kStatusCommandUnknown) {
    if (driver == kDriverPort400) {
      writeHeaderBytes();
      session_->link().Close(port, driver);
      return VANTY_ERR_NO_SCANNER;
    }
    if (int r = ReadIdentityByParameters(config)) return r;
    FinishIdentity(config);
    return 0;
  }
  ParseInfo(raw);
  const VantyScannerInfo& info = info_;
  elementType_ = info.sensingElementType;
  sensorHeight_ = info.sensorHeight;
  sensorWidth_ = info.sensorWidth;
  secondHeight_ = info.secondHeight;
  secondWidth_ = info.secondWidth;
  if ((driver == kDriverPort400 || driver == kDriverListSlot) && config.identity.variant != info.protocolVariant &&
      (info.protocolVariant == 3 || info.protocolVariant == 5)) {
    writeHeaderBytes();
    if (driver == kDriverPort400) {
      session_->link().Close(port, driver);
      return VANTY_ERR_NO_SCANNER;
    }
  }
  config.identity.variant = info.protocolVariant;
  config.identity.family = info.modelCode;
  const int focal = info.optics[0];
  if (focal > 5000 && focal < 19000) {
    optics_.focalLength = focal / 1000.0;
    optics_.cameraAngle = int16_t(info.optics[1]) / 1000.0;
    optics_.prismIndex = info.optics[2] / 1000.0;
    optics_.platenOffset = info.optics[3] / 1000.0;
  }
  const uint8_t* fw = reinterpret_cast<const uint8_t*>(&info.firmwareVersion);
  firmwareVersion_ = uint32_t(fw[1]) << 16 | uint32_t(fw[2]) << 8 | fw[3];
  FinishIdentity(config);
  return 0;
}

int LegacyDriver::ReadIdentityByParameters(DeviceConfig& config) {
  Protocol& p = session_->protocol();
  const auto readSizes = [&]() -> int {
    uint16_t type = 0, height = 0, width = 0;
    const int t = session_->Parameter(kParamElementType, kParamRead, &type);
    if (t != 0 && t != kStatusCommandUnknown && t != kStatusParameterUnknown) return t;
    elementType_ = t == 0 ? int(type) : int(kElement296x360);
    if (session_->Parameter(kParamSensorHeight, kParamRead, &height) != 0 ||
        session_->Parameter(kParamSensorWidth, kParamRead, &width) != 0) {
      return VANTY_ERR_SENSOR_SIZE;
    }
    sensorHeight_ = height;
    sensorWidth_ = width;
    secondHeight_ = height / 2;
    secondWidth_ = width / 2;
    return 0;
  };
  int s = readSizes();
  if (s == kStatusNotUnderstood) {
    byteOrder_ = kLinkLittleEndian;
    config.identity.variant = 3;
    session_->SetLink(p.port(), p.driver(), 3, byteOrder_);
    if (Link::IsUsb(p.port(), p.driver())) {
      uint8_t header[4];
      Wire_Put32(header, 0, byteOrder_);
      session_->link().Write(p.port(), p.driver(), header, 2);
    }
    s = readSizes();
  }
  if (s != 0) {
    elementType_ = kElementNone;
    sensorWidth_ = sensorHeight_ = 0;
    return (s == VANTY_ERR_CANNOT_OPEN || s == VANTY_ERR_NO_SCANNER) ? s : 0;
  }
  uint16_t focal = 0;
  if (session_->Parameter(kParamFocalLength, kParamRead, &focal) == 0 && focal > 5000 && focal < 19000) {
    uint16_t angle = 0, prism = 0, platen = 0, unused = 0;
    session_->Parameter(kParamCameraAngle, kParamRead, &angle);
    session_->Parameter(kParamPrismIndex, kParamRead, &prism);
    optics_.focalLength = focal / 1000.0;
    optics_.cameraAngle = int16_t(angle) / 1000.0;
    optics_.prismIndex = prism / 1000.0;
    optics_.platenOffset = session_->Parameter(kParamPlatenOffset, kParamRead, &platen) == 0 ? platen / 1000.0 : 1.0;
    session_->Parameter(kParamOpticsExtra, kParamRead, &unused);
  }
  return 0;
}

void LegacyDriver::FinishIdentity(DeviceConfig& config) {
  optics_.elementType = elementType_;
  optics_.sensorWidth = (sensorWidth_ + 1) / 2 * 2;
  optics_.sensorHeight = sensorHeight_;
  Optics_PixelPitch(elementType_, &optics_.pixelPitchUm);
  if (optics_.focalLength == 0 || optics_.cameraAngle == 0 || optics_.prismIndex == 0 || optics_.platenOffset == 0) {
    OpticsParams model;
    if (Optics_FromModelTable(elementType_, optics_.sensorWidth, sensorHeight_, config.identity.family, &model) == 0) {
      optics_ = model;
    }
  }
  SensorGeometry geometry;
  geometry.width = sensorWidth_;
  geometry.height = sensorHeight_;
  geometry.elementType = elementType_;
  geometry.family = config.identity.family;
  session_->setSensor(geometry);
  Protocol& p = session_->protocol();
  session_->SetLink(p.port(), p.driver(), config.identity.variant, byteOrder_);
}

int LegacyDriver::GetScannerInfo(VantyScannerInfo* out) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!out) return VANTY_ERR_ARGUMENT;
  uint8_t raw[kScannerInfoSize];
  if (int s = session_->ScannerInfo(raw)) return s;
  ParseInfo(raw);
  *out = info_;
  if (out->modelCode == kFamilyVeyraD && out->sensorHeight == 560 && out->sensorWidth == 472) {
    out->modelCode = kFamilyVeyraC;
  }
  return 0;
}

// ---- the channel ----------------------------------------------------------------

int LegacyDriver::OpenLink() {
  Link& link = session_->link();
  const int driver = config_.driverNumber;
  int variant = 1, family = kFamilyVeyraB;
  if (driver == kDriverListSlot) {
    const int slot = config_.portCode;
    if (slot < 0 || slot >= kDeviceListSize) return VANTY_ERR_NO_SCANNER;
    int bo = 0;
    if (int s = link.OpenEntry(slot, uint32_t(config_.timeoutMs), &bo, &variant, &family)) return s;
    if (session_->deepRecovery()) link.ResetPort(uint16_t(slot));
    byteOrder_ = bo;
  } else {
    if (int s = link.Open(uint16_t(config_.portCode), driver, uint32_t(config_.timeoutMs))) return s;
    if (driver == kDriverPort400) {
      byteOrder_ = kLinkLittleEndian, variant = 4, family = kFamilyOstrin;
    } else if (driver >= kDriverPorts200 && driver <= kDriverConfigId) {
      byteOrder_ = kLinkLittleEndian, variant = 3, family = kFamilyVeyraD;
    } else {
      byteOrder_ = kLinkBigEndian, variant = 1, family = kFamilyVeyraB;
    }
  }
  config_.identity.variant = variant;
  config_.identity.family = family;
  session_->SetLink(uint16_t(config_.portCode), driver, variant, byteOrder_);
  return 0;
}

// The first 16 bytes of the security fields, as the scanner's new device
// key is made from them: set, negotiated, protection and cipher mode.
static std::array<uint8_t, 16> SecurityBytes(const DeviceConfig& c) {
  std::array<uint8_t, 16> out{};
  const int32_t words[4] = {c.secretSet, c.negotiated, c.protection, c.cipherMode};
  std::memcpy(out.data(), words, 16);
  return out;
}

int LegacyDriver::NegotiateAndVerify() {
  const DeviceConfig kept = config_;
  config_.negotiated = 0;
  EncryptionNegoziation(1, 1, 1, nullptr, nullptr, nullptr);
  config_.secretSet = kept.secretSet;
  config_.deviceKey = kept.deviceKey;
  config_.negotiated = 1;
  config_.protection = kProtectionNone;
  config_.cipherMode = kCipherPlain;
  config_.keyDerivation = kDeriveStoredKey;
  uint8_t serial[16];
  if (SerialNumberRequest(serial) == 0) return 0;
  const std::array<uint8_t, 16> seed = SecurityBytes(kept);
  if (int s = SharedSecret(seed.data())) return s;
  return SerialNumberRequest(serial);
}

int LegacyDriver::OpenChannel() {
  if (!started_) return VANTY_ERR_NO_SESSION;
  int pending = 0;
  if (int s = OpenLink()) return s;
  if (int s = ReadIdentity(config_)) return s;
  config_.identity.identityValid = 1;
  const int family = config_.identity.family;
  const int slot = SlotOfSelection();
  if (config_.identity.identityValid && !config_.identity.serialKnown && Family_IsRecordless(family)) {
    if (int s = NegotiateAndVerify()) return s;
  }
  channelOpen_ = true;
  if (config_.driverNumber == kDriverListSlot) {
    ConfigIdentity entryIdentity;
    const bool hasEntry = list_.Identity(slot, &entryIdentity) == 0;
    if (Family_IsRecordless(family)) {
      if (hasEntry) config_.identity = entryIdentity;
    } else if (list_.HasId(slot)) {
      const ConfigIdentity identity = config_.identity;
      pending = Config_LoadSelected();
      config_.identity.variant = identity.variant;
      config_.identity.family = identity.family;
      if (pending != 0 && RenegotiatingFamily(family)) list_.Unlink(slot);
    } else {
      ConfigIdentity identity = config_.identity;
      if (hasEntry) identity.serialKnown = entryIdentity.serialKnown, identity.serial = entryIdentity.serial;
      if (int s = list_.AssignId(slot, identity)) return s;
      matchesDefault_ = false;
      if (RenegotiatingFamily(family)) {
        if (int s = NegotiateAndVerify()) return s;
      }
      if (int s = Config_SaveSelected()) return s;
      records_.SetName(SelectedName());
    }
    bool equal = false;
    if (Config_MatchesDefault(&equal) == 0) matchesDefault_ = equal;
    uint8_t serial[16];
    if (list_.Serial(slot, serial) == 0) {
      std::memcpy(config_.identity.serial.data(), serial, 16);
      config_.identity.serialKnown = 1;
    }
  }

  ScannerIdentity identity;
  identity.kind = uint8_t(elementType_);
  identity.model = config_.identity.variant;
  identity.family = family;
  identity.valid = 1;
  std::memcpy(identity.bytes.data(), config_.identity.serial.data(), 16);
  const bool changed = identity.kind != warpIdentity_.kind || identity.model != warpIdentity_.model ||
                       identity.family != warpIdentity_.family || identity.bytes != warpIdentity_.bytes ||
                       !warpIdentity_.valid;
  if (changed) {
    warpIdentity_ = identity;
    if (imageHooks_.resetImaging) imageHooks_.resetImaging();
    Optics_EnsureWarps(opticsState_, optics_, identity);
  }
  if (session_->recovering()) return 0;

  if (Family_BackgroundCapable(family)) {
    config_.backgroundOn = 1;
    if (imageHooks_.restoreBalance) imageHooks_.restoreBalance();
  }
  if (config_.backgroundOn && imageHooks_.setBackgroundCompensation) {
    if (elementType_ == kElement1188x780 && family == kFamilyOstrin1000 && imageHooks_.sensingElementConfiguration) {
      imageHooks_.sensingElementConfiguration(kRegisterOpenSetup, kParamWrite, kOpenSetupValue);
    }
    if (elementType_ == kElement872x560 && imageHooks_.sensingElementConfiguration) {
      imageHooks_.sensingElementConfiguration(kRegisterBalanceControl, kParamRead, kOpenSetupValue);
    }
    uint16_t value = kBackgroundEmptyPlaten;
    const int s = session_->Parameter(kParamBackgroundStore, kParamRead, &value);
    if (s != 0 || value != 0 || !Family_BackgroundCapable(family)) {
      imageHooks_.setBackgroundCompensation(1);
    } else if (imageHooks_.compensationWithoutBackground) {
      imageHooks_.compensationWithoutBackground();
    }
    pending = 0;
  }
  if (family == kFamilyOstrinPro) {
    if (imageHooks_.setWhite) imageHooks_.setWhite(255);
    if (imageHooks_.setContrastLevel) imageHooks_.setContrastLevel(0);
  }
  return pending;
}

int LegacyDriver::Standby(uint16_t value, bool failureCloses) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  channelOpen_ = false;
  matchesDefault_ = false;
  uint16_t v = value;
  const int s = session_->Parameter(kParamChannelState, kParamWrite, &v);
  if (s != 0 && !failureCloses) return s;
  Protocol& p = session_->protocol();
  session_->link().Close(p.port(), p.driver());
  return 0;
}

int LegacyDriver::CloseChannel() {
  // A channel closed already (or never opened) has nothing to close.
  const Link& link = session_->link();
  if (started_ && !channelOpen_ && !link.usbOpen() && !link.serialOpen()) return VANTY_ERR_STATE;
  return Standby(kChannelClosed, true);
}

int LegacyDriver::CloseStandbyChannel() { return Standby(kChannelStandby, false); }

// ---- diagnostics and random words -----------------------------------------------

int LegacyDriver::GetLastError() { return session_->protocol().step(); }

int LegacyDriver::GetLastErrorString(char* text) {
  if (!text) return 0;
  Protocol& p = session_->protocol();
  std::snprintf(text, kLastErrorTextSize, "%d - %s - %d", p.step(), p.detail().c_str(), session_->reconnectCount());
  return 0;
}

int LegacyDriver::SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!hardware || !firmwareWord) return VANTY_ERR_ARGUMENT;
  return session_->Version(hardware, firmwareWord);
}

int LegacyDriver::SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                     uint8_t* month, uint16_t* year) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!hardware || !boot || !firmware || !day || !month || !year) return VANTY_ERR_ARGUMENT;
  Protocol& p = session_->protocol();
  PlomtVersion v;
  int s = Proto_SendPlomtVersion(p);
  if (s == 0) s = Proto_ReadPlomtVersion(p, &v);
  if (s != 0) return s;
  *hardware = v.hardware, *boot = v.boot, *firmware = v.firmware;
  *day = v.day, *month = v.month, *year = v.year;
  return 0;
}

int LegacyDriver::ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  if (!started_) return VANTY_ERR_NO_SESSION;
  if (!height || !width || !halfHeight || !halfWidth) return VANTY_ERR_ARGUMENT;
  uint16_t h = 0, w = 0;
  if (session_->Parameter(kParamSensorHeight, kParamRead, &h) != 0 ||
      session_->Parameter(kParamSensorWidth, kParamRead, &w) != 0)
    return VANTY_ERR_SENSOR_SIZE;
  elementType_ = type;
  sensorHeight_ = h, sensorWidth_ = w;
  secondHeight_ = h / 2, secondWidth_ = w / 2;
  SensorGeometry geometry = session_->sensor();
  geometry.width = w, geometry.height = h, geometry.elementType = type;
  session_->setSensor(geometry);
  *height = h, *width = w, *halfHeight = h / 2, *halfWidth = w / 2;
  return 0;
}

int LegacyDriver::RandomString(uint8_t* buffer, int n) {
  if (n < 0 || (n > 0 && !buffer)) return VANTY_ERR_ARGUMENT;
  if (n == 0) return 0;
  return Random_Fill(buffer, size_t(n));
}

// ---- the device list --------------------------------------------------------------

int LegacyDriver::EnumerateAll(int* count) {
  if (!count) return VANTY_ERR_ARGUMENT;
  return list_.EnumerateAll(count);
}

int LegacyDriver::GetFirstDevice(VantyDeviceRecord* record) { return list_.GetFirstDevice(record); }

int LegacyDriver::GetNextDevice(VantyDeviceRecord* record) { return list_.GetNextDevice(record); }

int LegacyDriver::SetActiveScanner(int id) {
  if (id < kDeviceIdBase || id - kDeviceIdBase >= kDeviceListSize) return VANTY_ERR_NO_SCANNER;
  SetBlobEx(id - kDeviceIdBase, kDriverListSlot);
  return Init();
}

namespace {

struct InstanceAttachers {
  std::mutex mutex;
  LegacyDriver* driver = nullptr;
  std::vector<void (*)(LegacyDriver&)> attach;
};

InstanceAttachers& Attachers() {
  static InstanceAttachers* a = new InstanceAttachers;
  return *a;
}

}  // namespace

LegacyDriver& LegacyDriver_Instance() {
  // Never destroyed, like the process's session it runs on.
  static LegacyDriver* driver = [] {
    auto* d = new LegacyDriver(Session_Process());
    InstanceAttachers& a = Attachers();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.driver = d;
    for (auto attach : a.attach) attach(*d);
    return d;
  }();
  return *driver;
}

void LegacyDriver_OnInstance(void (*attach)(LegacyDriver&)) {
  InstanceAttachers& a = Attachers();
  std::lock_guard<std::mutex> lock(a.mutex);
  a.attach.push_back(attach);
  if (a.driver) attach(*a.driver);
}

}  // namespace tg::legacy
