// A scripted driver for the scanner tests on a fake clock: it keeps the
// lights, compensation and channel state a scanner would, serves flat frames
// whose grey level follows the lights, and logs every parameter write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tg/diagnostic/vanty_api.hpp"
#include "tg/platform/clock.hpp"

namespace tg::diagnostic::testing {

class FakeVanty final : public VantyApi {
 public:
  explicit FakeVanty(platform::FakeClock& clock);

  // Script.
  int versionStatus = 0;
  int openStatus = 0;
  int enumerateStatus = 0;
  int enumerateCount = 0;
  int firstDeviceStatus = 0;
  int scannerInfoStatus = 0;
  int versionsStatus = 0;
  int checkExposureStatus = 0;
  int exposureOk = 1;
  int captureStatus = 0;
  int transferStatus = 0;
  VantyDeviceRecord device{};
  VantyScannerInfo info{};
  uint16_t hardware = 0x0201;
  uint32_t boot = 'B' | (1u << 8) | (2u << 16) | (3u << 24);
  uint32_t firmware = 'T' | (4u << 8) | (5u << 16) | (6u << 24);
  int frameWidth = 100;
  int frameHeight = 100;
  uint8_t darkLevel = 30;
  uint8_t lightLevel = 120;
  uint8_t peakLevel = 0;  // when non-zero, 20 pixels of every frame have it
  uint64_t liveTransferMs = 50;
  uint64_t fullTransferMs = 300;
  std::map<uint8_t, int> writeStatus;  // parameter id -> failure of its writes
  std::map<uint8_t, int> readStatus;   // parameter id -> failure of its reads
  std::map<uint8_t, uint16_t> readValue;
  std::map<uint16_t, int> panelWordStatus;  // LED-panel word -> failure of its write
  // Parameter 50: the result word of a write is the word written, masked.
  uint16_t lightResultMask = 0xFFFF;
  int compensationOn = 1;
  uint8_t white = 200;
  int contrast = 1;

  // State and log.
  bool channelOpen = false;
  uint16_t lights = 0;
  int imageFormat = 1;
  int dpi = 500;
  std::vector<std::pair<uint8_t, uint16_t>> writes;  // every parameter write, in order
  std::vector<uint16_t> PanelWords() const;
  std::vector<uint16_t> LightWords() const;
  std::vector<std::string> calls;  // session calls: Init, OpenChannel, CloseStandbyChannel, End, ...

  int Version(char* text) override;
  int Init() override;
  int End() override;
  int OpenChannel() override;
  int CloseStandbyChannel() override;
  int EnumerateAll(int* count) override;
  int GetFirstDevice(VantyDeviceRecord* record) override;
  int GetScannerInfo(VantyScannerInfo* out) override;
  int CaptureImage() override;
  int TransferImage(const uint8_t challenge[16], uint8_t* raw, uint8_t type) override;
  int TransferImageNormal(const uint8_t challenge[16], uint8_t* out, int* width, int* height, uint8_t type) override;
  int RandomString(uint8_t* buffer, int length) override;
  int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) override;
  int GetBackgroundCompensation(int* on) override;
  int SetBackgroundCompensation(int on) override;
  int GetBackgroundCompensationWhite(uint8_t* out) override;
  int GetContrastLevel(int* level) override;
  int CheckExposure(int* ok) override;
  int SetOutputDPI(int value) override;
  int SensorVersion(uint16_t* hw, uint16_t* firmwareWord) override;
  int SensorVersionPlomt(uint16_t* hw, uint32_t* bootOut, uint32_t* firmwareOut, uint8_t* day, uint8_t* month,
                         uint16_t* year) override;

 private:
  platform::FakeClock& clock_;
};

}  // namespace tg::diagnostic::testing
