// A fake legacy driver: every VANTY_* function the USB scanner driver binds
// logs its call with its arguments and answers a status the test chose (0
// by default). The few that describe scanners write fixed values.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_legacy.h"
#include "legacy_call_text.hpp"
#include "vanty.h"

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kFirstDeviceId = 900;
constexpr int kNoScanner = 118;

struct FakeState {
  std::mutex lock;
  std::vector<std::string> log;
  std::map<std::string, int> results;
  int deviceCount = 2;
};

FakeState& Fake() {
  static FakeState* f = new FakeState;
  return *f;
}

template <typename... A>
int Call(const char* name, A... args) {
  FakeState& f = Fake();
  std::lock_guard<std::mutex> lock(f.lock);
  f.log.push_back(tg::usb::testing::LegacyCallText(name, args...));
  const auto it = f.results.find(name);
  return it == f.results.end() ? 0 : it->second;
}

int DeviceCount() {
  std::lock_guard<std::mutex> lock(Fake().lock);
  return Fake().deviceCount;
}

void Describe(VantyDeviceRecord* r, int id) {
  std::memset(r, 0, sizeof(*r));
  r->deviceId = id;
  r->slot = id - kFirstDeviceId;
  r->driverNumber = 5;
  r->width = 500;
  r->height = 500;
  r->resolution = 500;
  std::strcpy(r->modelName, "Legacy A");
  r->family = 12;
}

}  // namespace

FAKE_API void FakeLegacy_Reset(void) {
  std::lock_guard<std::mutex> lock(Fake().lock);
  Fake().log.clear();
  Fake().results.clear();
  Fake().deviceCount = 2;
}

FAKE_API void FakeLegacy_SetResult(const char* name, int status) {
  std::lock_guard<std::mutex> lock(Fake().lock);
  Fake().results[name] = status;
}

FAKE_API void FakeLegacy_SetDeviceCount(int count) {
  std::lock_guard<std::mutex> lock(Fake().lock);
  Fake().deviceCount = count;
}

FAKE_API int FakeLegacy_CallCount(void) {
  std::lock_guard<std::mutex> lock(Fake().lock);
  return int(Fake().log.size());
}

FAKE_API int FakeLegacy_Call(int index, char* text, int size) {
  std::lock_guard<std::mutex> lock(Fake().lock);
  if (index < 0 || size_t(index) >= Fake().log.size() || size <= 0) return -1;
  const std::string& line = Fake().log[size_t(index)];
  const size_t n = std::min(line.size(), size_t(size) - 1);
  std::memcpy(text, line.data(), n);
  text[n] = 0;
  return 0;
}

FAKE_API int VANTY_Version(char* text) { return Call("VANTY_Version", text); }
FAKE_API int VANTY_Init(void) { return Call("VANTY_Init"); }
FAKE_API int VANTY_End(void) { return Call("VANTY_End"); }
FAKE_API int VANTY_OpenChannel(void) { return Call("VANTY_OpenChannel"); }
FAKE_API int VANTY_CloseStandbyChannel(void) { return Call("VANTY_CloseStandbyChannel"); }
FAKE_API int VANTY_SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  return Call("VANTY_SensorConfiguration", id, op, value, result);
}
FAKE_API int VANTY_GetBackgroundCompensation(int* on) { return Call("VANTY_GetBackgroundCompensation", on); }
FAKE_API int VANTY_GetScannerInfo(VantyScannerInfo* info) { return Call("VANTY_GetScannerInfo", info); }
FAKE_API int VANTY_CaptureImage(void) { return Call("VANTY_CaptureImage"); }
FAKE_API int VANTY_RandomString(uint8_t* buffer, int length) { return Call("VANTY_RandomString", buffer, length); }
FAKE_API int VANTY_TransferImageNormal(const uint8_t* challenge, uint8_t* out, int* width, int* height, uint8_t type) {
  return Call("VANTY_TransferImageNormal", challenge, out, width, height, type);
}
FAKE_API int VANTY_SetOutputDPI(int dpi) { return Call("VANTY_SetOutputDPI", dpi); }
FAKE_API int VANTY_GetOutputDPI(int* dpi) {
  const int r = Call("VANTY_GetOutputDPI", dpi);
  if (dpi) *dpi = 500;
  return r;
}
FAKE_API int VANTY_SetCleanImage(void) { return Call("VANTY_SetCleanImage"); }
FAKE_API int VANTY_CheckExposure(int* ok) { return Call("VANTY_CheckExposure", ok); }
FAKE_API int VANTY_SetBackgroundCompensation(int on) { return Call("VANTY_SetBackgroundCompensation", on); }
FAKE_API int VANTY_StartCaptureImageRolled(void) { return Call("VANTY_StartCaptureImageRolled"); }
FAKE_API int VANTY_TransferImageRolled(const uint8_t* challenge, uint8_t* out, int* width, int* height, int* contrast) {
  return Call("VANTY_TransferImageRolled", challenge, out, width, height, contrast);
}
FAKE_API int VANTY_StopCaptureImageRolled(void) { return Call("VANTY_StopCaptureImageRolled"); }
FAKE_API int VANTY_FingerPresence(uint8_t* presence) { return Call("VANTY_FingerPresence", presence); }
FAKE_API int VANTY_ContrastImage(uint8_t block, uint8_t* map) { return Call("VANTY_ContrastImage", block, map); }
FAKE_API int VANTY_EnableParallelism(int on) { return Call("VANTY_EnableParallelism", on); }
FAKE_API int VANTY_GetHostConfigData(VantyHostConfig* config) {
  const int r = Call("VANTY_GetHostConfigData", config);
  if (config) config->portCode = 7;
  return r;
}
FAKE_API int VANTY_SerialNumberRequest(uint8_t* serial) {
  const int r = Call("VANTY_SerialNumberRequest", serial);
  if (serial && r == 0) {
    std::memset(serial, 0, 16);
    constexpr char kSerial[] = "LEG-0001";
    std::memcpy(serial, kSerial, sizeof(kSerial));
  }
  return r;
}
FAKE_API int VANTY_GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  return Call("VANTY_GetSensingElementType", type, width, height, halfWidth, secondHeight);
}
FAKE_API int VANTY_SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
  const int r = Call("VANTY_SensorVersion", hardware, firmwareWord);
  if (hardware && firmwareWord) *hardware = *firmwareWord = 0x0102;
  return r;
}
FAKE_API int VANTY_EnumerateAll(int* count) {
  const int r = Call("VANTY_EnumerateAll", count);
  if (count) *count = DeviceCount();
  return r;
}
FAKE_API int VANTY_GetFirstDevice(VantyDeviceRecord* record) {
  const int r = Call("VANTY_GetFirstDevice", record);
  if (r != 0 || !record) return r;
  if (DeviceCount() <= 0) return kNoScanner;
  Describe(record, kFirstDeviceId);
  return 0;
}
FAKE_API int VANTY_GetNextDevice(VantyDeviceRecord* record) {
  const int r = Call("VANTY_GetNextDevice", record);
  if (r != 0 || !record) return r;
  const int next = record->deviceId + 1;
  if (next < kFirstDeviceId || next >= kFirstDeviceId + DeviceCount()) return kNoScanner;
  Describe(record, next);
  return 0;
}
FAKE_API int VANTY_SetBlob(int code) { return Call("VANTY_SetBlob", code); }
FAKE_API int VANTY_SetBlobEx(int code, int driver) { return Call("VANTY_SetBlobEx", code, driver); }
FAKE_API int VANTY_GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  return Call("VANTY_GetLastImageNormal", out, width, height, dpi);
}
FAKE_API int VANTY_SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day,
                                      uint8_t* month, uint16_t* year) {
  return Call("VANTY_SensorVersionPlomt", hardware, boot, firmware, day, month, year);
}
FAKE_API int VANTY_GetDriverNum(int* number) {
  const int r = Call("VANTY_GetDriverNum", number);
  if (number) *number = 3;
  return r;
}
FAKE_API int VANTY_TransferImage(const uint8_t* challenge, uint8_t* raw, uint8_t type) {
  return Call("VANTY_TransferImage", challenge, raw, type);
}
FAKE_API int VANTY_ResetPlomtConfigStore(void) { return Call("VANTY_ResetPlomtConfigStore"); }
FAKE_API int VANTY_GetPlomtConfigStore(uint8_t* buffer, uint16_t* length) {
  return Call("VANTY_GetPlomtConfigStore", buffer, length);
}
FAKE_API int VANTY_WritePlomtSetupData(int a, int b, int c, int d) {
  return Call("VANTY_WritePlomtSetupData", a, b, c, d);
}
FAKE_API int VANTY_UpgradePlomtFirmware(uint32_t length, uint8_t* image, int kind) {
  return Call("VANTY_UpgradePlomtFirmware", length, image, kind);
}
FAKE_API int VANTY_SetIP(void) { return Call("VANTY_SetIP"); }
FAKE_API int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
  return Call("ForceSensingElementType", type, height, width, halfHeight, halfWidth);
}
FAKE_API int VANTY_SetBackgroundCompensationWhite(uint8_t white) {
  return Call("VANTY_SetBackgroundCompensationWhite", white);
}
FAKE_API int VANTY_SetContrastLevel(int level) { return Call("VANTY_SetContrastLevel", level); }
FAKE_API int VANTY_ExposureSetup(VantyExposureCallback callback, int user) {
  return Call("VANTY_ExposureSetup", callback, user);
}
FAKE_API int VANTY_HostConfigEx(int port, int timeoutMs, int driver) {
  return Call("VANTY_HostConfigEx", port, timeoutMs, driver);
}
FAKE_API int VANTY_GetExposureTarget(uint8_t* target) { return Call("VANTY_GetExposureTarget", target); }
FAKE_API int VANTY_GetLastErrorString(char* text) { return Call("VANTY_GetLastErrorString", text); }
FAKE_API int VANTY_SetExposureTarget(int target) { return Call("VANTY_SetExposureTarget", target); }
FAKE_API int VANTY_GetContrastLevel(int* level) { return Call("VANTY_GetContrastLevel", level); }
#ifndef FAKE_LEGACY_NO_REQUIRED
// The fake without a required name lacks the last of them.
FAKE_API int VANTY_GetBackgroundCompensationWhite(uint8_t* white) {
  return Call("VANTY_GetBackgroundCompensationWhite", white);
}
#endif

FAKE_API int VANTY_SetActiveScanner(int id) { return Call("VANTY_SetActiveScanner", id); }
FAKE_API int VANTY_GetBlob(uint32_t* out) { return Call("VANTY_GetBlob", out); }
FAKE_API int VANTY_MOB_EncryptedInput(uint16_t sub) { return Call("VANTY_MOB_EncryptedInput", sub); }
FAKE_API int VANTY_MOB_EncryptedOutput(uint16_t sub) { return Call("VANTY_MOB_EncryptedOutput", sub); }
FAKE_API int VANTY_MOB(uint16_t sub, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                       const uint8_t* nonce) {
  return Call("VANTY_MOB", sub, length, data, outLength, out, nonce);
}
FAKE_API int VANTY_PKCS11(uint16_t command, uint32_t length, const uint8_t* data, uint32_t* outLength, uint8_t* out,
                          int extraMs) {
  return Call("VANTY_PKCS11", command, length, data, outLength, out, extraMs);
}
FAKE_API int VANTY_HostConfig(int port, int timeoutMs) { return Call("VANTY_HostConfig", port, timeoutMs); }
FAKE_API int VANTY_SensingElementConfiguration(uint8_t id, uint8_t op, uint8_t value, uint8_t extra, uint8_t* out,
                                               uint8_t* out2) {
  return Call("VANTY_SensingElementConfiguration", id, op, value, extra, out, out2);
}
FAKE_API int VANTY_SensorReset(uint8_t kind, uint16_t* out) { return Call("VANTY_SensorReset", kind, out); }
FAKE_API int VANTY_CodeTransfer(int direction, int kind, int address, int length, void* buffer, int* moved,
                                int unused) {
  return Call("VANTY_CodeTransfer", direction, kind, address, length, buffer, moved, unused);
}
FAKE_API int VANTY_ExecuteFrom(int address) { return Call("VANTY_ExecuteFrom", address); }
FAKE_API int VANTY_EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode,
                                         uint16_t* cipher, uint16_t* key) {
  return Call("VANTY_EncryptionNegoziation", modeMask, cipherMask, keyMask, mode, cipher, key);
}
FAKE_API int VANTY_SharedSecret(const uint8_t* secret) { return Call("VANTY_SharedSecret", secret); }
#ifndef FAKE_LEGACY_INCOMPLETE
// The incomplete fake lacks the last pass-through name.
FAKE_API int VANTY_GetLastError(void) { return Call("VANTY_GetLastError"); }
#endif
