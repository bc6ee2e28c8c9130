// The recognition SDK and the image tools the program links.
#include "tg/diagnostic/sdk_linked.hpp"

#include "QorviImageTools.h"

namespace tg::diagnostic {

int LinkedSdk::Init() { return Qorvi_Init(); }
int LinkedSdk::End() { return Qorvi_End(); }
int LinkedSdk::GetLanguage(int* language) { return Qorvi_GetLanguage(language); }
int LinkedSdk::Version(char* sdk, char* scanner, char* dialogLib) { return Qorvi_Version(sdk, scanner, dialogLib); }
int LinkedSdk::SetFakeDetection(int on, int reserved) { return Qorvi_Dev_SetFakeDetection(on, reserved); }
int LinkedSdk::EnlightIndicationLed(int mask) { return Qorvi_Dev_EnlightIndicationLed(mask); }
int LinkedSdk::SetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Qorvi_Dev_SetConfig(previewMode, light, switch2, switch3);
}
int LinkedSdk::GetConfig(uint8_t* previewMode, uint8_t* light, uint8_t* switch2, uint8_t* switch3) {
  return Qorvi_Dev_GetConfig(previewMode, light, switch2, switch3);
}
int LinkedSdk::ActivateCleaning(int clean, int showButton) { return Qorvi_Dev_ActivateCleaning(clean, showButton); }
int LinkedSdk::EnterAutoDetection() { return Qorvi_Dev_EnterAutoDetection(); }
int LinkedSdk::ExitAutoDetection() { return Qorvi_Dev_ExitAutoDetection(); }
int LinkedSdk::Presence(uint8_t* percent) { return Qorvi_Dev_Presence(percent); }
int LinkedSdk::Standby() { return Qorvi_Dev_Standby(); }
int LinkedSdk::GetActive(QorviDeviceInfo* info) { return Qorvi_Dev_GetActive(info); }
int LinkedSdk::SetActive(int scannerId) { return Qorvi_Dev_SetActive(scannerId); }

int LinkedSdk::AcquireAutomatic(float* quality, int presenceThreshold, float timeoutSec, float stableSec) {
  if (withDialog_)
    return Qorvi_Fing_AcquireAutomatic(nullptr, -1, -1, quality, presenceThreshold, timeoutSec, stableSec);
  return Qorvi_Fing_MuteAcquireAutomatic(quality, presenceThreshold, timeoutSec, stableSec);
}

int LinkedSdk::CallBackAcquireSupervised(float* quality, GrabCallback callback) {
  return Qorvi_Fing_CallBackAcquireSupervised(quality, callback);
}

int LinkedSdk::SaveToMemory(int kind, SdkImage& image) {
  int status = Qorvi_Mem_NewBuffer(&image.buffer);
  if (status != 0) return status;
  image.held = true;
  int dpi = 0;
  status = Qorvi_Fing_SaveToMemory(&image.buffer, kind, &dpi);
  if (status == 0 && (image.buffer.width <= 0 || image.buffer.height <= 0 || image.buffer.length <= 0)) {
    status = QORVI_IMAGE_UNUSABLE;
  }
  if (status == 0) {
    image.width = image.buffer.width;
    image.height = image.buffer.height;
    image.pixels.assign(size_t(image.buffer.length), 0);
    status = Qorvi_Mem_CopyBufferToArray(&image.buffer, image.pixels.data(), image.buffer.length);
  }
  if (status != 0) DeleteImage(image);
  return status;
}

void LinkedSdk::DeleteImage(SdkImage& image) {
  if (image.held) Qorvi_Mem_DeleteBuffer(&image.buffer);
  image = SdkImage{};
}

int LinkedSdk::SaveImageFile(const std::string& path, const SdkImage& image) {
  return Qorvi_Mem_SaveBufferToFile(path.c_str(), &image.buffer);
}

int LinkedSdk::GetNFIQ(int* score, int* version) { return Qorvi_Fing_GetNFIQ(score, version); }
int LinkedSdk::NfiqSetFolder(const char* folder) { return Qorvi_ImageTool_NFIQ_SetFolder(folder); }

int LinkedSdk::EvaluateWarning(int quality, uint8_t* image, int width, int height, int ppi, int* warning) {
  return Qorvi_ImageTool_EvaluateWarning(quality, image, width, height, ppi, warning);
}

int LinkedSdk::CompressJPEG2000(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                                int* outLength) {
  return Qorvi_ImageTool_CompressJPEG2000(image, width, height, ratio, out, outSize, outLength);
}

}  // namespace tg::diagnostic
