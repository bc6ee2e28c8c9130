/*
 * Scripted fakes of the SDK, the system probes and the USB tree for the diagnostic tests. Most
 * FakeSdk methods log their name in calls through Call, which answers with the status scripted for
 * that name or 0, and fill their outputs from public script fields. The fake clock is advanced
 * wherever the real call would take time. State carried across calls includes the preview mode
 * kept by SetConfig, started (Init less End) and liveImages, which SaveToMemory raises and
 * DeleteImage lowers. FakeProbes answers from maps and fixed values, and FakeUsb builds one
 * controller from the ports added by Device.
 */
#include "fake_sdk.hpp"

#include <cstring>

namespace tg::diagnostic::testing {

// The logged name includes any argument the caller appended, so a status key must match exactly:
// failing "SetConfig 1" needs that whole string as its key. A name with no entry succeeds with 0.
int FakeSdk::Call(const std::string& name) {
  calls.push_back(name);
  const auto it = status.find(name);
  return it == status.end() ? 0 : it->second;
}

int FakeSdk::Init() {
  const int s = Call("Init");
  // Only a successful Init counts toward started.
  if (s == 0) ++started;
  return s;
}

int FakeSdk::End() {
  // End decrements before its scripted status is known, so a failing End still lowers started.
  --started;
  return Call("End");
}

int FakeSdk::GetLanguage(int* out) {
  *out = language;
  return Call("GetLanguage");
}

int FakeSdk::Version(char* sdk, char* scanner, char* dialogLib) {
  // Version bypasses Call, so its status comes from versionStatus alone and the status map has no
  // effect on it.
  calls.push_back("Version");
  std::strcpy(sdk, sdkVersion.c_str());
  std::strcpy(scanner, scannerVersion.c_str());
  std::strcpy(dialogLib, dialogVersion.c_str());
  return versionStatus;
}

int FakeSdk::EnlightIndicationLed(int mask) { return Call("EnlightIndicationLed " + std::to_string(mask)); }

int FakeSdk::SetConfig(uint8_t* previewMode, uint8_t*, uint8_t*, uint8_t*) {
  const int s = Call("SetConfig " + std::to_string(*previewMode));
  // The mode is stored only on success, so after a failed SetConfig, GetConfig keeps reporting the
  // previous mode.
  if (s == 0) mode_ = *previewMode;
  return s;
}

int FakeSdk::GetConfig(uint8_t* previewMode, uint8_t*, uint8_t*, uint8_t*) {
  *previewMode = mode_;
  return Call("GetConfig");
}

int FakeSdk::Presence(uint8_t* percent) {
  // Each reading costs presenceMs on the fake clock. Once the scripted deque is empty, every
  // reading is 0.
  clock_.Advance(presenceMs);
  *percent = 0;
  if (!presences.empty()) {
    *percent = presences.front();
    presences.pop_front();
  }
  return Call("Presence");
}

int FakeSdk::GetActive(QorviDeviceInfo* info) {
  *info = device;
  return Call("GetActive");
}

int FakeSdk::AcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) {
  const int s = Call("AcquireAutomatic");
  // The call is logged first. Any threshold, timeout or stable time other than exactly 80, 20 s
  // and 0.1 s then fails with 9999 before quality is written.
  if (presenceThreshold != 80 || timeoutSec != 20.0f || stableSec != 0.1f) return 9999;
  *quality = captureQuality;
  return s;
}

int FakeSdk::CallBackAcquireSupervised(float* quality, GrabCallback callback) {
  const int s = Call("CallBackAcquireSupervised");
  if (s != 0) return s;
  // Frames are 320 by 400, all grey 128. Frame i advances the clock 30 + 10·i ms (30, 40, 50, ...)
  // and reports presence framesPresence + i. The loop stops when the callback returns 1 or after
  // callbackLimit frames, and the call succeeds either way.
  std::vector<uint8_t> frame(320 * 400, 128);
  for (int i = 0; i < callbackLimit; ++i) {
    clock_.Advance(30 + 10 * uint64_t(i));
    ++callbacks;
    if (callback(framesPresence + i, 40 + i, frame.data(), 320, 400) == 1) break;
  }
  *quality = captureQuality;
  return 0;
}

int FakeSdk::SaveToMemory(int kind, SdkImage& image) {
  const int s = Call("SaveToMemory " + std::to_string(kind));
  clock_.Advance(12);
  const auto size = images.find(kind);
  // A failing Call status wins; otherwise a kind missing from images fails with
  // QORVI_PROCESSING_FAILED. The 12 ms are spent even when the call fails.
  if (s != 0 || size == images.end()) return s != 0 ? s : QORVI_PROCESSING_FAILED;
  // A scripted failure for the kind leaves image unfilled and liveImages unchanged.
  if (saveToMemoryStatus.count(kind)) return saveToMemoryStatus[kind];
  image.width = size->second.first;
  image.height = size->second.second;
  // A QORVI_KIND_500 image becomes 250,000 pixels of value 100.
  image.pixels.assign(size_t(image.width) * size_t(image.height), 100);
  image.held = true;
  ++liveImages;
  return 0;
}

void FakeSdk::DeleteImage(SdkImage& image) {
  // Only a held image lowers liveImages, so deleting an empty or already reset image leaves the
  // count unchanged.
  if (image.held) --liveImages;
  image = SdkImage{};
}

int FakeSdk::SaveImageFile(const std::string& path, const SdkImage& image) {
  savedFiles.emplace_back(path, image.width);
  return saveFileStatus;
}

int FakeSdk::GetNFIQ(int* score, int* version) {
  calls.push_back("GetNFIQ");
  // Answers are consumed in order. An empty queue fails with QORVI_IMAGE_TOOLS_UNAVAILABLE and
  // writes neither output.
  if (nfiq.empty()) return QORVI_IMAGE_TOOLS_UNAVAILABLE;
  const Nfiq answer = nfiq.front();
  nfiq.pop_front();
  *score = answer.score;
  *version = answer.level;
  return answer.status;
}

int FakeSdk::NfiqSetFolder(const char* folder) {
  folders.push_back(folder);
  return folderStatus;
}

int FakeSdk::EvaluateWarning(int quality, uint8_t*, int, int, int ppi, int* out) {
  warningQualities.push_back(quality);
  // The quality is logged before ppi is checked. Any ppi other than 500 returns 18, and out is
  // written only when warningStatus is 0.
  if (ppi != 500) return 18;
  if (warningStatus == 0) *out = warning;
  return warningStatus;
}

int FakeSdk::CompressJPEG2000(const uint8_t*, int width, int height, float ratio, uint8_t* out, int outSize,
                              int* outLength) {
  // Ratio, capacity and size are recorded even when compressStatus makes the call fail.
  compressRatio = ratio;
  compressCapacity = outSize;
  compressedSize = {width, height};
  if (compressStatus != 0) return compressStatus;
  // Byte i is set to i, truncated to 8 bits, up to the smaller of compressLength and outSize. The
  // reported length is compressLength either way.
  for (int i = 0; i < compressLength && i < outSize; ++i) out[i] = uint8_t(i);
  *outLength = compressLength;
  return 0;
}

int FakeProbes::FileVersionOf(const std::string& name, FileVersion& version) {
  // An unreadable entry takes precedence over a version listed under the same name.
  if (unreadable.count(name)) return unreadable[name];
  const auto it = versions.find(name);
  if (it == versions.end()) return kProbeNoInformation;
  version = it->second;
  return kProbeOk;
}

int FakeProbes::UsbDriverVersion(FileVersion& version) {
  if (usbStatus == 0) version = usb;
  return usbStatus;
}

int FakeProbes::OperatingSystem(OsInfo& info) {
  info = os;
  return osStatus;
}

void FakeUsb::Device(uint16_t vendor, uint16_t product) {
  platform::UsbPort port;
  // Ports are numbered from 1 in the order added, so the second device gets number 2 and the name
  // "1-2".
  port.number = int(ports.size()) + 1;
  port.status = platform::kUsbPortConnected;
  port.vendorId = vendor;
  port.productId = product;
  port.name = "1-" + std::to_string(port.number);
  port.description = "Maker Device";
  ports.push_back(port);
}

std::vector<platform::UsbHostController> FakeUsb::Controllers() {
  // With present false there is no controller at all, whatever ports holds.
  if (!present) return {};
  platform::UsbHostController c;
  c.key = "usb1";
  c.description = "xHCI Host Controller";
  c.rootHubName = "usb1";
  c.ports = ports;
  // Empty ports are added up to four; with four or more devices nothing is added.
  for (int i = int(c.ports.size()); i < 4; ++i) {
    platform::UsbPort empty;
    empty.number = i + 1;
    c.ports.push_back(empty);
  }
  return {c};
}

}  // namespace tg::diagnostic::testing
