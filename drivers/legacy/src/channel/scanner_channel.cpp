#include "channel/scanner_channel.hpp"

#include <array>
#include <cstring>

#include "cipher/random_words.hpp"
#include "protocol/opcodes.hpp"

namespace tg::legacy {
namespace {

// A device-list row is opened with this link time-out for its probe.
constexpr uint32_t kProbeTimeoutMs = 2000;
// Focal lengths (x 1000) of scanners that report their optics.
constexpr int kFocalMin = 5000, kFocalMax = 19000;
// The platen offset of a scanner that cannot report one.
constexpr double kDefaultPlatenOffset = 1.0;
constexpr int kWhiteOfOstrinPro = 255;
// A kFamilyVeyraD scanner with this sensor is reported as kFamilyVeyraC.
constexpr int kVeyraCSensorWidth = 472, kVeyraCSensorHeight = 560;

// Families whose channel open negotiates and links their records anew.
bool RenegotiatingFamily(int family) {
  return family == kFamilyOstrin || family == kFamilyOstrin1000 || family == kFamilyVeyraA || family == kFamilyVeyraC ||
         family == kFamilyOstrinPro || family == kFamilyVeyraCPiv;
}

// Bit 15 of a negotiation mask is never a choice.
constexpr uint16_t kNegotiationTopBit = 0x8000;

// Exactly one of bits 0 to 14, inside the offer.
bool AcceptableAnswer(uint16_t answer, uint16_t offer) {
  return (answer | offer) == offer && (answer & kNegotiationTopBit) == 0 && answer != 0 && (answer & (answer - 1)) == 0;
}

// The first 16 bytes of the security fields, as the scanner's new device
// key is made from them: set, negotiated, protection and cipher mode.
std::array<uint8_t, 16> SecurityBytes(const DeviceConfig& c) {
  std::array<uint8_t, 16> out{};
  const int32_t words[4] = {c.secretSet, c.negotiated, c.protection, c.cipherMode};
  std::memcpy(out.data(), words, 16);
  return out;
}

bool FocalReported(int focal) { return focal > kFocalMin && focal < kFocalMax; }

}  // namespace

ScannerChannel::ScannerChannel(DriverState& state, Session& session, ScannerSelection& selection)
    : state_(state), config_(state.config), session_(session), selection_(selection) {}

// ---- opening ----------------------------------------------------------------

int ScannerChannel::Open() {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (int s = OpenLink()) return s;
  if (int s = ReadIdentity(config_)) return s;
  config_.identity.identityValid = 1;
  const int family = config_.identity.family;
  const int slot = selection_.SlotOfSelection();
  if (!config_.identity.serialKnown && Family_IsRecordless(family)) {
    if (int s = NegotiateAndVerify()) return s;
  }
  state_.channelOpen = true;
  int pending = 0;
  if (config_.driverNumber == kDriverListSlot) {
    if (int s = LinkListEntry(slot, family, &pending)) return s;
  }
  RebuildWarps(family);
  if (session_.Recovering()) return 0;
  if (SetUpBackground(family)) pending = 0;
  if (family == kFamilyOstrinPro) {
    if (state_.imageHooks.setWhite) state_.imageHooks.setWhite(kWhiteOfOstrinPro);
    if (state_.imageHooks.setContrastLevel) state_.imageHooks.setContrastLevel(0);
  }
  return pending;
}

// The link of the selection, with the link settings it starts with (a
// device-list row brings its own).
int ScannerChannel::OpenLink() {
  Link& link = session_.Link();
  const int driver = config_.driverNumber;
  int variant = kVariantPaced, family = kFamilyVeyraB;
  if (driver == kDriverListSlot) {
    const int slot = config_.portCode;
    if (slot < 0 || slot >= kDeviceListSize) return VANTY_ERR_NO_SCANNER;
    int bo = 0;
    if (int s = link.OpenEntry(slot, uint32_t(config_.timeoutMs), &bo, &variant, &family)) return s;
    if (session_.DeepRecovery()) link.ResetPort(uint16_t(slot));
    byteOrder_ = bo;
  } else {
    if (int s = link.Open(uint16_t(config_.portCode), driver, uint32_t(config_.timeoutMs))) return s;
    if (driver == kDriverPort400) {
      byteOrder_ = kLinkLittleEndian, variant = kVariantOstrin, family = kFamilyOstrin;
    } else if (driver >= kDriverPorts200 && driver <= kDriverConfigId) {
      byteOrder_ = kLinkLittleEndian, variant = kVariantChunked, family = kFamilyVeyraD;
    } else {
      byteOrder_ = kLinkBigEndian, variant = kVariantPaced, family = kFamilyVeyraB;
    }
  }
  config_.identity.variant = variant;
  config_.identity.family = family;
  session_.SetLink(uint16_t(config_.portCode), driver, variant, byteOrder_);
  return 0;
}

// A device-list entry: a record-less one takes the identity the list found,
// one linked to a record loads it, another is linked to a record, negotiated
// and saved. Then whether its record equals the default record, and its
// serial from the list.
int ScannerChannel::LinkListEntry(int slot, int family, int* pending) {
  DeviceList& list = selection_.DeviceList();
  ConfigIdentity entry;
  const bool hasEntry = list.Identity(slot, &entry) == 0;
  if (Family_IsRecordless(family)) {
    if (hasEntry) config_.identity = entry;
  } else if (list.HasId(slot)) {
    *pending = LoadLinkedRecord(slot, family);
  } else if (int s = LinkNewRecord(slot, family, hasEntry ? &entry : nullptr)) {
    return s;
  }
  bool equal = false;
  if (selection_.Config_MatchesDefault(&equal) == 0) state_.matchesDefault = equal;
  uint8_t serial[16];
  if (list.Serial(slot, serial) == 0) {
    std::memcpy(config_.identity.serial.data(), serial, 16);
    config_.identity.serialKnown = 1;
  }
  return 0;
}

// The linked record, the scanner's variant and family kept; a record that
// fails to load unlinks an entry of a renegotiating family.
int ScannerChannel::LoadLinkedRecord(int slot, int family) {
  const ConfigIdentity identity = config_.identity;
  const int loaded = selection_.Config_LoadSelected();
  config_.identity.variant = identity.variant;
  config_.identity.family = identity.family;
  if (loaded != 0 && RenegotiatingFamily(family)) selection_.DeviceList().Unlink(slot);
  return loaded;
}

int ScannerChannel::LinkNewRecord(int slot, int family, const ConfigIdentity* entry) {
  ConfigIdentity identity = config_.identity;
  if (entry) identity.serialKnown = entry->serialKnown, identity.serial = entry->serial;
  if (int s = selection_.DeviceList().AssignId(slot, identity)) return s;
  state_.matchesDefault = false;
  if (RenegotiatingFamily(family)) {
    if (int s = NegotiateAndVerify()) return s;
  }
  if (int s = selection_.Config_SaveSelected()) return s;
  selection_.Records().SetName(selection_.SelectedName());
  return 0;
}

// The warps are built again, and the image state reset, for a scanner whose
// identity differs from the one they were built for.
void ScannerChannel::RebuildWarps(int family) {
  ScannerIdentity identity;
  identity.kind = uint8_t(state_.sensor.elementType);
  identity.model = config_.identity.variant;
  identity.family = family;
  identity.valid = 1;
  std::memcpy(identity.bytes.data(), config_.identity.serial.data(), 16);
  const bool changed = identity.kind != warpIdentity_.kind || identity.model != warpIdentity_.model ||
                       identity.family != warpIdentity_.family || identity.bytes != warpIdentity_.bytes ||
                       !warpIdentity_.valid;
  if (!changed) return;
  warpIdentity_ = identity;
  if (state_.imageHooks.resetImaging) state_.imageHooks.resetImaging();
  Optics_EnsureWarps(opticsState_, optics_, identity);
}

// Background-capable families switch compensation on, with their channel
// balance restored. With compensation on the background comes from the
// scanner's store, or is left for the scanner to take. False when
// compensation stays off.
bool ScannerChannel::SetUpBackground(int family) {
  ImageSettingHooks& hooks = state_.imageHooks;
  if (Family_BackgroundCapable(family)) {
    config_.backgroundOn = 1;
    if (hooks.restoreBalance) hooks.restoreBalance();
  }
  if (!config_.backgroundOn || !hooks.setBackgroundCompensation) return false;
  SetUpElement(family);
  uint16_t value = kBackgroundEmptyPlaten;
  const int s = session_.Parameter(kParamBackgroundStore, kParamRead, &value);
  if (s != 0 || value != 0 || !Family_BackgroundCapable(family)) {
    hooks.setBackgroundCompensation(1);
  } else if (hooks.compensationWithoutBackground) {
    hooks.compensationWithoutBackground();
  }
  return true;
}

// The sensing-element registers two element types set before the background.
void ScannerChannel::SetUpElement(int family) {
  const auto& configure = state_.imageHooks.sensingElementConfiguration;
  if (!configure) return;
  const int type = state_.sensor.elementType;
  if (type == kElement1188x780 && family == kFamilyOstrin1000) {
    configure(kRegisterOpenSetup, kParamWrite, kOpenSetupValue);
  }
  if (type == kElement872x560) configure(kRegisterBalanceControl, kParamRead, kOpenSetupValue);
}

// ---- closing ----------------------------------------------------------------

int ScannerChannel::Standby(uint16_t value, bool failureCloses) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  state_.channelOpen = false;
  state_.matchesDefault = false;
  uint16_t v = value;
  const int s = session_.Parameter(kParamChannelState, kParamWrite, &v);
  if (s != 0 && !failureCloses) return s;
  Protocol& p = session_.Protocol();
  session_.Link().Close(p.Port(), p.Driver());
  return 0;
}

int ScannerChannel::Close() {
  // A channel closed already (or never opened) has nothing to close.
  const Link& link = session_.Link();
  if (state_.started && !state_.channelOpen && !link.UsbOpen() && !link.SerialOpen()) return VANTY_ERR_STATE;
  return Standby(kChannelClosed, true);
}

int ScannerChannel::CloseStandby() { return Standby(kChannelStandby, false); }

// ---- keys and negotiation ----------------------------------------------------

int ScannerChannel::EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                          uint16_t* cipher, uint16_t* key) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (config_.negotiated) return VANTY_ERR_STATE;
  Protocol& p = session_.Protocol();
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
  return selection_.Config_SaveSelected();
}

int ScannerChannel::SharedSecret(const uint8_t secret[16]) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!secret) return VANTY_ERR_ARGUMENT;
  if (Family_IsRecordless(config_.identity.family)) return 0;
  if (config_.secretSet) return VANTY_ERR_STATE;
  if (!config_.negotiated) return VANTY_ERR_NOT_NEGOTIATED;
  CipherKey r{};
  if (int s = Random_Fill(r.data(), r.size())) return s;
  config_.deviceKey = Cipher_MakeDeviceKey(secret, r);
  const CipherKey wrapped = Cipher_WrapDeviceKey(config_.deviceKey, selection_.DefaultKey());
  Protocol& p = session_.Protocol();
  if (int s = Proto_SendDeviceKey(p, wrapped.data())) return s;
  if (int s = Proto_ReadDeviceKey(p)) return s;
  config_.secretSet = 1;
  return selection_.Config_SaveSelected();
}

int ScannerChannel::CheckSerial(const DeviceConfig& config, uint8_t serial[16]) {
  Protocol& p = session_.Protocol();
  if (int s = Proto_SendSerial(p)) return s;
  uint8_t reply[32];
  const int status = Proto_ReadSerial(p, reply, reply + 16);
  if (status != 0 && status != kStatusAcceptedWithData) return status;
  SerialCheckKeys keys;
  keys.deviceKeySet = config.secretSet != 0;
  keys.deviceKey = config.deviceKey;
  keys.cipherMode = config.cipherMode;
  keys.defaultKey = selection_.DefaultKey();
  keys.byteOrder = byteOrder_;
  cipher_.byteOrder = byteOrder_;
  return Cipher_VerifySerialReply(cipher_, reply, status, keys, serial);
}

int ScannerChannel::SerialNumberRequest(uint8_t serial[16]) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!serial) return VANTY_ERR_ARGUMENT;
  config_.identity.serialKnown = 0;
  if (session_.Worker_Lock() != 0) return kStatusLowLevel;
  const int s = CheckSerial(config_, serial);
  session_.Worker_Unlock();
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

// The negotiation of a plain link and the serial check of a channel open; a
// scanner whose serial fails gets a device key made from the security
// fields as they were, and is asked again.
int ScannerChannel::NegotiateAndVerify() {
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

// ---- identity ---------------------------------------------------------------

int ScannerChannel::ReadIdentity(DeviceConfig& config) {
  optics_ = OpticsParams{};
  uint8_t raw[kScannerInfoSize] = {};
  const int s = ReadInfoEitherOrder(raw);
  if (s == kStatusCommandUnknown) return IdentityWithoutInfo(config);
  if (s != 0) return s;
  return IdentityFromInfo(config, raw);
}

int ScannerChannel::ReadScannerInfo(uint8_t raw[kScannerInfoSize]) {
  const int s = session_.ScannerInfo(raw);
  return s == kStatusAcceptedWithData ? 0 : s;
}

// The scanner information; asked again in little-endian byte order (and
// after a port reset on a device-list entry) when the scanner did not
// understand the frame, and once more after a reset on another failure.
int ScannerChannel::ReadInfoEitherOrder(uint8_t raw[kScannerInfoSize]) {
  Protocol& p = session_.Protocol();
  int s = ReadScannerInfo(raw);
  if (s == kStatusNotUnderstood || s == VANTY_ERR_FRAME_SUM) {
    byteOrder_ = kLinkLittleEndian;
    session_.SetLink(p.Port(), p.Driver(), p.Variant(), byteOrder_);
    ResetListPort();
    s = ReadScannerInfo(raw);
  }
  if (s != 0 && s != kStatusCommandUnknown) {
    ResetListPort();
    s = ReadScannerInfo(raw);
  }
  return s;
}

void ScannerChannel::ResetListPort() {
  Protocol& p = session_.Protocol();
  if (p.Driver() == kDriverListSlot) session_.Link().ResetPort(p.Port());
}

// The two leading bytes of the last reply frame's header, which a scanner
// of variant 3 or 5 takes as the end of its start-up.
void ScannerChannel::WriteHeaderBytes() {
  Protocol& p = session_.Protocol();
  uint8_t header[4];
  Wire_Put32(header, uint32_t(kScannerInfoSize + 3), byteOrder_);
  session_.Link().Write(p.Port(), p.Driver(), header, 2);
}

void ScannerChannel::ParseInfo(const uint8_t raw[kScannerInfoSize]) {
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

int ScannerChannel::IdentityFromInfo(DeviceConfig& config, const uint8_t raw[kScannerInfoSize]) {
  ParseInfo(raw);
  const VantyScannerInfo& info = info_;
  state_.sensor =
      SensorSize{info.sensingElementType, info.sensorHeight, info.sensorWidth, info.secondHeight, info.secondWidth};
  Protocol& p = session_.Protocol();
  const int driver = p.Driver();
  const bool chunking = Variant_Chunked(info.protocolVariant);
  if ((driver == kDriverPort400 || driver == kDriverListSlot) && config.identity.variant != info.protocolVariant &&
      chunking) {
    WriteHeaderBytes();
    if (driver == kDriverPort400) {
      session_.Link().Close(p.Port(), driver);
      return VANTY_ERR_NO_SCANNER;
    }
  }
  config.identity.variant = info.protocolVariant;
  config.identity.family = info.modelCode;
  if (FocalReported(info.optics[0])) {
    optics_.focalLength = info.optics[0] / 1000.0;
    optics_.cameraAngle = int16_t(info.optics[1]) / 1000.0;
    optics_.prismIndex = info.optics[2] / 1000.0;
    optics_.platenOffset = info.optics[3] / 1000.0;
  }
  const uint8_t* fw = reinterpret_cast<const uint8_t*>(&info.firmwareVersion);
  firmwareVersion_ = uint32_t(fw[1]) << 16 | uint32_t(fw[2]) << 8 | fw[3];
  FinishIdentity(config);
  return 0;
}

// Scanners without scanner information: the bridge driver gives up, the
// others read their identity from parameters.
int ScannerChannel::IdentityWithoutInfo(DeviceConfig& config) {
  Protocol& p = session_.Protocol();
  if (p.Driver() == kDriverPort400) {
    WriteHeaderBytes();
    session_.Link().Close(p.Port(), p.Driver());
    return VANTY_ERR_NO_SCANNER;
  }
  if (int r = ReadIdentityByParameters(config)) return r;
  FinishIdentity(config);
  return 0;
}

// The element type (a scanner that knows neither the command nor the
// parameter has type 1) and the sensor size, the reduced sizes half of it.
int ScannerChannel::ReadSensorSizes() {
  uint16_t type = 0, height = 0, width = 0;
  const int t = session_.Parameter(kParamElementType, kParamRead, &type);
  if (t != 0 && t != kStatusCommandUnknown && t != kStatusParameterUnknown) return t;
  SensorSize& sensor = state_.sensor;
  sensor.elementType = t == 0 ? int(type) : int(kElement296x360);
  if (session_.Parameter(kParamSensorHeight, kParamRead, &height) != 0 ||
      session_.Parameter(kParamSensorWidth, kParamRead, &width) != 0) {
    return VANTY_ERR_SENSOR_SIZE;
  }
  sensor.height = height;
  sensor.width = width;
  sensor.secondHeight = height / 2;
  sensor.secondWidth = width / 2;
  return 0;
}

// The identity from parameters; a scanner that does not understand the
// frame is asked again as a little-endian variant 3 one. Only a link that
// is gone fails; other failures leave no sensor.
int ScannerChannel::ReadIdentityByParameters(DeviceConfig& config) {
  Protocol& p = session_.Protocol();
  int s = ReadSensorSizes();
  if (s == kStatusNotUnderstood) {
    byteOrder_ = kLinkLittleEndian;
    config.identity.variant = kVariantChunked;
    session_.SetLink(p.Port(), p.Driver(), kVariantChunked, byteOrder_);
    if (Link::IsUsb(p.Port(), p.Driver())) {
      uint8_t header[4];
      Wire_Put32(header, 0, byteOrder_);
      session_.Link().Write(p.Port(), p.Driver(), header, 2);
    }
    s = ReadSensorSizes();
  }
  if (s != 0) {
    state_.sensor.elementType = kElementNone;
    state_.sensor.width = state_.sensor.height = 0;
    return (s == VANTY_ERR_CANNOT_OPEN || s == VANTY_ERR_NO_SCANNER) ? s : 0;
  }
  ReadOpticsParameters();
  return 0;
}

void ScannerChannel::ReadOpticsParameters() {
  uint16_t focal = 0;
  if (session_.Parameter(kParamFocalLength, kParamRead, &focal) != 0 || !FocalReported(focal)) return;
  uint16_t angle = 0, prism = 0, platen = 0, unused = 0;
  session_.Parameter(kParamCameraAngle, kParamRead, &angle);
  session_.Parameter(kParamPrismIndex, kParamRead, &prism);
  optics_.focalLength = focal / 1000.0;
  optics_.cameraAngle = int16_t(angle) / 1000.0;
  optics_.prismIndex = prism / 1000.0;
  optics_.platenOffset =
      session_.Parameter(kParamPlatenOffset, kParamRead, &platen) == 0 ? platen / 1000.0 : kDefaultPlatenOffset;
  session_.Parameter(kParamOpticsExtra, kParamRead, &unused);
}

// The optics take the sensor (the model table's whole set when the scanner
// reported no optics), and the session the sensor and the link settings.
void ScannerChannel::FinishIdentity(DeviceConfig& config) {
  const SensorSize& sensor = state_.sensor;
  optics_.elementType = sensor.elementType;
  optics_.sensorWidth = (sensor.width + 1) / 2 * 2;
  optics_.sensorHeight = sensor.height;
  Optics_PixelPitch(sensor.elementType, &optics_.pixelPitchUm);
  if (optics_.focalLength == 0 || optics_.cameraAngle == 0 || optics_.prismIndex == 0 || optics_.platenOffset == 0) {
    OpticsParams model;
    const int family = config.identity.family;
    if (Optics_FromModelTable(sensor.elementType, optics_.sensorWidth, sensor.height, family, &model) == 0) {
      optics_ = model;
    }
  }
  SensorGeometry geometry;
  geometry.width = sensor.width;
  geometry.height = sensor.height;
  geometry.elementType = sensor.elementType;
  geometry.family = config.identity.family;
  session_.SetSensor(geometry);
  Protocol& p = session_.Protocol();
  session_.SetLink(p.Port(), p.Driver(), config.identity.variant, byteOrder_);
}

// ---- exchanges on the open channel --------------------------------------------

int ScannerChannel::GetScannerInfo(VantyScannerInfo* out) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!out) return VANTY_ERR_ARGUMENT;
  uint8_t raw[kScannerInfoSize];
  if (int s = session_.ScannerInfo(raw)) return s;
  ParseInfo(raw);
  *out = info_;
  if (out->modelCode == kFamilyVeyraD && out->sensorHeight == kVeyraCSensorHeight &&
      out->sensorWidth == kVeyraCSensorWidth) {
    out->modelCode = kFamilyVeyraC;
  }
  return 0;
}

int ScannerChannel::SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!hardware || !firmwareWord) return VANTY_ERR_ARGUMENT;
  return session_.Version(hardware, firmwareWord);
}

int ScannerChannel::SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                       uint8_t* month, uint16_t* year) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!hardware || !boot || !firmware || !day || !month || !year) return VANTY_ERR_ARGUMENT;
  Protocol& p = session_.Protocol();
  PlomtVersion v;
  int s = Proto_SendPlomtVersion(p);
  if (s == 0) s = Proto_ReadPlomtVersion(p, &v);
  if (s != 0) return s;
  *hardware = v.hardware, *boot = v.boot, *firmware = v.firmware;
  *day = v.day, *month = v.month, *year = v.year;
  return 0;
}

int ScannerChannel::ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  if (!state_.started) return VANTY_ERR_NO_SESSION;
  if (!height || !width || !halfHeight || !halfWidth) return VANTY_ERR_ARGUMENT;
  uint16_t h = 0, w = 0;
  if (session_.Parameter(kParamSensorHeight, kParamRead, &h) != 0 ||
      session_.Parameter(kParamSensorWidth, kParamRead, &w) != 0)
    return VANTY_ERR_SENSOR_SIZE;
  state_.sensor = SensorSize{type, h, w, h / 2, w / 2};
  SensorGeometry geometry = session_.Sensor();
  geometry.width = w, geometry.height = h, geometry.elementType = type;
  session_.SetSensor(geometry);
  *height = h, *width = w, *halfHeight = h / 2, *halfWidth = w / 2;
  return 0;
}

// ---- the device list's probes ---------------------------------------------------

int ScannerChannel::Enumerate(int* count, int* changed) { return session_.Link().Enumerate(count, changed); }

int ScannerChannel::RowSignature(int slot, uint16_t* signature) {
  int bo = 0, variant = 0, family = 0;
  const int s = session_.Link().EntryInfo(slot, &bo, &variant, &family, signature);
  return s == 0 ? 0 : VANTY_ERR_NO_SCANNER;
}

int ScannerChannel::OpenAndIdentify(int slot, DeviceConfig& config, int* w, int* h) {
  int bo = 0, variant = 0, family = 0;
  if (int s = session_.Link().OpenEntry(slot, kProbeTimeoutMs, &bo, &variant, &family)) return s;
  listOpen_ = true;
  byteOrder_ = bo;
  config.identity.variant = variant;
  config.identity.family = family;
  config.portCode = slot;
  config.driverNumber = kDriverListSlot;
  session_.SetLink(uint16_t(slot), kDriverListSlot, variant, bo);
  const int s = ReadIdentity(config);
  *w = state_.sensor.width;
  *h = state_.sensor.height;
  return s;
}

void ScannerChannel::CloseChannel() {
  Close();
  listOpen_ = false;
}

}  // namespace tg::legacy
