// The slap scanner's three live-scan libraries as this library binds them:
// each loaded by its file name from one folder (the folder of this library
// in production), every one of its names resolved or the library is not
// bound, and unloaded again with the scanner channel.
#pragma once

#include <string>

#include "livescan_4f.h"
#include "tg/platform/module_loader.hpp"

namespace tg::acquisition {

// X(name) for each name of a library, in resolution order.
// clang-format off
#define TG_LIVESCAN_ENTRIES(X) \
  X(LIVESCAN_Init)             \
  X(LIVESCAN_Close)            \
  X(LIVESCAN_GetChannelCount)  \
  X(LIVESCAN_GetDesc)          \
  X(LIVESCAN_GetCaptWindow)    \
  X(LIVESCAN_SetCaptWindow)    \
  X(LIVESCAN_BeginCapture)     \
  X(LIVESCAN_GetFPRawData)     \
  X(LIVESCAN_EndCapture)
#define TG_MOSAIC_ENTRIES(X) \
  X(MOSAIC_Init)             \
  X(MOSAIC_IsFinger)         \
  X(MOSAIC_SetRollMode)      \
  X(MOSAIC_Start)            \
  X(MOSAIC_DoMosaic)         \
  X(MOSAIC_Stop)             \
  X(MOSAIC_Close)            \
  X(MOSAIC_FingerQuality)
#define TG_SLAP_DEVICE_ENTRIES(X) \
  X(Fp_Init)                      \
  X(Fp_Uninit)                    \
  X(Fp_GetUserSpace)              \
  X(Fp_WriteUserData)             \
  X(Fp_ReadUserData)              \
  X(Fp_GetLastError)              \
  X(Fp_GetImgAttrib)              \
  X(Fp_SetImgAttrib)              \
  X(Fp_AccessImageSize)           \
  X(Fp_GetImage)                  \
  X(Fp_SaveImage)                 \
  X(Fp_AccessLamp)
// clang-format on

#define TG_LIVESCAN_FIELD(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
struct LiveScanTable {
  TG_LIVESCAN_ENTRIES(TG_LIVESCAN_FIELD)
};
struct MosaicTable {
  TG_MOSAIC_ENTRIES(TG_LIVESCAN_FIELD)
};
struct SlapDeviceTable {
  TG_SLAP_DEVICE_ENTRIES(TG_LIVESCAN_FIELD)
};
#undef TG_LIVESCAN_FIELD

// One outside library and its table: bound when the file loaded and every
// name resolved.
template <typename Table>
struct BoundLibrary {
  platform::Module module;
  Table table;
  bool Bound() const { return module.Loaded(); }
  void Unload() {
    module = platform::Module();
    table = Table();
  }
};

// Loads folder + fileName and resolves every name of the table; a library
// with a missing name is unloaded again. False when not bound.
bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<LiveScanTable>& library);
bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<MosaicTable>& library);
bool LiveScan_Bind(const std::string& folder, const char* fileName, BoundLibrary<SlapDeviceTable>& library);

}  // namespace tg::acquisition
