// What one driver session keeps between calls and shares between the
// selection of the scanner and its channel: whether the session runs and a
// channel is open, the selected scanner's configuration, whether its record
// equals the default record, and the sensor the open channel found; also
// what the channel open and the selection ask of the image calls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "params/sensor_params.hpp"
#include "records/device_config.hpp"

namespace tg::legacy {

// What the channel open and the selection ask of the image settings, which
// live with the capture and parameter calls. Unset hooks are skipped.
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

struct DriverState {
  bool started = false;
  bool channelOpen = false;
  bool matchesDefault = false;  // the selected scanner's record equals the default record
  DeviceConfig config;          // of the selected scanner
  SensorSize sensor;            // as the open channel's identity read found it
  ImageSettingHooks imageHooks;
};

}  // namespace tg::legacy
