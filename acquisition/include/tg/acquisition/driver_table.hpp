// The scanner driver as this library reaches it: 44 VANTY_* entries bound by
// name at run time, in a fixed order, with the status a missing name gives.
#pragma once

#include "vanty.h"

namespace tg::acquisition {

// How a missing name is treated.
enum class EntryGroup {
  Core,        // required: 11
  DeviceList,  // required: 12
  Rolled,      // the three rolled-capture entries: all or none, else 11
  Optional     // stored as null; the calls that need it report it
};

// The table in resolution order (the order decides which status a driver
// missing several names gives). X(name, group) with name without "VANTY_".
#define TG_VANTY_ENTRIES(X)            \
  X(HostConfig, Core)                  \
  X(GetHostConfigData, Core)           \
  X(Init, Core)                        \
  X(End, Core)                         \
  X(OpenChannel, Core)                 \
  X(CloseChannel, Core)                \
  X(SensorVersion, Core)               \
  X(SensorConfiguration, Core)         \
  X(SensingElementConfiguration, Core) \
  X(SensorReset, Core)                 \
  X(CodeTransfer, Core)                \
  X(ExecuteFrom, Core)                 \
  X(CaptureImage, Core)                \
  X(FingerPresence, Core)              \
  X(TransferImage, Core)               \
  X(TransferImageNormal, Core)         \
  X(ContrastImage, Core)               \
  X(EncryptionNegoziation, Core)       \
  X(SerialNumberRequest, Core)         \
  X(SharedSecret, Core)                \
  X(GetLastError, Core)                \
  X(RandomString, Core)                \
  X(GetScannerInfo, Optional)          \
  X(GetSensingElementType, Core)       \
  X(CloseStandbyChannel, Core)         \
  X(GetBlob, Core)                     \
  X(SetBlob, Core)                     \
  X(SetBlobEx, Core)                   \
  X(SensorVersionPlomt, Core)          \
  X(SetBackgroundCompensation, Core)   \
  X(GetBackgroundCompensation, Core)   \
  X(SetCleanImage, DeviceList)         \
  X(EnableParallelism, DeviceList)     \
  X(EnumerateAll, DeviceList)          \
  X(GetFirstDevice, DeviceList)        \
  X(GetNextDevice, DeviceList)         \
  X(SetActiveScanner, DeviceList)      \
  X(StartCaptureImageRolled, Rolled)   \
  X(StopCaptureImageRolled, Rolled)    \
  X(TransferImageRolled, Rolled)       \
  X(SetOutputDPI, Optional)            \
  X(GetOutputDPI, Optional)            \
  X(Version, Optional)                 \
  X(GetLastImageNormal, Optional)

inline constexpr int kDriverEntryCount = 44;

// One pointer per entry, named as the function without its prefix; null
// until resolved (and for missing optional entries).
struct DriverTable {
#define TG_DRIVER_FIELD(name, group) decltype(&::VANTY_##name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  TG_VANTY_ENTRIES(TG_DRIVER_FIELD)
#undef TG_DRIVER_FIELD
};

// Where the driver's names come from: the loaded driver library in
// production, a table of fakes in tests.
class DriverLibrary {
 public:
  virtual ~DriverLibrary() = default;
  // Loads the driver file (again after a failed resolution; a loaded driver
  // is never unloaded). False when it cannot be loaded.
  virtual bool Load() = 0;
  // The address of an exported name of the loaded driver, or null.
  virtual void* Symbol(const char* name) = 0;
};

// Resolves every entry in table order. Returns QORVISCAN_OK with table
// filled, or the status of the first missing required name
// (QORVISCAN_DRIVER_INCOMPLETE or QORVISCAN_CHANNEL_FAILED), or
// QORVISCAN_DRIVER_INCOMPLETE for a partial rolled trio; table is left
// untouched on failure.
int DriverTable_Resolve(DriverLibrary& library, DriverTable& table);

// The names in table order, with their groups (for tests and diagnostics).
struct DriverEntryName {
  const char* name;  // with the VANTY_ prefix
  EntryGroup group;
};
const DriverEntryName* DriverTable_Names();

}  // namespace tg::acquisition
