/*
 * Adapts a LegacyDriver to the ParamDevice that the parameter handling drives, and serves the
 * sensor and sensing-element configuration calls. Call_SensorConfiguration builds a ParamContext
 * over a DriverParamDevice, runs Param_Configure, then copies the resulting capture multiplier
 * into the session. Params_Attach installs that call as the driver's sensor-configuration hook.
 */
#include "interface/param_calls.hpp"

#include "protocol/opcodes.hpp"

namespace tg::legacy {
namespace {

constexpr uint32_t kPresencePauseMs = 80;  // protocol variant 1

}  // namespace

int DriverParamDevice::Exchange(int id, int op, uint16_t value, uint16_t* reply) {
  return d_.Session().DeviceStep([&] {
    // The reply is written back even when Parameter fails, so on failure it holds whatever
    // Parameter left in v.
    uint16_t v = value;
    const int s = d_.Session().Parameter(uint8_t(id), uint8_t(op), &v);
    *reply = v;
    return s;
  });
}

int DriverParamDevice::LinkTimeoutMs() {
  // If GetTimeout does not write ms, the answer is 0.
  int ms = 0;
  Protocol& p = d_.Session().Protocol();
  d_.Session().Link().GetTimeout(p.Port(), p.Driver(), &ms);
  return ms;
}

void DriverParamDevice::SetLinkTimeoutMs(int ms) {
  Protocol& p = d_.Session().Protocol();
  // Negative values are clamped. For example, -5 becomes a 0 ms timeout.
  d_.Session().Link().SetTimeout(p.Port(), p.Driver(), uint32_t(ms > 0 ? ms : 0));
}

int DriverParamDevice::Capture() {
  return d_.Session().DeviceStep([&] { return d_.Session().Capture_WithDelay(); });
}

int DriverParamDevice::FingerPresence(uint8_t* presence) {
  return d_.Session().DeviceStep([&] {
    Protocol& p = d_.Session().Protocol();
    if (int s = Proto_SendPresence(p)) return s;
    // Only the paced variant waits between sending the presence request and reading its answer.
    if (p.Variant() == kVariantPaced) d_.Session().Clock().SleepMs(kPresencePauseMs);
    return Proto_ReadPresence(p, presence);
  });
}

int DriverParamDevice::TransferFullImage(std::vector<uint8_t>& frame) {
  const auto& transfer = d_.ImageSettingHooks().transferFullImage;
  // This is checked outside DeviceStep, so a missing hook answers VANTY_ERR_STATE without touching
  // the device.
  if (!transfer) return VANTY_ERR_STATE;
  return d_.Session().DeviceStep([&] { return transfer(frame); });
}

ParamContext Param_ContextOf(LegacyDriver& d, ParamState& state, ParamDevice& device) {
  Protocol& p = d.Session().Protocol();
  return ParamContext{
      &device,
      &d.Session().Clock(),
      {d.Session().Sensor().elementType, p.Variant(), d.Config().driverNumber, Link::IsUsb(p.Port(), p.Driver())},
      &state};
}

int Call_SensorConfiguration(LegacyDriver& d, ParamState& state, uint8_t id, uint8_t op, uint16_t value,
                             uint16_t* out) {
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  if (out == nullptr) return VANTY_ERR_ARGUMENT;
  DriverParamDevice device(d);
  Protocol& p = d.Session().Protocol();
  ParamContext ctx{
      &device,
      &d.Session().Clock(),
      {d.Session().Sensor().elementType, p.Variant(), d.Config().driverNumber, Link::IsUsb(p.Port(), p.Driver())},
      &state};
  const int status = Param_Configure(ctx, id, op, value, out);
  // The multiplier is pushed to the session whether or not Param_Configure succeeded.
  d.Session().SetCaptureMultiplier(state.captureMultiplier);
  return status;
}

void Params_Attach(LegacyDriver& d, ParamState& state) {
  // d and state are captured by reference, so both must outlive the hook. The output value is
  // dropped.
  d.SetSensorConfiguration([&d, &state](uint8_t id, uint8_t op, uint16_t value) {
    uint16_t out = 0;
    return Call_SensorConfiguration(d, state, id, op, value, &out);
  });
}

int Call_SensingElementConfiguration(LegacyDriver& d, uint8_t id, uint8_t op, uint8_t value, uint8_t extra,
                                     uint8_t* out, uint8_t* out2) {
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  Session& s = d.Session();
  // The exchange runs even if the lock was not taken. It is only unlocked when Worker_Lock
  // answered 0.
  const bool locked = s.Worker_Lock() == 0;
  uint8_t first = 0, second = 0;
  int status = Proto_SendElement(s.Protocol(), id, op, value, extra);
  if (status == 0) status = Proto_ReadElement(s.Protocol(), &first, &second);
  if (locked) s.Worker_Unlock();
  if (status != 0) return status;
  if (out) *out = first;
  if (out2) *out2 = second;
  return 0;
}

int Call_SensingElementArrayConfiguration(LegacyDriver& d, uint16_t a, uint8_t b, uint16_t c, uint8_t d4, uint16_t e,
                                          uint16_t* out) {
  // Unlike the element call, this one takes no worker lock and runs outside DeviceStep.
  if (!d.Started()) return VANTY_ERR_NO_SESSION;
  Protocol& p = d.Session().Protocol();
  uint16_t value = 0;
  int status = Proto_SendElementArray(p, a, b, c, d4, e);
  if (status == 0) status = Proto_ReadElementArray(p, &value);
  if (status == 0 && out) *out = value;
  return status;
}

}  // namespace tg::legacy
