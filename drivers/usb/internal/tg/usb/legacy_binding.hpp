// Binding of the legacy scanner driver (libvanty_legacy_64.so): which file is
// loaded, the functions resolved from it, and the check that the file is not
// this driver itself.
//
// The legacy driver needs the FTDI bridge library. When that library is in
// the system library folder, the legacy driver is loaded from this driver's
// own folder when it is there, else from the system library folder. Without
// the FTDI library, a libvantydll_64.so of the system library folder stands
// in for it (an older installation of this driver that still carries the
// legacy code). Only absolute paths are loaded: never anything from the
// current working folder.
#pragma once

#include <string>

#include "vanty.h"

// The functions a binding needs, in the order they are resolved; any missing
// one fails the binding.
#define TG_LEGACY_REQUIRED_FUNCTIONS(X)   \
  X(VANTY_Version)                        \
  X(VANTY_Init)                           \
  X(VANTY_End)                            \
  X(VANTY_OpenChannel)                    \
  X(VANTY_CloseStandbyChannel)            \
  X(VANTY_SensorConfiguration)            \
  X(VANTY_GetBackgroundCompensation)      \
  X(VANTY_GetScannerInfo)                 \
  X(VANTY_CaptureImage)                   \
  X(VANTY_RandomString)                   \
  X(VANTY_TransferImageNormal)            \
  X(VANTY_SetOutputDPI)                   \
  X(VANTY_GetOutputDPI)                   \
  X(VANTY_SetCleanImage)                  \
  X(VANTY_CheckExposure)                  \
  X(VANTY_SetBackgroundCompensation)      \
  X(VANTY_StartCaptureImageRolled)        \
  X(VANTY_TransferImageRolled)            \
  X(VANTY_StopCaptureImageRolled)         \
  X(VANTY_FingerPresence)                 \
  X(VANTY_ContrastImage)                  \
  X(VANTY_EnableParallelism)              \
  X(VANTY_GetHostConfigData)              \
  X(VANTY_SerialNumberRequest)            \
  X(VANTY_GetSensingElementType)          \
  X(VANTY_SensorVersion)                  \
  X(VANTY_EnumerateAll)                   \
  X(VANTY_GetFirstDevice)                 \
  X(VANTY_GetNextDevice)                  \
  X(VANTY_SetBlob)                        \
  X(VANTY_SetBlobEx)                      \
  X(VANTY_GetLastImageNormal)             \
  X(VANTY_SensorVersionPlomt)             \
  X(VANTY_GetDriverNum)                   \
  X(VANTY_TransferImage)                  \
  X(VANTY_ResetPlomtConfigStore)          \
  X(VANTY_GetPlomtConfigStore)            \
  X(VANTY_WritePlomtSetupData)            \
  X(VANTY_UpgradePlomtFirmware)           \
  X(VANTY_SetIP)                          \
  X(ForceSensingElementType)              \
  X(VANTY_SetBackgroundCompensationWhite) \
  X(VANTY_SetContrastLevel)               \
  X(VANTY_ExposureSetup)                  \
  X(VANTY_HostConfigEx)                   \
  X(VANTY_GetExposureTarget)              \
  X(VANTY_GetLastErrorString)             \
  X(VANTY_SetExposureTarget)              \
  X(VANTY_GetContrastLevel)               \
  X(VANTY_GetBackgroundCompensationWhite)

// Functions that only pass through to the legacy driver in legacy mode.
#define TG_LEGACY_PASS_THROUGH_FUNCTIONS(X) \
  X(VANTY_SetActiveScanner)                 \
  X(VANTY_GetBlob)                          \
  X(VANTY_MOB_EncryptedInput)               \
  X(VANTY_MOB_EncryptedOutput)              \
  X(VANTY_MOB)                              \
  X(VANTY_PKCS11)                           \
  X(VANTY_HostConfig)                       \
  X(VANTY_SensingElementConfiguration)      \
  X(VANTY_SensorReset)                      \
  X(VANTY_CodeTransfer)                     \
  X(VANTY_ExecuteFrom)                      \
  X(VANTY_EncryptionNegoziation)            \
  X(VANTY_SharedSecret)                     \
  X(VANTY_GetLastError)

namespace tg::usb {

// The legacy driver's entry points, one per resolved name (null: not bound).
struct LegacyApi {
// The argument names a member, so it takes no parentheses.
#define TG_LEGACY_ENTRY(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  TG_LEGACY_REQUIRED_FUNCTIONS(TG_LEGACY_ENTRY)
  TG_LEGACY_PASS_THROUGH_FUNCTIONS(TG_LEGACY_ENTRY)
#undef TG_LEGACY_ENTRY
};

// Selection and binding state of the legacy driver.
struct LegacyBinding {
  bool mode = false;     // the legacy driver drives the open channel
  bool bound = false;    // loaded, resolved and its session started
  int selectedId = -1;   // VANTY_SetBlob / VANTY_SetBlobEx; -1 none
  int driverNumber = 0;  // 0 none
  int deviceCount = 0;   // legacy scanners last counted or enumerated; 0 not counted
  LegacyApi api;         // entry points of the last binding (kept after VANTY_End)
};

// File names of the binding.
inline constexpr const char* kFtdiLibraryFile = "libftdi1.so.2";
inline constexpr const char* kLegacyDriverFile = "libvanty_legacy_64.so";
inline constexpr const char* kUsbDriverFile = "libvantydll_64.so";

// The machine setting that names the system library folder.
inline constexpr const char* kSystemLibraryFolderKey = "SystemLibraryFolder";

// The folders the binding looks in: this driver's own folder and the system
// library folder.
struct LegacyFolders {
  std::string own;
  std::string system;
};

// The folders in use: this driver's folder (dladdr) and the system library
// folder of the settings (SystemLibraryFolder), by default the one this
// build was made for.
LegacyFolders Legacy_Folders();

// Tests name other folders; nullptr returns to the folders above.
void Legacy_SetFolders(const LegacyFolders* folders);

// The absolute path of the file to bind, or empty when there is none.
std::string LegacyFile_Choose(const LegacyFolders& folders);

// True when both addresses lie in one loaded object.
bool Legacy_SameObject(const void* a, const void* b);

// Loads the file at path and resolves every name: 0, or -1 when the file
// does not load, a name is missing, or the file is this driver itself. A
// loaded file stays loaded whatever follows.
int LegacyApi_Load(const std::string& path, LegacyApi& api);

}  // namespace tg::usb
