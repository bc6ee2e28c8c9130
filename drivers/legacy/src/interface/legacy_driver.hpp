// The session side of the legacy driver's VANTY_* interface in C++: the
// session, selection, host-configuration and device-list calls, served by
// the selection of the scanner and its records (ScannerSelection), and the
// channel, key and identity calls, served by the channel to the scanner
// (ScannerChannel). This class only owns the two over one session and hands
// each call to the part that serves it; the call groups of the other calls
// (parameters, images, firmware) work over it.
#pragma once

#include <cstdint>
#include <functional>

#include "channel/scanner_channel.hpp"
#include "selection/scanner_selection.hpp"
#include "session/session.hpp"
#include "vanty.h"

namespace tg::legacy {

// VANTY_GetLastErrorString writes at most this many bytes, its NUL included.
inline constexpr size_t kLastErrorTextSize = 128;

class LegacyDriver {
 public:
  // The driver over a session it does not own (the process's, or a test's).
  explicit LegacyDriver(legacy::Session& session);
  ~LegacyDriver();
  LegacyDriver(const LegacyDriver&) = delete;
  LegacyDriver& operator=(const LegacyDriver&) = delete;

  // The session and the selection.
  int Init() { return selection_.Start(); }
  int End() { return selection_.End(); }
  int SetBlob(int code) { return selection_.SetBlob(code); }
  int SetBlobEx(int codeOrSlot, int driverNumber) { return selection_.SetBlobEx(codeOrSlot, driverNumber); }
  int GetBlob(uint32_t* out) { return selection_.GetBlob(out); }
  int HostConfig(int code, int timeoutMs) { return selection_.HostConfig(code, timeoutMs); }
  int HostConfigEx(int code, int timeoutMs, int driverNumber) {
    return selection_.HostConfigEx(code, timeoutMs, driverNumber);
  }
  int GetHostConfigData(VantyHostConfig* config) { return selection_.GetHostConfigData(config); }
  int GetDriverNum(int* out) { return selection_.GetDriverNum(out); }
  int SetActiveScanner(int id) { return selection_.SetActiveScanner(id); }
  int EnumerateAll(int* count);
  int GetFirstDevice(VantyDeviceRecord* record) { return selection_.DeviceList().GetFirstDevice(record); }
  int GetNextDevice(VantyDeviceRecord* record) { return selection_.DeviceList().GetNextDevice(record); }

  // The channel.
  int OpenChannel() { return channel_.Open(); }
  int CloseChannel() { return channel_.Close(); }
  int CloseStandbyChannel() { return channel_.CloseStandby(); }
  int EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode, uint16_t* cipher,
                            uint16_t* key) {
    return channel_.EncryptionNegoziation(modeMask, cipherMask, keyMask, mode, cipher, key);
  }
  int SharedSecret(const uint8_t secret[16]) { return channel_.SharedSecret(secret); }
  int SerialNumberRequest(uint8_t serial[16]) { return channel_.SerialNumberRequest(serial); }
  int GetScannerInfo(VantyScannerInfo* info) { return channel_.GetScannerInfo(info); }
  int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord) {
    return channel_.SensorVersion(hardware, firmwareWord);
  }
  int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                         uint16_t* year) {
    return channel_.SensorVersionPlomt(hardware, boot, firmware, day, month, year);
  }
  int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth) {
    return channel_.ForceSensingElementType(type, height, width, halfHeight, halfWidth);
  }

  // Diagnostics and random words.
  int GetLastError() { return session_.Protocol().Step(); }
  int GetLastErrorString(char* text);
  int RandomString(uint8_t* buffer, int n);

  // The parts and the state they share.
  ScannerSelection& Selection() { return selection_; }
  ScannerChannel& Channel() { return channel_; }
  legacy::Session& Session() { return session_; }
  bool Started() const { return state_.started; }
  bool ChannelOpen() const { return state_.channelOpen; }
  DeviceConfig& Config() { return state_.config; }
  legacy::DeviceList& DeviceList() { return selection_.DeviceList(); }
  // The sensor of the open channel's scanner, as the identity read found it.
  const SensorSize& Sensor() const { return state_.sensor; }
  int ElementType() const { return state_.sensor.elementType; }
  int ByteOrder() const { return channel_.ByteOrder(); }

  // The image calls the channel open and the selection run.
  void SetImageSettingHooks(legacy::ImageSettingHooks hooks) { state_.imageHooks = std::move(hooks); }
  const legacy::ImageSettingHooks& ImageSettingHooks() const { return state_.imageHooks; }
  // VANTY_SensorConfiguration(id, operation, value) of the parameter calls:
  // the recovery ladder and the link set-up write scanner parameters through
  // it. Unset, those writes fail with kStatusLowLevel.
  void SetSensorConfiguration(std::function<int(uint8_t id, uint8_t operation, uint16_t value)> f) {
    sensorConfiguration_ = std::move(f);
  }

 private:
  legacy::Session& session_;
  DriverState state_;
  // The channel probes the device list's scanners; the selection holds the
  // list. Each refers to the other, so the selection is made second.
  ScannerChannel channel_;
  ScannerSelection selection_;
  std::function<int(uint8_t, uint8_t, uint16_t)> sensorConfiguration_;
};

}  // namespace tg::legacy
