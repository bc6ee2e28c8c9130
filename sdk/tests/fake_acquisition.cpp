#include "fake_acquisition.hpp"

#include <cmath>
#include <cstring>
#include <memory>

#include "tg/analysis/work_context.hpp"

namespace tg::sdk::test {
namespace {

std::unique_ptr<FakeAcquisition> gFake;

FakeAcquisition& F() { return *gFake; }

int Answer(const std::string& name, const std::string& args = {}) {
  F().calls.push_back(name + args);
  if (F().hook) F().hook(name);
  const auto it = F().statuses.find(name);
  return it == F().statuses.end() ? 0 : it->second;
}

std::string Args(std::initializer_list<long long> values) {
  std::string text = "(";
  for (long long v : values) text += (text.size() > 1 ? "," : "") + std::to_string(v);
  return text + ")";
}

int Value(const uint8_t* p) { return p ? *p : -1; }

// The image of a successful grab, rows as the scanner gives them.
int Grab(QorviscanWorkContext* context, const QorviscanAnalysisParams* params, float* quality, const char* name,
         std::string args, GrabCallback callback) {
  F().context = context;
  F().params = params;
  const int status = Answer(name, std::move(args));
  auto& c = *reinterpret_cast<analysis::FingerWorkContext*>(context);
  GreyImage& image = F().grabImage;
  if (callback) callback(60, 50, image.pixels.data(), uint16_t(image.width), uint16_t(image.height));
  if (F().duringGrab) F().duringGrab();
  if (status != 0) {
    c.imageValid = 0;
    return status;
  }
  std::memcpy(c.image, image.pixels.data(), image.pixels.size());
  c.width = uint16_t(image.width);
  c.height = uint16_t(image.height);
  c.resolution = 500;
  c.imageValid = c.fromAcquisition = 1;
  if (quality) *quality = F().grabQuality;
  return 0;
}

int InitScanner() { return Answer("init"); }
int ReleaseScanner() { return Answer("release"); }
int UnloadScanDll() { return Answer("unload"); }
int SetLanguage(int language) {
  F().language = language;
  return Answer("language", Args({language}));
}
int GrabFingerprint(QorviscanWorkContext* context, void* parent, int x, int y, int mode, uint16_t threshold,
                    const QorviscanAnalysisParams* params, float* quality, float stable, float timeout) {
  return Grab(context, params, quality, "grab",
              Args({mode, threshold, x, y, parent != nullptr, std::lround(stable * 10), std::lround(timeout * 10)}),
              nullptr);
}
int GrabFingerprintCallBack(QorviscanWorkContext* context, int mode, uint16_t threshold,
                            const QorviscanAnalysisParams* params, float* quality, float stable, float timeout,
                            GrabCallback callback) {
  return Grab(context, params, quality, "callbackGrab",
              Args({mode, threshold, std::lround(stable * 10), std::lround(timeout * 10)}), callback);
}
int GrabFingerprintSimple(QorviscanWorkContext* context, int mode, uint16_t threshold,
                          const QorviscanAnalysisParams* params, const char* appName, int* quality100, int timeout) {
  F().appName = appName ? appName : "(null)";
  float quality = 0.0f;
  const int status = Grab(context, params, &quality, "simpleGrab", Args({mode, threshold, timeout}), nullptr);
  if (quality100) *quality100 = int(quality * 100.0f);
  return status;
}
int EnableRollMode(int on, int kind) { return Answer("roll", Args({on, kind})); }
int SetFakeDetection(char on, char reserved) { return Answer("fake", Args({on, reserved})); }
int CleanImageOnStart(int clean, int button) { return Answer("clean", Args({clean, button})); }
int SetAcquisitionDpi(int dpi) { return Answer("dpi", Args({dpi})); }
int GetLastImageNormal(uint8_t*, int*, int*, int dpi) { return Answer("last", Args({dpi})); }
int GetRandom(uint8_t* buffer, int length) {
  const int status = Answer("random", Args({length}));
  if (status == 0) std::memset(buffer, F().randomByte, size_t(length));
  return status;
}
int GetPresence(uint8_t* presence) {
  const int status = Answer("presence");
  if (status == 0) *presence = F().presence;
  return status;
}
int Resume() { return Answer("resume"); }
int Standby() { return Answer("standby"); }
int Enumerate(int* count) {
  *count = 1;
  return Answer("enumerate");
}
int DeviceCall(const char* name, QorviscanDeviceInfo* info) {
  const int status = Answer(name);
  if (status == 0) *info = F().device;
  return status;
}
int GetNextScanner(QorviscanDeviceInfo* info) { return DeviceCall("next", info); }
int GetActiveDeviceInfo(QorviscanDeviceInfo* info) { return DeviceCall("active", info); }
int SetActiveScanner(int id) { return Answer("setActive", Args({id})); }
int SetLedColour(const uint8_t* colours) {
  std::string text;
  for (int i = 0; i < kLedCount; ++i) text += char('0' + colours[i]);
  return Answer("leds", "(" + text + ")");
}
int Enlight(int mask) { return Answer("enlight", Args({mask})); }
int SetConfig(uint8_t* preview, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Answer("config", Args({Value(preview), Value(light), Value(switch2), Value(switch3)}));
}
int GetConfig(uint8_t* preview, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  for (uint8_t* p : {preview, light, switch2, switch3}) {
    if (p) *p = 1;
  }
  return Answer("getConfig", Args({preview != nullptr, light != nullptr, switch2 != nullptr, switch3 != nullptr}));
}
int GetTarget(char* target) {
  *target = 1;
  return Answer("getTarget");
}
int SetTarget(int target) { return Answer("setTarget", Args({target})); }
int Mob(int command, int inputLength, const uint8_t* input, int* replyLength, uint8_t* reply) {
  F().mobInput.assign(input, input + inputLength);
  const int status = Answer("mob", Args({command}));
  const std::vector<uint8_t>& r = F().mobReply;
  if (status == 0 && r.size() <= size_t(*replyLength)) {
    std::copy(r.begin(), r.end(), reply);
    *replyLength = int(r.size());
  }
  return status;
}

const AcquisitionPort kFakePort = {InitScanner,
                                   ReleaseScanner,
                                   UnloadScanDll,
                                   SetLanguage,
                                   GrabFingerprint,
                                   GrabFingerprintCallBack,
                                   GrabFingerprintSimple,
                                   EnableRollMode,
                                   SetFakeDetection,
                                   CleanImageOnStart,
                                   SetAcquisitionDpi,
                                   GetLastImageNormal,
                                   GetRandom,
                                   GetPresence,
                                   Resume,
                                   Standby,
                                   Enumerate,
                                   GetNextScanner,
                                   GetActiveDeviceInfo,
                                   SetActiveScanner,
                                   SetLedColour,
                                   Enlight,
                                   SetConfig,
                                   GetConfig,
                                   GetTarget,
                                   SetTarget,
                                   Mob};

}  // namespace

FakeAcquisition& FakeAcquisition::Install() {
  gFake = std::make_unique<FakeAcquisition>();
  Acquisition_SetPort(&kFakePort);
  return *gFake;
}

std::string FakeAcquisition::Log(size_t from) const {
  std::string text;
  for (size_t i = from; i < calls.size(); ++i) text += (text.empty() ? "" : " ") + calls[i];
  return text;
}

}  // namespace tg::sdk::test
