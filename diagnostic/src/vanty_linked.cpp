// The VANTY_* functions of the driver the program links.
#include "tg/diagnostic/vanty_api.hpp"

namespace tg::diagnostic {
namespace {

class Linked final : public VantyApi {
 public:
  int Version(char* text) override { return VANTY_Version(text); }
  int Init() override { return VANTY_Init(); }
  int End() override { return VANTY_End(); }
  int OpenChannel() override { return VANTY_OpenChannel(); }
  int CloseStandbyChannel() override { return VANTY_CloseStandbyChannel(); }
  int EnumerateAll(int* count) override { return VANTY_EnumerateAll(count); }
  int GetFirstDevice(VantyDeviceRecord* record) override { return VANTY_GetFirstDevice(record); }
  int GetScannerInfo(VantyScannerInfo* info) override { return VANTY_GetScannerInfo(info); }
  int CaptureImage() override { return VANTY_CaptureImage(); }
  int TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type) override {
    return VANTY_TransferImage(challenge, raw, type);
  }
  int TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height, uint8_t type) override {
    return VANTY_TransferImageNormal(challenge, out, width, height, type);
  }
  int RandomString(uint8_t* buffer, int length) override { return VANTY_RandomString(buffer, length); }
  int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) override {
    return VANTY_SensorConfiguration(id, op, value, result);
  }
  int GetBackgroundCompensation(int* on) override { return VANTY_GetBackgroundCompensation(on); }
  int SetBackgroundCompensation(int on) override { return VANTY_SetBackgroundCompensation(on); }
  int GetBackgroundCompensationWhite(uint8_t* white) override { return VANTY_GetBackgroundCompensationWhite(white); }
  int GetContrastLevel(int* level) override { return VANTY_GetContrastLevel(level); }
  int CheckExposure(int* ok) override { return VANTY_CheckExposure(ok); }
  int SetOutputDPI(int dpi) override { return VANTY_SetOutputDPI(dpi); }
  int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) override {
    return VANTY_SensorVersion(hardware, firmwareWord);
  }
  int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                         uint16_t* year) override {
    return VANTY_SensorVersionPlomt(hardware, boot, firmware, day, month, year);
  }
};

}  // namespace

VantyApi& LinkedVantyApi() {
  static Linked linked;
  return linked;
}

}  // namespace tg::diagnostic
