#include "fake_driver.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace tg::acquisition::testing {
namespace {

FakeDriver* gCurrent = nullptr;

FakeDriver& D() { return FakeDriver::Current(); }

std::string Args(std::initializer_list<long long> values) {
  std::ostringstream out;
  out << '(';
  bool first = true;
  for (long long v : values) {
    out << (first ? "" : ",") << v;
    first = false;
  }
  out << ')';
  return out.str();
}

// Copies the current frame (every step-th pixel of every step-th row).
void CopyFrame(const GreyImage& image, int step, uint8_t* out, int& width, int& height) {
  width = image.width / step;
  height = image.height / step;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out[size_t(y) * width + x] = image.At(x * step, y * step);
  }
}

int Plain(const char* name) { return D().Enter(name); }

int HostConfig(int, int) { return Plain("HostConfig"); }
int GetHostConfigData(VantyHostConfig* config) {
  if (int s = Plain("GetHostConfigData")) return s;
  auto* bytes = reinterpret_cast<uint8_t*>(config);
  std::memset(bytes, 0, 20);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = uint8_t(D().negotiated >> (8 * i));
  return 0;
}
int Init() { return Plain("Init"); }
int End() { return Plain("End"); }
int OpenChannel() { return Plain("OpenChannel"); }
int CloseChannel() { return Plain("CloseChannel"); }
int SensorVersion(uint16_t*, uint16_t*) { return Plain("SensorVersion"); }
int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  if (result) *result = 0;
  if (int s = D().Enter("SensorConfiguration", Args({id, op, value}))) return s;
  if (result) *result = value;
  return 0;
}
int SensingElementConfiguration(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t*, uint8_t*) {
  return Plain("SensingElementConfiguration");
}
int SensorReset(uint8_t, uint16_t*) { return Plain("SensorReset"); }
int CodeTransfer(int, int, int, int, void*, int*, int) { return Plain("CodeTransfer"); }
int ExecuteFrom(int) { return Plain("ExecuteFrom"); }
int CaptureImage() {
  if (int s = Plain("CaptureImage")) return s;
  ++D().captures;
  if (D().clock) D().clock->Advance(D().msPerCapture);
  return 0;
}
int FingerPresence(uint8_t* presence) {
  if (int s = Plain("FingerPresence")) return s;
  *presence = D().Frame().presence;
  return 0;
}
int TransferImage(const uint8_t*, uint8_t*, uint8_t) { return Plain("TransferImage"); }
int TransferImageNormal(const uint8_t*, uint8_t* out, int* width, int* height, uint8_t type) {
  const GreyImage& image = D().Frame().image;
  const int step = type > 2 ? 2 : 1;
  if (!out) {
    if (int s = D().Enter("TransferImageNormal", "(size)")) return s;
    *width = D().announceWidth ? D().announceWidth : image.width / step;
    *height = D().announceHeight ? D().announceHeight : image.height / step;
    return 0;
  }
  if (int s = D().Enter("TransferImageNormal", Args({type}))) return s;
  CopyFrame(image, step, out, *width, *height);
  if (D().reportWidth) *width = D().reportWidth;
  if (D().reportHeight) *height = D().reportHeight;
  return 0;
}
int ContrastImage(uint8_t block, uint8_t* map) {
  if (int s = Plain("ContrastImage")) return s;
  const int w = (D().sensorWidth - 24) / block + 1;
  const int h = (D().sensorHeight - 24) / block + 1;
  std::memset(map, D().Frame().contrast, size_t(w) * size_t(h));
  return 0;
}
int EncryptionNegoziation(uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t*, uint16_t*) {
  return Plain("EncryptionNegoziation");
}
int SerialNumberRequest(uint8_t serial[16]) {
  if (int s = Plain("SerialNumberRequest")) return s;
  std::memset(serial, '7', 16);
  return D().serialStatus;
}
int SharedSecret(const uint8_t*) { return Plain("SharedSecret"); }
int GetLastError() { return Plain("GetLastError"); }
int RandomString(uint8_t* buffer, int length) {
  if (int s = D().Enter("RandomString", Args({length}))) return s;
  // Every call gives other bytes: 0xA0 + i, plus 16 per earlier call.
  const int base = 16 * (D().Count("RandomString") - 1);
  for (int i = 0; i < length; ++i) buffer[i] = uint8_t(0xA0 + base + i);
  return 0;
}
int GetScannerInfo(VantyScannerInfo* info) {
  if (int s = Plain("GetScannerInfo")) return s;
  if (D().scannerInfoFails) return 10004;
  auto* bytes = reinterpret_cast<uint8_t*>(info);
  std::memset(bytes, 0, 48);
  bytes[0] = 3;
  bytes[1] = D().modelCode;
  return 0;
}
int GetSensingElementType(int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  if (int s = Plain("GetSensingElementType")) return s;
  *type = 1;
  *width = D().sensorWidth;
  *height = D().sensorHeight;
  *halfWidth = D().sensorWidth / 2;
  *secondHeight = D().sensorHeight / 2;
  return 0;
}
int CloseStandbyChannel() { return Plain("CloseStandbyChannel"); }
int GetBlob(uint32_t*) { return Plain("GetBlob"); }
int SetBlob(int code) { return D().Enter("SetBlob", Args({code})); }
int SetBlobEx(int slot, int driver) { return D().Enter("SetBlobEx", Args({slot, driver})); }
int SensorVersionPlomt(uint16_t*, uint32_t*, uint32_t*, uint8_t*, uint8_t*, uint16_t*) {
  return Plain("SensorVersionPlomt");
}
int SetBackgroundCompensation(int on) {
  if (int s = D().Enter("SetBackgroundCompensation", Args({on}))) return s;
  D().backgroundOn = on;
  return 0;
}
int GetBackgroundCompensation(int* on) {
  *on = 0;
  if (int s = Plain("GetBackgroundCompensation")) return s;
  *on = D().backgroundOn;
  return 0;
}
int SetCleanImage() { return Plain("SetCleanImage"); }
int EnableParallelism(int on) { return D().Enter("EnableParallelism", Args({on})); }
constexpr int kNoMoreDevices = 118;

int EnumerateAll(int* count) {
  if (int s = Plain("EnumerateAll")) return s;
  *count = int(D().devices.size());
  return 0;
}
int GetFirstDevice(VantyDeviceRecord* record) {
  if (int s = Plain("GetFirstDevice")) return s;
  if (D().devices.empty()) return kNoMoreDevices;
  *record = D().devices.front();
  return 0;
}
int GetNextDevice(VantyDeviceRecord* record) {
  if (int s = D().Enter("GetNextDevice", Args({record->deviceId}))) return s;
  const auto& list = D().devices;
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const VantyDeviceRecord& r) { return r.deviceId == record->deviceId; });
  if (it == list.end() || it + 1 == list.end()) return kNoMoreDevices;
  *record = *(it + 1);
  return 0;
}
int SetActiveScanner(int) { return Plain("SetActiveScanner"); }
int StartCaptureImageRolled() { return Plain("StartCaptureImageRolled"); }
int StopCaptureImageRolled() { return Plain("StopCaptureImageRolled"); }
int TransferImageRolled(const uint8_t*, uint8_t* out, int* width, int* height, int* progress) {
  if (int s = Plain("TransferImageRolled")) return s;
  const FakeFrame& f = D().Frame();
  CopyFrame(f.image, 1, out, *width, *height);
  for (int i = 0; i < 16 && i < *width; ++i) out[i] = uint8_t((out[i] & 0xFE) | ((f.rollColumn >> i) & 1));
  *progress = f.rollProgress;
  return 0;
}
int SetOutputDPI(int dpi) { return D().Enter("SetOutputDPI", Args({dpi})); }
int GetOutputDPI(int* dpi) {
  if (int s = Plain("GetOutputDPI")) return s;
  *dpi = D().outputDpi;
  return 0;
}
int Version(char* text) {
  std::strcpy(text, "4.5");
  return Plain("Version");
}
int GetLastImageNormal(uint8_t* out, int* width, int* height, int dpi) {
  if (int s = D().Enter("GetLastImageNormal", Args({dpi}))) return s;
  const int side = D().lastImageSide;
  std::memset(out, 0x5A, size_t(side) * size_t(side));
  *width = *height = side;
  return 0;
}

const std::map<std::string, void*>& Functions() {
  static const std::map<std::string, void*> table = {
#define TG_FAKE_ENTRY(name, group) {"VANTY_" #name, reinterpret_cast<void*>(&(name))},
      TG_VANTY_ENTRIES(TG_FAKE_ENTRY)
#undef TG_FAKE_ENTRY
  };
  return table;
}

}  // namespace

VantyDeviceRecord Fake_DeviceRecord(int id, const char* model) {
  VantyDeviceRecord r;
  std::memset(&r, 0, sizeof r);
  r.deviceId = id;
  r.driverNumber = 5;
  r.width = r.height = r.resolution = 500;
  std::strncpy(r.modelName, model, sizeof r.modelName - 1);
  return r;
}

FakeDriver::FakeDriver(platform::FakeClock* clockIn) : clock(clockIn) {
  if (gCurrent) throw std::logic_error("one fake driver at a time");
  gCurrent = this;
}

FakeDriver::~FakeDriver() { gCurrent = nullptr; }

FakeDriver& FakeDriver::Current() {
  if (!gCurrent) throw std::logic_error("no fake driver");
  return *gCurrent;
}

bool FakeDriver::Load() {
  ++loads;
  return !loadFails;
}

void* FakeDriver::Symbol(const char* name) {
  if (removed_.count(name)) return nullptr;
  const auto it = Functions().find(name);
  return it == Functions().end() ? nullptr : it->second;
}

void FakeDriver::Remove(const std::string& name) {
  removed_.insert(name.rfind("VANTY_", 0) == 0 ? name : "VANTY_" + name);
}

void FakeDriver::FailOn(const std::string& name, int status, int afterCalls, int times) {
  failures_[name] = {status, callCounts_[name] + afterCalls, times};
}

int FakeDriver::Enter(const char* name, const std::string& logged) {
  calls.push_back(name + logged);
  const int n = ++callCounts_[name];
  const auto it = failures_.find(name);
  if (it == failures_.end() || n <= it->second.afterCalls || it->second.times == 0) return 0;
  if (it->second.times > 0) --it->second.times;
  return it->second.status;
}

const FakeFrame& FakeDriver::Frame() {
  // Made once, not for every fake driver: a fuzz target makes one per input.
  static const FakeFrame blank = [] {
    FakeFrame f;
    f.image = GreyImage(500, 500, 255);
    return f;
  }();
  if (frames.empty()) return blank;
  const size_t index = captures == 0 ? 0 : std::min(captures - 1, frames.size() - 1);
  return frames[index];
}

int FakeDriver::Count(const std::string& name) const {
  const auto it = callCounts_.find(name);
  return it == callCounts_.end() ? 0 : it->second;
}

std::vector<int> FakeDriver::Writes(int param) const {
  std::vector<int> values;
  const std::string prefix = "SensorConfiguration(" + std::to_string(param) + ",2,";
  for (const std::string& call : calls) {
    if (call.rfind(prefix, 0) == 0) values.push_back(std::stoi(call.substr(prefix.size())));
  }
  return values;
}

std::string FakeDriver::CallsFrom(size_t from) const {
  std::string text;
  for (size_t i = from; i < calls.size(); ++i) text += (text.empty() ? "" : " ") + calls[i];
  return text;
}

}  // namespace tg::acquisition::testing
