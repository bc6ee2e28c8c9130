// The SDK port over the recognition SDK and the image tools the program
// links. With a window the automatic capture runs in the SDK's grab dialog;
// headless it runs without one.
#pragma once

#include "tg/diagnostic/diag_ports.hpp"

namespace tg::diagnostic {

// Implements every SdkPort operation over the recognition SDK and image tools the program links;
// it goes wherever DiagPorts or SdkTestContext take an SdkPort, in place of the fakes tests use.
class LinkedSdk final : public SdkPort {
 public:
  // Pass true when the program shows its FLTK window, and false for the headless view that support
  // scripts run.
  explicit LinkedSdk(bool withDialog) : withDialog_(withDialog) {}
  int Init() override;
  int End() override;
  int GetLanguage(int* language) override;
  int Version(char* sdk, char* scanner, char* dialogLib) override;
  int SetFakeDetection(int on, int reserved) override;
  int EnlightIndicationLed(int mask) override;
  int SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) override;
  int GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) override;
  int ActivateCleaning(int clean, int showButton) override;
  int EnterAutoDetection() override;
  int ExitAutoDetection() override;
  int Presence(uint8_t* percent) override;
  int Standby() override;
  int GetActive(QorviDeviceInfo* info) override;
  int SetActive(int scannerId) override;
  int AcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) override;
  int CallBackAcquireSupervised(float* quality, GrabCallback callback) override;
  // Hand each image filled here to DeleteImage once done with it; the image's held flag tells
  // whether its buffer still holds SDK storage.
  int SaveToMemory(int kind, SdkImage& image) override;
  void DeleteImage(SdkImage& image) override;
  int SaveImageFile(const std::string& path, const SdkImage& image) override;
  int GetNFIQ(int* score, int* version) override;
  int NfiqSetFolder(const char* folder) override;
  // The warning receives a code whose text WarningText gives, with "Low quality image" for codes
  // without a text of their own.
  int EvaluateWarning(int quality, uint8_t* image, int width, int height, int ppi, int* warning) override;
  int CompressJPEG2000(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                       int* outLength) override;

 private:
  bool withDialog_;
};

}  // namespace tg::diagnostic
