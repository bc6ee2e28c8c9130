/*
 * A scripted scanner driver on a fake clock. The constructor fills the device record and scanner
 * info a Veyra-B would report, and public fields script the status of each call. An open channel
 * gates capture, transfer, parameter access and DPI: without one, these calls return 103. Every
 * parameter write is logged in order in writes. Writes to parameter 50 set the lights and writes
 * to parameter 30 set the image format. TransferImageNormal serves flat frames at the dark or
 * light level according to bit 0x80 of the lights word.
 */
#include "fake_vanty.hpp"

#include <algorithm>
#include <cstring>

namespace tg::diagnostic::testing {

namespace {
constexpr int kNoChannel = 103;
}

FakeVanty::FakeVanty(platform::FakeClock& clock) : clock_(clock) {
  std::strcpy(device.modelName, "Veyra-B");
  // Serial bytes run from 1 to 16.
  for (int i = 0; i < 16; ++i) device.serial[i] = static_cast<uint8_t>(i + 1);
  info.modelCode = 0;
  info.sensorHeight = 800;
  info.sensorWidth = 1000;
  info.optics[0] = 9500;   // S4
  info.optics[1] = 18000;  // S5
  info.optics[2] = 1480;   // S6
  info.optics[3] = 1200;   // S7
  info.sensingElementType = 3;
  info.productionDay = 7;
  info.productionMonth = 3;
  info.productionYear = 2021;
  // Parameters 82 and 54 read as 1 unless a test changes them. Because readValue is a map, any
  // other parameter reads 0.
  readValue[82] = 1;
  readValue[54] = 1;
}

std::vector<uint16_t> FakeVanty::PanelWords() const {
  std::vector<uint16_t> out;
  // Filters the write log for parameter 90 and keeps order and repeats, so the same word written
  // twice appears twice.
  for (const auto& [id, value] : writes)
    if (id == 90) out.push_back(value);
  return out;
}

std::vector<uint16_t> FakeVanty::LightWords() const {
  std::vector<uint16_t> out;
  // The same filter for parameter 50, the lights.
  for (const auto& [id, value] : writes)
    if (id == 50) out.push_back(value);
  return out;
}

int FakeVanty::Version(char* text) {
  // A non-zero versionStatus fails before any text is written.
  if (versionStatus) return versionStatus;
  std::strcpy(text, "4.5");
  return 0;
}

int FakeVanty::Init() {
  calls.push_back("Init");
  return 0;
}

int FakeVanty::End() {
  calls.push_back("End");
  return 0;
}

int FakeVanty::OpenChannel() {
  calls.push_back("OpenChannel");
  // A failed open is still logged, but channelOpen is left as it was.
  if (openStatus) return openStatus;
  channelOpen = true;
  return 0;
}

int FakeVanty::CloseStandbyChannel() {
  calls.push_back("CloseStandbyChannel");
  // Closing never fails and clears the channel even when it was not open.
  channelOpen = false;
  return 0;
}

int FakeVanty::EnumerateAll(int* count) {
  calls.push_back("EnumerateAll");
  *count = enumerateCount;
  return enumerateStatus;
}

int FakeVanty::GetFirstDevice(VantyDeviceRecord* record) {
  if (firstDeviceStatus) return firstDeviceStatus;
  *record = device;
  return 0;
}

int FakeVanty::GetScannerInfo(VantyScannerInfo* out) {
  if (scannerInfoStatus) return scannerInfoStatus;
  *out = info;
  return 0;
}

int FakeVanty::CaptureImage() {
  if (!channelOpen) return kNoChannel;
  return captureStatus;
}

int FakeVanty::TransferImage(const uint8_t*, uint8_t* raw, uint8_t type) {
  if (!channelOpen) return kNoChannel;
  if (transferStatus) return transferStatus;
  // Type 1 advances the clock by fullTransferMs and any other type by liveTransferMs; this delay
  // is what the slowness checks measure. Only the first raw byte is written.
  clock_.Advance(type == 1 ? fullTransferMs : liveTransferMs);
  raw[0] = 1;
  return 0;
}

int FakeVanty::TransferImageNormal(const uint8_t*, uint8_t* out, int* width, int* height, uint8_t) {
  if (!channelOpen) return kNoChannel;
  *width = frameWidth;
  *height = frameHeight;
  // Width and height are reported before this check, so a zero or negative size succeeds with no
  // pixels written and leaves the caller to reject the size.
  if (frameWidth <= 0 || frameHeight <= 0) return 0;
  const size_t size = static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight);
  // With lights at 128 the frame is lightLevel (120 by default); with lights at 0 it is darkLevel
  // (30). A non-zero peakLevel then overwrites the first 20 pixels, or all of them in a smaller
  // frame.
  std::memset(out, (lights & 0x80) ? lightLevel : darkLevel, size);
  if (peakLevel) std::memset(out, peakLevel, std::min<size_t>(20, size));
  return 0;
}

int FakeVanty::RandomString(uint8_t* buffer, int length) {
  // Deterministic bytes: i times 7, truncated to 8 bits.
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i * 7);
  return 0;
}

int FakeVanty::SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  if (!channelOpen) return kNoChannel;
  // Op 2 is a write, and it is logged before any failure check, so failed writes still appear in
  // writes. Any other op is treated as a read.
  if (op == 2) {
    writes.emplace_back(id, value);
    // A zero entry in writeStatus counts as no failure.
    if (auto it = writeStatus.find(id); it != writeStatus.end() && it->second) return it->second;
    if (id == 90) {
      // Panel failures are keyed by the word written, so one word of a sequence can fail while the
      // rest succeed.
      if (auto it = panelWordStatus.find(value); it != panelWordStatus.end()) return it->second;
    }
    if (id == 50) {
      lights = value;
      *result = value & lightResultMask;
    }
    if (id == 30) imageFormat = value;
    return 0;
  }
  if (auto it = readStatus.find(id); it != readStatus.end() && it->second) return it->second;
  *result = id == 50 ? lights : readValue[id];
  return 0;
}

int FakeVanty::GetBackgroundCompensation(int* on) {
  *on = compensationOn;
  return 0;
}

int FakeVanty::SetBackgroundCompensation(int on) {
  calls.push_back(on ? "CompensationOn" : "CompensationOff");
  compensationOn = on;
  return 0;
}

int FakeVanty::GetBackgroundCompensationWhite(uint8_t* out) {
  *out = white;
  return 0;
}

int FakeVanty::GetContrastLevel(int* level) {
  *level = contrast;
  return 0;
}

int FakeVanty::CheckExposure(int* ok) {
  if (checkExposureStatus) return checkExposureStatus;
  *ok = exposureOk;
  return 0;
}

int FakeVanty::SetOutputDPI(int value) {
  if (!channelOpen) return kNoChannel;
  dpi = value;
  return 0;
}

int FakeVanty::SensorVersion(uint16_t* hw, uint16_t* firmwareWord) {
  if (versionsStatus) return versionsStatus;
  *hw = hardware;
  *firmwareWord = 0x0654;
  return 0;
}

int FakeVanty::SensorVersionPlomt(uint16_t* hw, uint32_t* bootOut, uint32_t* firmwareOut, uint8_t* day, uint8_t* month,
                                  uint16_t* year) {
  // The production date comes from info, so scripting info also changes these outputs.
  if (versionsStatus) return versionsStatus;
  *hw = hardware;
  *bootOut = boot;
  *firmwareOut = firmware;
  *day = info.productionDay;
  *month = info.productionMonth;
  *year = info.productionYear;
  return 0;
}

}  // namespace tg::diagnostic::testing
