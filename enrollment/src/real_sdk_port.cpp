#include <atomic>
#include <mutex>

#include "tg/enrollment/sdk_port.hpp"

namespace tg::enrollment {
namespace {

// The SDK's grab callback carries no context, and the SDK runs one grab at
// a time: the frame function of the grab in progress sits here.
std::mutex gGrabLock;
std::atomic<const GrabFrameFn*> gGrabFrame{nullptr};

int OnGrabFrame(int presence, int quality, uint8_t* image, uint16_t width, uint16_t height) {
  const GrabFrameFn* fn = gGrabFrame;
  return fn ? (*fn)(presence, quality, image, width, height) : 0;
}

class RealSdkPort final : public SdkPort {
 public:
  RealSdkPort() { Qorvi_Mem_NewBuffer(&buffer_); }
  ~RealSdkPort() override { Qorvi_Mem_DeleteBuffer(&buffer_); }

  int Dev_SetActive(int id) override { return Qorvi_Dev_SetActive(id); }
  int Dev_Enumerate(int* count) override { return Qorvi_Dev_Enumerate(count); }
  int Dev_GetNext(QorviDeviceInfo* info) override { return Qorvi_Dev_GetNext(info); }
  int Dev_SetConfig(uint8_t* p, uint8_t* l, uint8_t* s2, uint8_t* s3) override {
    return Qorvi_Dev_SetConfig(p, l, s2, s3);
  }
  int Dev_ActivateCleaning(int clean, int show) override { return Qorvi_Dev_ActivateCleaning(clean, show); }
  int Dev_EnterAutoDetection() override { return Qorvi_Dev_EnterAutoDetection(); }
  int Dev_Presence(uint8_t* percent) override { return Qorvi_Dev_Presence(percent); }
  int Dev_ExitAutoDetection() override { return Qorvi_Dev_ExitAutoDetection(); }
  int Dev_Standby() override { return Qorvi_Dev_Standby(); }
  int Dev_SetFakeDetection(int on, int reserved) override { return Qorvi_Dev_SetFakeDetection(on, reserved); }
  int Dev_EnlightIndicationLed(int mask) override { return Qorvi_Dev_EnlightIndicationLed(mask); }
  int Dev_SetFingerprintLedColor(const uint8_t* colours) override { return Qorvi_Dev_SetFingerprintLedColor(colours); }
  int Fing_MuteAcquireAutomatic(float* q, int threshold, float timeout, float stable) override {
    return Qorvi_Fing_MuteAcquireAutomatic(q, threshold, timeout, stable);
  }
  int Fing_AcquireSupervised(void* parent, int x, int y, float* q) override {
    return Qorvi_Fing_AcquireSupervised(parent, x, y, q);
  }
  int Fing_CallBackAcquireSupervised(float* q, const GrabFrameFn& onFrame) override {
    std::lock_guard<std::mutex> lock(gGrabLock);
    gGrabFrame = &onFrame;
    const int status = Qorvi_Fing_CallBackAcquireSupervised(q, OnGrabFrame);
    gGrabFrame = nullptr;
    return status;
  }
  int Fing_EnableAcquisitionRollMode(int on, int kind) override {
    return Qorvi_Fing_EnableAcquisitionRollMode(on, kind);
  }
  int SaveCurrentImage(std::vector<uint8_t>* pixels, int* width, int* height) override {
    int dpi = 0;
    const int status = Qorvi_Fing_SaveToMemory(&buffer_, QORVI_KIND_500, &dpi);
    if (status != QORVI_OK) return status;
    const uint8_t* first = Qorvi_Mem_GetImageRow(&buffer_, 0);
    if (!first || buffer_.width <= 0 || buffer_.height <= 0) return QORVI_NO_IMAGE;
    pixels->assign(first, first + size_t(buffer_.width) * size_t(buffer_.height));
    *width = buffer_.width;
    *height = buffer_.height;
    return QORVI_OK;
  }

 private:
  QorviBuffer buffer_{};
};

}  // namespace

std::unique_ptr<SdkPort> MakeRealSdkPort() { return std::make_unique<RealSdkPort>(); }

}  // namespace tg::enrollment
