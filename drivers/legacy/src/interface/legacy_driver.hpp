// The legacy driver's session and configuration: the state one process
// keeps (the selected scanner's configuration, its records, the device list,
// the link session and cipher) and the session side of the VANTY_* calls.
// The exports use one process-wide LegacyDriver; tests make their own over a
// simulated scanner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cipher/link_cipher.hpp"
#include "devices/device_list.hpp"
#include "records/device_config.hpp"
#include "records/record_store.hpp"
#include "session/session.hpp"
#include "tg/legacy/warp.hpp"
#include "vanty.h"

namespace tg::legacy {

// VANTY_GetLastErrorString writes at most this many bytes, its NUL included.
inline constexpr size_t kLastErrorTextSize = 128;

// The link payloads under the negotiated cipher and the session key of a
// nonce.
class LinkPayloadCipher final : public PayloadCipher {
 public:
  explicit LinkPayloadCipher(CipherState& state) : state_(state) {}
  // The session key of nonce under the configuration's derivation and mode.
  void Prepare(const uint8_t nonce[16], const DeviceConfig& config);
  void encipher(uint8_t* data, size_t n) override;
  void decipher(uint8_t* data, size_t n) override;

 private:
  CipherState& state_;
  int mode_ = kCipherPlain;
};

// What the session's channel open asks of the image settings, which live
// with the capture and parameter calls. Unset hooks are skipped.
struct ImageSettingHooks {
  std::function<int(int on)> setBackgroundCompensation;
  // Compensation on, the background left for the scanner's store.
  std::function<void()> compensationWithoutBackground;
  std::function<int(uint8_t id, uint8_t operation, uint16_t value)> sensingElementConfiguration;
  std::function<int()> restoreBalance;
  std::function<int(uint8_t white)> setWhite;
  std::function<int(int level)> setContrastLevel;
  std::function<void()> resetImaging;
  // A full frame captured and transferred with compensation off (the
  // exposure calibration of the parameter calls).
  std::function<int(std::vector<uint8_t>& frame)> transferFullImage;
};

class LegacyDriver {
 public:
  // The driver over a session it does not own (the process's, or a test's).
  explicit LegacyDriver(Session& session);
  ~LegacyDriver();

  // Session.
  int Init();
  int End();
  int OpenChannel();
  int CloseChannel();
  int CloseStandbyChannel();
  int SetBlob(int code);
  int SetBlobEx(int codeOrSlot, int driverNumber);
  int GetBlob(uint32_t* out);
  int HostConfig(int code, int timeoutMs);
  int HostConfigEx(int code, int timeoutMs, int driverNumber);
  int GetHostConfigData(VantyHostConfig* config);
  int GetDriverNum(int* out);
  int EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode, uint16_t* cipher,
                            uint16_t* key);
  int SharedSecret(const uint8_t secret[16]);
  int SerialNumberRequest(uint8_t serial[16]);
  int GetScannerInfo(VantyScannerInfo* info);
  int GetLastError();
  int GetLastErrorString(char* text);
  int RandomString(uint8_t* buffer, int n);
  int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord);
  int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                         uint16_t* year);
  // Takes type as the sensing-element type with the sensor size the scanner
  // reports (parameters 33 and 34), the reduced sizes half of it.
  int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth);

  // Device list.
  int EnumerateAll(int* count);
  int GetFirstDevice(VantyDeviceRecord* record);
  int GetNextDevice(VantyDeviceRecord* record);
  int SetActiveScanner(int id);

  // Records of the selected scanner.
  int Config_LoadSelected();
  int Config_SaveSelected();
  int Config_MatchesDefault(bool* equal);
  int Config_SaveSettings();

  // Reads the scanner identity and optics on the open link into config.
  int ReadIdentity(DeviceConfig& config);
  // The serial check of the open link with config's keys.
  int CheckSerial(const DeviceConfig& config, uint8_t serial[16]);

  bool started() const { return started_; }
  bool channelOpen() const { return channelOpen_; }
  DeviceConfig& config() { return config_; }
  Session& session() { return *session_; }
  DeviceList& deviceList() { return list_; }
  RecordStore& records() { return records_; }
  CipherState& cipherState() { return cipher_; }
  LinkPayloadCipher& payloadCipher() { return payloadCipher_; }
  const VantyScannerInfo& scannerInfo() const { return info_; }
  const OpticsParams& optics() const { return optics_; }
  // The warps of the open channel's scanner, and its sensor sizes (the
  // reduced ones second) as the identity read found them.
  OpticsState& opticsState() { return opticsState_; }
  void sensorSizes(int* width, int* height, int* secondWidth, int* secondHeight) const {
    *width = sensorWidth_, *height = sensorHeight_, *secondWidth = secondWidth_, *secondHeight = secondHeight_;
  }
  int elementType() const { return elementType_; }
  uint32_t firmwareVersionNumber() const { return firmwareVersion_; }
  int byteOrder() const { return byteOrder_; }
  void setImageSettingHooks(ImageSettingHooks hooks) { imageHooks_ = std::move(hooks); }
  // VANTY_SensorConfiguration(id, operation, value) of the parameter calls:
  // the recovery ladder and the link set-up write scanner parameters through
  // it. Unset, those writes fail with -1.
  void setSensorConfiguration(std::function<int(uint8_t id, uint8_t operation, uint16_t value)> f) {
    sensorConfiguration_ = std::move(f);
  }
  const ImageSettingHooks& imageSettingHooks() const { return imageHooks_; }

 private:
  class Scanners;
  friend class Scanners;

  bool RecordlessSelection() const;
  std::string SelectedName();
  int NegotiateAndVerify();
  int OpenLink();
  int SlotOfSelection() const;
  int ReadScannerInfo(uint8_t raw[kScannerInfoSize]);
  void ParseInfo(const uint8_t raw[kScannerInfoSize]);
  int ReadIdentityByParameters(DeviceConfig& config);
  void FinishIdentity(DeviceConfig& config);
  int Standby(uint16_t value, bool failureCloses);
  void ResetSecurity();

  Session* session_;
  std::unique_ptr<Scanners> scanners_;
  RecordStore records_;
  DeviceList list_;
  CipherState cipher_;
  LinkPayloadCipher payloadCipher_{cipher_};
  DeviceConfig config_;
  CipherKey defaultKey_{};
  ImageSettingHooks imageHooks_;
  std::function<int(uint8_t, uint8_t, uint16_t)> sensorConfiguration_;

  bool started_ = false;
  bool channelOpen_ = false;
  bool matchesDefault_ = false;
  int byteOrder_ = kLinkLittleEndian;
  int sensorWidth_ = 0, sensorHeight_ = 0, secondWidth_ = 0, secondHeight_ = 0, elementType_ = 0;
  VantyScannerInfo info_{};
  OpticsParams optics_{};
  OpticsState opticsState_;
  ScannerIdentity warpIdentity_{};
  uint32_t firmwareVersion_ = 0;
};

// The driver of the process, made at its first use.
LegacyDriver& LegacyDriver_Instance();
// Has attach run on the process's driver as it is made (at once when it
// already is): how the call libraries linked beside the interface wire
// themselves into it.
void LegacyDriver_OnInstance(void (*attach)(LegacyDriver&));

}  // namespace tg::legacy
