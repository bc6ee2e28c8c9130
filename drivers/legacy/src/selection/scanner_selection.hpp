// The scanner a driver session drives and its records: starting and ending
// the session, choosing the scanner (port code and driver number,
// configuration id, device-list slot), the host configuration, the device
// list, and the selected scanner's configuration record, loaded when it is
// chosen and saved under every name it is known by.
//
// A call that needs a session starts one itself, as VANTY_SetBlobEx,
// VANTY_HostConfigEx and VANTY_GetHostConfigData do.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/link_cipher.hpp"
#include "devices/device_list.hpp"
#include "records/record_store.hpp"
#include "selection/driver_state.hpp"
#include "session/session.hpp"
#include "vanty.h"

namespace tg::legacy {

class ScannerSelection {
 public:
  // The device list probes its scanners through `scanners` (the channel).
  ScannerSelection(DriverState& state, Session& session, ListScanners& scanners);

  // VANTY_Init: the session started (the request thread and the device list
  // at the first start), the security of the configuration cleared, and the
  // configuration of the selected scanner chosen and loaded.
  int Start();
  // VANTY_End.
  int End();

  int SetBlob(int code);
  int SetBlobEx(int codeOrSlot, int driverNumber);
  int GetBlob(uint32_t* out);
  int HostConfig(int code, int timeoutMs);
  int HostConfigEx(int code, int timeoutMs, int driverNumber);
  int GetHostConfigData(VantyHostConfig* config);
  // Not a status: the driver number written (by family for a device-list
  // entry whose element type is known, which then returns the family).
  int GetDriverNum(int* out);
  int SetActiveScanner(int id);

  // The selected scanner's record.
  int Config_LoadSelected();
  int Config_SaveSelected();
  int Config_MatchesDefault(bool* equal);
  int Config_SaveSettings();

  // The file name of the selected scanner's record.
  std::string SelectedName();
  // A device-list entry of a record-less family: its configuration comes
  // from the list.
  bool RecordlessSelection() const;
  // The device-list slot of the selection, or -1 for another driver.
  int SlotOfSelection() const;
  // Clears the negotiated link protection and the device-key flag.
  void ResetSecurity();

  legacy::DeviceList& DeviceList() { return list_; }
  RecordStore& Records() { return records_; }
  const CipherKey& DefaultKey() const { return defaultKey_; }

 private:
  int StartFirst();
  int ChooseConfiguration();
  int SelectDefaultRecord();
  int StoreSelection(int code, int driverNumber, uint32_t blobId, int unchangedAnswer);
  int SelectForHostConfig(int code, int driverNumber);
  void MapPortToSlot();
  bool RecordlessIdentity(ConfigIdentity* identity);
  int LoadForHostConfig(int timeoutMs);
  int StoreUnderEquivalentPort();

  DriverState& state_;
  DeviceConfig& config_;
  Session& session_;
  RecordStore records_;
  legacy::DeviceList list_;
  CipherKey defaultKey_{};
};

}  // namespace tg::legacy
