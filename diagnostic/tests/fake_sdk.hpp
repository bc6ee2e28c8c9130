// Scripted stand-ins for what the diagnostic program reaches outside the
// driver: the SDK with the image tools, the system probes and the USB tree.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tg/diagnostic/diag_ports.hpp"
#include "tg/diagnostic/sdk_tests.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/usb_topology.hpp"

namespace tg::diagnostic::testing {

class FakeSdk final : public SdkPort {
 public:
  explicit FakeSdk(platform::FakeClock& clock) : clock_(clock) {}

  // Script: the status of a call by its name ("Init", "SetConfig", ...).
  std::map<std::string, int> status;
  int language = QORVI_LANGUAGE_ENGLISH;
  std::string sdkVersion = "2.4.0.0";
  std::string scannerVersion = "4.1.0.0";
  std::string dialogVersion = "";
  int versionStatus = 0;
  QorviDeviceInfo device{};
  std::deque<uint8_t> presences;  // readings of Presence, then 0
  uint64_t presenceMs = 10;       // each reading takes this long
  float captureQuality = 0.62f;
  int framesPresence = 70;
  int callbackLimit = 20;  // the supervised grab gives up after this many frames
  // Images by kind: width and height; SaveToMemory of a kind not here fails.
  std::map<int, std::pair<int, int>> images{{QORVI_KIND_500, {500, 500}}, {QORVI_KIND_1000, {1000, 1000}}};
  std::map<int, int> saveToMemoryStatus;
  // GetNFIQ answers in order: status, score, level.
  struct Nfiq {
    int status, score, level;
  };
  std::deque<Nfiq> nfiq;
  int folderStatus = 0;
  int warningStatus = 0;
  int warning = 0;
  int compressStatus = 0;
  int compressLength = 30'000;
  int saveFileStatus = 0;

  // What happened.
  std::vector<std::string> calls;
  int callbacks = 0;
  int liveImages = 0;
  std::vector<std::string> folders;
  std::vector<int> warningQualities;
  float compressRatio = 0;
  int compressCapacity = 0;
  std::pair<int, int> compressedSize;
  std::vector<std::pair<std::string, int>> savedFiles;  // path, width of the image
  int started = 0;                                      // Init less End

  int Init() override;
  int End() override;
  int GetLanguage(int* out) override;
  int Version(char* sdk, char* scanner, char* dialogLib) override;
  int SetFakeDetection(int, int) override { return Call("SetFakeDetection"); }
  int EnlightIndicationLed(int mask) override;
  int SetConfig(uint8_t* previewMode, uint8_t*, uint8_t*, uint8_t*) override;
  int GetConfig(uint8_t* previewMode, uint8_t*, uint8_t*, uint8_t*) override;
  int ActivateCleaning(int, int) override { return Call("ActivateCleaning"); }
  int EnterAutoDetection() override { return Call("EnterAutoDetection"); }
  int ExitAutoDetection() override { return Call("ExitAutoDetection"); }
  int Presence(uint8_t* percent) override;
  int Standby() override { return Call("Standby"); }
  int GetActive(QorviDeviceInfo* info) override;
  int SetActive(int) override { return Call("SetActive"); }
  int AcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) override;
  int CallBackAcquireSupervised(float* quality, GrabCallback callback) override;
  int SaveToMemory(int kind, SdkImage& image) override;
  void DeleteImage(SdkImage& image) override;
  int SaveImageFile(const std::string& path, const SdkImage& image) override;
  int GetNFIQ(int* score, int* version) override;
  int NfiqSetFolder(const char* folder) override;
  int EvaluateWarning(int quality, uint8_t* image, int width, int height, int ppi, int* out) override;
  int CompressJPEG2000(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                       int* outLength) override;

  int Call(const std::string& name);

 private:
  platform::FakeClock& clock_;
  uint8_t mode_ = 0;
};

class FakeProbes final : public SystemProbes {
 public:
  bool italian = false;
  // Versions by Windows file name; a name not here has no version.
  std::map<std::string, FileVersion> versions{{"qorviscan.dll", {4, 1, 0}}};
  std::map<std::string, int> unreadable;  // name -> probe result other than 0
  int usbStatus = 0;
  FileVersion usb{1, 0, 26};
  int osStatus = 0;
  OsInfo os{"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "64-bit"};
  LocalDate today{3, 3, 2026};

  bool ItalianUser() override { return italian; }
  int FileVersionOf(const std::string& name, FileVersion& version) override;
  int UsbDriverVersion(FileVersion& version) override;
  int OperatingSystem(OsInfo& info) override;
  LocalDate Today() override { return today; }
};

// One host controller; devices on its root hub's ports.
class FakeUsb final : public platform::UsbTopologySource {
 public:
  bool present = true;  // a host controller at all
  std::vector<platform::UsbPort> ports;
  void Device(uint16_t vendor, uint16_t product);
  std::vector<platform::UsbHostController> Controllers() override;
};

// Counts the bar's steps and keeps the step texts.
class FakeProgress final : public DiagProgress {
 public:
  int steps = 0;
  std::vector<std::string> texts;
  void Advance() override { ++steps; }
  void StepText(ReportStep step) override { texts.push_back(GetStepText(step, DiagLanguage::English)); }
};

}  // namespace tg::diagnostic::testing
