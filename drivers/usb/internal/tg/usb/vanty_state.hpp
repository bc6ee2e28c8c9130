// Module state of the VANTY_* interface on current scanners: one driver
// session, one channel, the scanner's device data and settings as last read,
// and the raw frame of the last transfer. One per process; the exports hold
// the interface lock while they use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tg/common/export_boundary.hpp"
#include "tg/usb/command_caches.hpp"
#include "tg/usb/legacy_binding.hpp"
#include "zelkusb.h"

namespace tg::usb {

// The statuses of the interface that this path makes itself.
inline constexpr int kVantyOk = 0;
inline constexpr int kVantyNoChannel = 103;
inline constexpr int kVantyWrongState = 103;  // the operation does not fit the scanner's state
inline constexpr int kVantyRefused = 108;     // refused parameter or failed format change
inline constexpr int kVantyPresenceFailed = 109;
inline constexpr int kVantyNoSerial = 115;
inline constexpr int kVantyNoScanner = 118;
inline constexpr int kVantyNoDeviceInfo = 10004;
inline constexpr int kVantyIncompleteDate = 10011;  // a device record's status word
inline constexpr int kVantyUnsupported = -1;
inline constexpr int kVantyInternalFailure = -3;

// The driver number this driver reports for every scanner.
inline constexpr int kVantyDriverNumber = 5;
inline constexpr int kVantyOutputDpi = 500;
inline constexpr int kVantyDoubleDpi = 1000;

// Settings after VANTY_Init.
inline constexpr uint32_t kInitialIntegrationTime = 100;
inline constexpr uint8_t kInitialQuality = 70;

// The extended device information is read up to this many bytes.
inline constexpr uint32_t kExtendedInfoLimit = 10000;

// No frame transferred since the last capture.
inline constexpr int kNoTransfer = -1;

// The statistics header of a raw frame: bytes 1-7 when byte 0 is 10, byte 8
// is 0 and byte 1 (the level) lies in 60-79.
inline constexpr size_t kStatisticsBytes = 7;
struct FrameStatistics {
  std::array<uint8_t, kStatisticsBytes> bytes{};  // frame bytes 1-7
  uint64_t stampMs = 0;                           // tick count when they arrived
  bool present = false;

  uint8_t Area() const { return bytes[5]; }  // frame byte 6 (A)
  uint8_t Low() const { return bytes[2]; }   // frame byte 3 (L)
  uint8_t High() const { return bytes[3]; }  // frame byte 4 (H)
  uint8_t Flag() const { return bytes[6]; }  // frame byte 7
};

struct DeviceDataCache {
  UsbDeviceInfo info{};
  std::array<uint8_t, 16> serial{};
  std::array<uint32_t, 4> window{};  // x, y, width, height
  uint8_t extendedType = 0;
  uint16_t extendedLength = 0;
  std::vector<uint8_t> extendedData = std::vector<uint8_t>(kExtendedInfoLimit, 0);

  uint32_t WindowWidth() const { return window[2]; }
  uint32_t WindowHeight() const { return window[3]; }
};

struct SettingsCache {
  uint32_t integrationTime = kInitialIntegrationTime;
  uint8_t format = kNoImageFormat;  // 0: not read yet, the trigger to read all settings
  uint8_t quality = kInitialQuality;
  uint8_t illumination = 0, green = 0, red = 0;
  uint16_t ledPanel = 0;
};

struct RawFrame {
  std::vector<uint8_t> bytes;  // the raw frame buffer, allocated once
  uint32_t width = 0;
  uint32_t height = 0;
  size_t received = 0;  // bytes of the last frame that arrived
  uint8_t format = 0;   // image format of the frame in the buffer
  uint64_t serial = 0;  // counts the frames that entered the buffer
};

struct VantyState {
  bool initialised = false;
  UsbLink* channel = nullptr;
  bool capturing = false;
  LegacyBinding legacy;
  DeviceDataCache device;
  SettingsCache settings;
  RawFrame raw;
  int lastTransferType = kNoTransfer;
  FrameStatistics statistics;
  // The raw frame whose 500 dpi correction the work image holds (0: none).
  uint64_t work500Of = 0;
};

// The process-wide state, and the lock every export holds while it runs.
VantyState& Vanty();
std::mutex& Vanty_Lock();

// Runs an export's body under the interface lock; no exception leaves it.
template <typename F>
int Vanty_Run(F f) {
  return tg::Boundary_Guard([] { return kVantyInternalFailure; },
                            [&] {
                              std::lock_guard<std::mutex> lock(Vanty_Lock());
                              return f(Vanty());
                            });
}

}  // namespace tg::usb
