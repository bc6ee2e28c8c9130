// What the diagnostic program reaches outside itself, as interfaces: the
// recognition SDK with the image tools, and the system's version, language
// and operating-system information. The program hands them the libraries
// it links and the system (diag_linked.cpp); tests hand them fakes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qorvi.h"

namespace tg::diagnostic {

// An image the SDK put into one of its buffers, with a copy of its pixels.
struct SdkImage {
  QorviBuffer buffer{};
  bool held = false;  // the buffer holds storage of the SDK
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

class SdkPort {
 public:
  virtual ~SdkPort() = default;
  virtual int Init() = 0;
  virtual int End() = 0;
  virtual int GetLanguage(int* language) = 0;
  // sdk and dialogLib: QORVI_VERSION_TEXT_SIZE bytes, scanner
  // QORVI_SCANNER_VERSION_SIZE.
  virtual int Version(char* sdk, char* scanner, char* dialogLib) = 0;
  virtual int SetFakeDetection(int on, int reserved) = 0;
  virtual int EnlightIndicationLed(int mask) = 0;
  virtual int SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) = 0;
  virtual int GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) = 0;
  virtual int ActivateCleaning(int clean, int showButton) = 0;
  virtual int EnterAutoDetection() = 0;
  virtual int ExitAutoDetection() = 0;
  virtual int Presence(uint8_t* percent) = 0;
  virtual int Standby() = 0;
  virtual int GetActive(QorviDeviceInfo* info) = 0;
  virtual int SetActive(int scannerId) = 0;
  // The automatic capture: in the grab dialog when the program shows its
  // window, without one when it runs headless.
  virtual int AcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) = 0;
  virtual int CallBackAcquireSupervised(float* quality, GrabCallback callback) = 0;
  // The current image at the resolution of kind into a new buffer (deleted
  // again when the conversion fails).
  virtual int SaveToMemory(int kind, SdkImage& image) = 0;
  virtual void DeleteImage(SdkImage& image) = 0;
  // TIFF or BMP by the file's extension.
  virtual int SaveImageFile(const std::string& path, const SdkImage& image) = 0;
  virtual int GetNFIQ(int* score, int* version) = 0;
  virtual int NfiqSetFolder(const char* folder) = 0;
  virtual int EvaluateWarning(int quality, uint8_t* image, int width, int height, int ppi, int* warning) = 0;
  virtual int CompressJPEG2000(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                               int* outLength) = 0;
};

// A version read from a file: major, minor and build.
struct FileVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
};

// Results of the version probe.
inline constexpr int kProbeOk = 0;
inline constexpr int kProbeNoInformation = -1;
inline constexpr int kProbeUnreadable = 254;

// Results of the operating-system query.
inline constexpr int kOsQueryOk = 0;
inline constexpr int kOsQueryMissing = -1;

struct OsInfo {
  std::string name = "Unknown";
  std::string build = "Unknown";
  std::string architecture = "Unknown";
};

struct LocalDate {
  int day = 0;
  int month = 0;
  int year = 0;
};

class SystemProbes {
 public:
  virtual ~SystemProbes() = default;
  // The user's language is Italian.
  virtual bool ItalianUser() = 0;
  // The version of a deliverable named by its Windows file name, read from
  // the file without loading it: kProbeOk, kProbeNoInformation (no file or
  // no version) or kProbeUnreadable (a version that does not parse).
  virtual int FileVersionOf(const std::string& windowsName, FileVersion& version) = 0;
  // The version of the system's USB access layer.
  virtual int UsbDriverVersion(FileVersion& version) = 0;
  // Name, build and architecture of the operating system: kOsQueryOk, or
  // kOsQueryMissing with "Unknown" in the first item that is missing.
  virtual int OperatingSystem(OsInfo& info) = 0;
  virtual LocalDate Today() = 0;
};

// "%d.%d.%d", or "%d.%d" with build 0; false for anything else.
bool ParseVersion(const std::string& text, FileVersion& version);

}  // namespace tg::diagnostic
