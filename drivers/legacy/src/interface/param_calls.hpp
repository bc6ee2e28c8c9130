// The scanner-parameter calls of the legacy driver's VANTY_* interface over
// a driver (the process's, or a test's).
#pragma once

#include <cstdint>

#include "interface/legacy_driver.hpp"
#include "params/sensor_params.hpp"

namespace tg::legacy {

// The open channel of a driver as the parameter handling sees it. Full-frame
// transfers come from the driver's image-setting hooks; without them the
// exposure calibration (0x9000) answers 103. Each operation answers a
// status, memory that runs out inside it too (Session::DeviceStep).
class DriverParamDevice final : public ParamDevice {
 public:
  explicit DriverParamDevice(LegacyDriver& d) : d_(d) {}
  int Exchange(int id, int op, uint16_t value, uint16_t* reply) override;
  int LinkTimeoutMs() override;
  void SetLinkTimeoutMs(int ms) override;
  int Capture() override;
  int FingerPresence(uint8_t* presence) override;
  int TransferFullImage(std::vector<uint8_t>& frame) override;

 private:
  LegacyDriver& d_;
};

// The parameter context of a driver's open channel over a device.
ParamContext Param_ContextOf(LegacyDriver& d, ParamState& state, ParamDevice& device);

int Call_SensorConfiguration(LegacyDriver& d, ParamState& state, uint8_t id, uint8_t op, uint16_t value, uint16_t* out);
// Wires Call_SensorConfiguration with state into d, for the scanner
// parameters its recovery and link set-up write.
void Params_Attach(LegacyDriver& d, ParamState& state);
int Call_SensingElementConfiguration(LegacyDriver& d, uint8_t id, uint8_t op, uint8_t value, uint8_t extra,
                                     uint8_t* out, uint8_t* out2);
int Call_SensingElementArrayConfiguration(LegacyDriver& d, uint16_t a, uint8_t b, uint16_t c, uint8_t d4, uint16_t e,
                                          uint16_t* out);

}  // namespace tg::legacy
