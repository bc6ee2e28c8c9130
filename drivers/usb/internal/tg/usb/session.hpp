// The ZELKUSB_* session: module state between ZELKUSB_Initialize and
// ZELKUSB_Finalize, the seams it runs on, and the command executor.
#pragma once

#include <cstdint>

#include "tg/platform/clock.hpp"
#include "tg/usb/usb_backend.hpp"
#include "zelkusb.h"

namespace tg::usb {

// Library states.
inline constexpr int kStateNotInitialised = 0;
inline constexpr int kStateInitialising = 1;
inline constexpr int kStateReady = 2;
inline constexpr int kStateFinalising = 3;

// Busy retry: the first sleep, its growth per retry, and the sleep budget.
inline constexpr uint32_t kBusyFirstDelayMs = 20;
inline constexpr uint32_t kBusyDelayStepMs = 20;
inline constexpr int64_t kBusyBudgetMs = 10000;

// The USB library the session uses (default: libusb) and the clock of the
// busy retry (default: the system clock). Change them only while the library
// is not initialised; nullptr restores the default.
void Session_SetBackend(UsbBackend* backend);
void Session_SetClock(platform::Clock* clock);

// A backend made when it is first needed, for a build whose backend cannot
// be made while the library loads (making it allocates): with no backend
// set, the session asks the source each time it needs its backend. The
// source may throw (std::bad_alloc), which fails the call that needed the
// backend; the next call asks again. Setting it allocates nothing and
// cannot fail.
using UsbBackendSource = UsbBackend& (*)();
void Session_SetBackendSource(UsbBackendSource source);

int Session_State();
// Set by the service thread on a fatal USB event error; cleared by a
// successful ZELKUSB_OpenDevice.
bool Session_ServiceFailed();

// The monitor-protected layer-2 exchange of every device command. Retries a
// busy scanner (device status kDeviceStatusBusy) with sleeps of 20, 40, 60 ... ms while the
// 10,000 ms budget lasts. Returns 0 or a ZelkUsbStatus; the response length
// and device status go to the optional outputs.
int ExecuteCommand(UsbLink* link, uint8_t commandType, const uint8_t* request, uint32_t requestLength, bool withCrc,
                   uint8_t* response, uint32_t capacity, uint32_t* responseLength = nullptr,
                   uint32_t* deviceStatus = nullptr);

}  // namespace tg::usb
