// The VANTY_* functions the scanner tests call, as an interface: the program
// hands them the driver it links (LinkedVantyApi, in the program's own
// sources), tests a fake or the simulated build's driver loaded by path.
#pragma once

#include <cstdint>

#include "vanty.h"

namespace tg::diagnostic {

class VantyApi {
 public:
  virtual ~VantyApi() = default;
  virtual int Version(char* text) = 0;  // text of at least 9 bytes
  virtual int Init() = 0;
  virtual int End() = 0;
  virtual int OpenChannel() = 0;
  virtual int CloseStandbyChannel() = 0;
  virtual int EnumerateAll(int* count) = 0;
  virtual int GetFirstDevice(VantyDeviceRecord* record) = 0;
  virtual int GetScannerInfo(VantyScannerInfo* info) = 0;
  virtual int CaptureImage() = 0;
  virtual int TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type) = 0;
  virtual int TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height, uint8_t type) = 0;
  virtual int RandomString(uint8_t* buffer, int length) = 0;
  virtual int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) = 0;
  virtual int GetBackgroundCompensation(int* on) = 0;
  virtual int SetBackgroundCompensation(int on) = 0;
  virtual int GetBackgroundCompensationWhite(uint8_t* white) = 0;
  virtual int GetContrastLevel(int* level) = 0;
  virtual int CheckExposure(int* ok) = 0;
  virtual int SetOutputDPI(int dpi) = 0;
  virtual int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) = 0;
  virtual int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                                 uint16_t* year) = 0;
};

// The driver the program links.
VantyApi& LinkedVantyApi();

}  // namespace tg::diagnostic
