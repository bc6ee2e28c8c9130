#include "tg/sdk/device/device_calls.hpp"

#include <cstring>

#include "tg/analysis/resample.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/language.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/images/image_rows.hpp"

namespace tg::sdk {
namespace {

constexpr int kGrabCancelled = QORVISCAN_CANCELLED;
constexpr int kGrabTimeOut = QORVISCAN_TIMEOUT;
constexpr int kRefusedRollMode = QORVI_PROCESSING_FAILED;

const AcquisitionPort& Port() { return Acquisition_Port(); }

// Whether a call is refused while a grab or presence reading holds the
// scanner.
enum class WhileBusy { kRefuse, kAllow };

// QORVI_NOT_INITIALISED without a session; QORVI_SCANNER_BUSY while the
// scanner is held and the call refuses that; else QORVI_OK.
int CheckCall(WhileBusy whileBusy) {
  const SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (whileBusy == WhileBusy::kRefuse && s.scannerBusy) return QORVI_SCANNER_BUSY;
  return QORVI_OK;
}

// The scanner is busy for as long as this lives.
class BusyScanner {
 public:
  BusyScanner() { Sdk_State().scannerBusy = 1; }
  ~BusyScanner() { Sdk_State().scannerBusy = 0; }
  BusyScanner(const BusyScanner&) = delete;
  BusyScanner& operator=(const BusyScanner&) = delete;
};

// The start of a bracket: a failure releases and gives
// QORVI_ACQUISITION_BASE + n.
int BracketStart() {
  const int status = Port().initScanner();
  if (status == 0) return QORVI_OK;
  Port().releaseScanner();
  return Acquisition_Status(status);
}

// A bracket around call: the failing status, else the release status, mapped.
template <typename F>
int Bracket(F&& call) {
  if (const int start = BracketStart(); start != QORVI_OK) return start;
  const int status = call();
  const int release = Port().releaseScanner();
  return Acquisition_Status(status != 0 ? status : release);
}

void DiscardPendingExit() { Sdk_State().autoDetectionExitPending = 0; }

// A pending exit from auto-detection goes first; the call goes on whatever
// the exit gave.
void PerformPendingExit() { AutoDetection_CheckExit(); }

QorviscanWorkContext* CurrentContext() { return reinterpret_cast<QorviscanWorkContext*>(&Sdk_State().current); }
const QorviscanAnalysisParams* Parameters() {
  return reinterpret_cast<const QorviscanAnalysisParams*>(&Sdk_State().params);
}

int RunGrab(const GrabCall& c) {
  const uint16_t threshold = uint16_t(c.presenceThreshold);
  if (c.kind == GrabKind::Callback) {
    return Port().grabFingerprintCallBack(CurrentContext(), c.mode, threshold, Parameters(), c.quality, c.stableSeconds,
                                          c.timeoutSeconds, c.callback);
  }
  return Port().grabFingerprint(CurrentContext(), c.parent, c.x, c.y, c.mode, threshold, Parameters(), c.quality,
                                c.stableSeconds, c.timeoutSeconds);
}

// The grabbed image is the current image, turned when the rotation asks
// for it; or, for the caller only, no current image at all.
int AfterGrab(int status, bool becomesCurrent) {
  SdkState& s = Sdk_State();
  analysis::FingerWorkContext& c = s.current;
  if (status != 0) return Acquisition_GrabStatus(status);
  if (becomesCurrent) {
    analysis::Img_ApplyRotation(c.image, c.width, c.height, s.rotation);
  } else {
    c.imageValid = c.fromAcquisition = 0;
  }
  return QORVI_OK;
}

int SetSwitch3(uint8_t state) {
  uint8_t value = state;
  return Port().setVantyConfig(nullptr, nullptr, nullptr, &value);
}

}  // namespace

int Acquisition_Status(int status) { return status == 0 ? QORVI_OK : QORVI_ACQUISITION_BASE + status; }

int Acquisition_GrabStatus(int status) {
  if (status == kGrabCancelled) return QORVI_CANCELLED;
  if (status == kGrabTimeOut) return QORVI_TIMEOUT;
  return Acquisition_Status(status);
}

void DeviceInfo_Copy(const QorviscanDeviceInfo& from, QorviDeviceInfo& to) {
  std::memset(&to, 0, sizeof to);
  to.scannerId = from.scannerId;
  to.width = from.width;
  to.height = from.height;
  to.resolution = from.resolution;
  to.status = from.status;
  std::memcpy(to.serial, from.serial, sizeof to.serial);
  std::memcpy(to.model, from.model, sizeof to.model - 1);
  std::memcpy(to.type, from.type, sizeof to.type);
  std::memcpy(to.label, from.label, sizeof to.label);
}

int Dev_Grab(const GrabCall& call) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  DiscardPendingExit();
  if (const int start = BracketStart(); start != QORVI_OK) return start;
  Port().setLanguage(Language_Get());
  int status = 0;
  {
    BusyScanner busy;
    status = RunGrab(call);
  }
  Port().releaseScanner();
  return AfterGrab(status, call.becomesCurrent);
}

int Dev_GrabForApplication(int mode, const char* appName, int presenceThreshold, int timeoutSeconds, int* quality100) {
  // The authenticator starts the session itself; without one the context
  // has no maps to analyse into.
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  DiscardPendingExit();
  if (const int start = BracketStart(); start != QORVI_OK) return start;
  Port().setLanguage(Language_Get());
  const int status = Port().grabFingerprintSimple(CurrentContext(), mode, uint16_t(presenceThreshold), Parameters(),
                                                  appName, quality100, timeoutSeconds);
  Port().releaseScanner();
  constexpr bool kBecomesCurrent = true;
  return AfterGrab(status, kBecomesCurrent);
}

int Dev_GetRandom(uint8_t* buffer, int length) {
  if (Sdk_State().scannerBusy) return QORVI_SCANNER_BUSY;
  DiscardPendingExit();
  if (const int start = BracketStart(); start != QORVI_OK) return start;
  const int status = Port().getRandom(buffer, length);
  Port().releaseScanner();
  return status;
}

int Dev_MuteFast(uint8_t* image, int* width, int* height, const GrabCall& call) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (!image || !width || !height) return QORVI_INVALID_PARAMETER;
  GrabCall mute = call;
  mute.becomesCurrent = false;
  const int status = Dev_Grab(mute);
  if (status != QORVI_OK) return status;
  const analysis::FingerWorkContext& c = Sdk_State().current;
  Rows_CopyReversed(c.image, image, c.width, c.height);
  *width = c.width;
  *height = c.height;
  return QORVI_OK;
}

int Dev_Presence(uint8_t* percent) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (!percent) return QORVI_INVALID_PARAMETER;
  DiscardPendingExit();
  // Switch 3 stays off for the reading.
  if (const int off = SetSwitch3(kSwitchOff); off != 0) return Acquisition_Status(off);
  int status = 0;
  {
    BusyScanner busy;
    status = Port().getVantyPresence(percent);
  }
  const int on = SetSwitch3(kSwitchOn);
  return Acquisition_Status(status != 0 ? status : on);
}

int Dev_EnterAutoDetection() {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  DiscardPendingExit();
  if (const int start = Port().initScanner(); start != 0) return Acquisition_Status(start);
  uint8_t light = kSwitchOn, switch2 = kSwitchOff, switch3 = kSwitchOff;
  // No release: the scanner stays lit with its channel open.
  return Acquisition_Status(Port().setVantyConfig(nullptr, &light, &switch2, &switch3));
}

int Dev_Enumerate(int* count) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (!count) return QORVI_INVALID_PARAMETER;
  PerformPendingExit();
  return Acquisition_Status(Port().enumerateScanners(count));
}

int Dev_GetNext(QorviDeviceInfo* info) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (!info) return QORVI_INVALID_PARAMETER;
  std::memset(info, 0, sizeof *info);
  PerformPendingExit();
  QorviscanDeviceInfo record{};
  const int status = Port().getNextScanner(&record);
  if (status == 0) DeviceInfo_Copy(record, *info);
  return Acquisition_Status(status);
}

int Dev_GetActive(QorviDeviceInfo* info) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (!info) return QORVI_INVALID_PARAMETER;
  std::memset(info, 0, sizeof *info);
  PerformPendingExit();
  QorviscanDeviceInfo record{};
  return Bracket([&] {
    const int status = Port().getActiveDeviceInfo(&record);
    if (status == 0) DeviceInfo_Copy(record, *info);
    return status;
  });
}

int Dev_SetActive(int scannerId) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  PerformPendingExit();
  return Acquisition_Status(Port().setActiveScanner(scannerId));
}

int Dev_SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  if (const int check = CheckCall(WhileBusy::kAllow); check != QORVI_OK) return check;
  return Bracket([&] { return Port().setVantyConfig(previewMode, light, switch2, switch3); });
}

int Dev_GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  if (const int check = CheckCall(WhileBusy::kAllow); check != QORVI_OK) return check;
  return Bracket([&] { return Port().getVantyConfig(previewMode, light, switch2, switch3); });
}

int Dev_Resume() {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  return Bracket([] { return Port().resumeVanty(); });
}

int Dev_Standby() {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  if (const int start = BracketStart(); start != QORVI_OK) return start;
  const int status = Port().standbyVanty();
  if (status != 0) {
    // A scanner that cannot be put to sleep is let go altogether.
    Port().unloadScanDll();
    return Acquisition_Status(status);
  }
  return Acquisition_Status(Port().releaseScanner());
}

int Dev_SetAcquisitionDpi(int dpi) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  constexpr int kDpi500 = 500, kDpi569 = 569;
  if (dpi != kDpi500 && dpi != kDpi569) return QORVI_OK;
  return Port().setAcquisitionDpi(dpi);
}

int Dev_EnableRollMode(int on, int windowKind) {
  if (const int check = CheckCall(WhileBusy::kRefuse); check != QORVI_OK) return check;
  DiscardPendingExit();
  return Port().enableAcquisitionRollMode(on, windowKind) == 0 ? QORVI_OK : kRefusedRollMode;
}

}  // namespace tg::sdk
