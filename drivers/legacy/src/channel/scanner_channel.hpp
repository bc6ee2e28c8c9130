// The channel to the selected scanner: opening the link it is reached by,
// reading its identity and optics, negotiating the link protection and
// checking its serial, linking it to its record and setting up its warps
// and background; closing it; and the exchanges on the open channel that
// belong to no call group (versions, scanner information, a forced element
// type). The device list probes its scanners through it.
#pragma once

#include <cstdint>

#include "channel/link_payload_cipher.hpp"
#include "selection/scanner_selection.hpp"
#include "session/session.hpp"
#include "tg/legacy/warp.hpp"
#include "vanty.h"

namespace tg::legacy {

class ScannerChannel final : public ListScanners {
 public:
  ScannerChannel(DriverState& state, Session& session, ScannerSelection& selection);

  // VANTY_OpenChannel, VANTY_CloseChannel, VANTY_CloseStandbyChannel.
  int Open();
  int Close();
  int CloseStandby();

  int EncryptionNegoziation(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode, uint16_t* cipher,
                            uint16_t* key);
  int SharedSecret(const uint8_t secret[16]);
  int SerialNumberRequest(uint8_t serial[16]);
  int GetScannerInfo(VantyScannerInfo* info);
  int SensorVersion(uint16_t* hardware, uint16_t* firmwareWord);
  int SensorVersionPlomt(uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                         uint16_t* year);
  // Takes type as the sensing-element type with the sensor size the scanner
  // reports (parameters 33 and 34), the reduced sizes half of it.
  int ForceSensingElementType(uint8_t type, int* height, int* width, int* halfHeight, int* halfWidth);

  // Reads the scanner identity and optics on the open link into config.
  int ReadIdentity(DeviceConfig& config);

  // The device list's view of the link and the scanner.
  int Enumerate(int* count, int* changed) override;
  int RowSignature(int slot, uint16_t* signature) override;
  int OpenAndIdentify(int slot, DeviceConfig& config, int* sensorWidth, int* sensorHeight) override;
  // The serial check of the open link with config's keys.
  int CheckSerial(const DeviceConfig& config, uint8_t serial[16]) override;
  bool ChannelOpen() override { return listOpen_ || state_.channelOpen; }
  void CloseChannel() override;

  int ByteOrder() const { return byteOrder_; }
  const VantyScannerInfo& ScannerInfo() const { return info_; }
  const OpticsParams& Optics() const { return optics_; }
  // The warps of the open channel's scanner.
  legacy::OpticsState& OpticsState() { return opticsState_; }
  uint32_t FirmwareVersionNumber() const { return firmwareVersion_; }
  legacy::CipherState& CipherState() { return cipher_; }
  LinkPayloadCipher& PayloadCipher() { return payloadCipher_; }

 private:
  int OpenLink();
  int NegotiateAndVerify();
  int LinkListEntry(int slot, int family, int* pending);
  int LoadLinkedRecord(int slot, int family);
  int LinkNewRecord(int slot, int family, const ConfigIdentity* entry);
  void RebuildWarps(int family);
  bool SetUpBackground(int family);
  void SetUpElement(int family);
  int Standby(uint16_t value, bool failureCloses);

  int ReadScannerInfo(uint8_t raw[kScannerInfoSize]);
  int ReadInfoEitherOrder(uint8_t raw[kScannerInfoSize]);
  void ResetListPort();
  void WriteHeaderBytes();
  void ParseInfo(const uint8_t raw[kScannerInfoSize]);
  int IdentityFromInfo(DeviceConfig& config, const uint8_t raw[kScannerInfoSize]);
  int IdentityWithoutInfo(DeviceConfig& config);
  int ReadSensorSizes();
  int ReadIdentityByParameters(DeviceConfig& config);
  void ReadOpticsParameters();
  void FinishIdentity(DeviceConfig& config);

  DriverState& state_;
  DeviceConfig& config_;
  Session& session_;
  ScannerSelection& selection_;
  legacy::CipherState cipher_;
  LinkPayloadCipher payloadCipher_{cipher_};
  bool listOpen_ = false;  // a device-list probe holds the link
  int byteOrder_ = kLinkLittleEndian;
  VantyScannerInfo info_{};
  OpticsParams optics_{};
  legacy::OpticsState opticsState_;
  ScannerIdentity warpIdentity_{};
  uint32_t firmwareVersion_ = 0;
};

}  // namespace tg::legacy
