// Operations shared by the VANTY_* exports of the current path (not part of
// the library's interface). Each takes the module state; the exports hold
// the interface lock around them, so they may call each other freely.
#pragma once

#include <cstdint>

#include "tg/usb/vanty_state.hpp"
#include "vanty.h"

namespace tg::usb {

// ---- session (vanty_session.cpp) ----
// VANTY_Init: starts the device-command library and resets the caches,
// unless the session runs or a channel is open.
int Session_Start(VantyState& s);

// ---- channel (vanty_channel.cpp) ----
// VANTY_OpenChannel: 0, or VANTY_ERR_NO_SCANNER when neither a current nor a legacy scanner opens.
int Channel_Open(VantyState& s);
// Closes the current scanner's link (standby first); the channel and the
// capturing state are forgotten. Returns the close's status.
int Channel_CloseLink(VantyState& s);
// VANTY_CloseChannel: VANTY_ERR_STATE without a channel.
int Channel_Close(VantyState& s);
bool Channel_IsOpen(const VantyState& s);

// ---- device data (vanty_device_data.cpp) ----
// RefreshDeviceData: reads the scanner's device data into the cache (or
// finds the cache valid for this scanner) and builds the warp maps.
int RefreshDeviceData(VantyState& s);
// Clears the device-data cache (VANTY_Init).
void DeviceData_Clear(DeviceDataCache& device);

// ---- settings (vanty_settings.cpp) ----
// Reads image, light and LED-panel settings when the cached format is 0.
int Settings_ReadIfNeeded(VantyState& s);
// Sets the image quality (cmd 12 flag 4) and caches it on success; an
// answer with data fails with ZELKUSB_ERR_LAYER2.
int Settings_SetQuality(VantyState& s, uint8_t quality);
// Sets the quality only when the cached one differs.
int Settings_EnsureQuality(VantyState& s, uint8_t quality);
// A format change: capturing ends; the format is set (a failure or an
// answer with data gives VANTY_ERR_ARGUMENT) and cached.
int Settings_ChangeFormat(VantyState& s, uint8_t format);
// The clean request (cmd 12 flag 0x8000), unless the scanner is capturing.
int Settings_CleanUnlessCapturing(VantyState& s);

// ---- capture and transfer (vanty_capture.cpp) ----
int Capture_Start(VantyState& s);
// VANTY_TransferImage into the raw buffer, the frame copied to out when given.
int Transfer_Raw(VantyState& s, const uint8_t* challenge, uint8_t* out, uint8_t type);
// Reads the current stream frame into the raw buffer.
int Transfer_Stream(VantyState& s);

// ---- queries (vanty_queries.cpp) ----
// The cached device information, read again when the open could not read it
// (its protocol variant is 0): 0, the read's failure, or
// kVantyNoDeviceInfo when the scanner gives none.
int DeviceInfo_Ensure(VantyState& s);
int Serial_Request(VantyState& s, uint8_t out[16]);
int Versions_Sensor(VantyState& s, uint16_t* hardware, uint16_t* firmwareWord);
int Versions_Plomt(VantyState& s, uint16_t* hardware, uint32_t* boot, uint32_t* firmware, uint8_t* day, uint8_t* month,
                   uint16_t* year);
// FillDeviceVersionFields: serial text, version word and status word.
int FillDeviceVersionFields(VantyState& s, uint8_t modelCode, VantyDeviceRecord& record);

}  // namespace tg::usb
