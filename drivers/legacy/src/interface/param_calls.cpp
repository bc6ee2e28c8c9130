#include "interface/param_calls.hpp"

#include "protocol/opcodes.hpp"

namespace tg::legacy {
namespace {

constexpr uint32_t kPresencePauseMs = 80;  // protocol variant 1

}  // namespace

int DriverParamDevice::Exchange(int id, int op, uint16_t value, uint16_t* reply) {
  uint16_t v = value;
  const int s = d_.session().Parameter(uint8_t(id), uint8_t(op), &v);
  *reply = v;
  return s;
}

int DriverParamDevice::LinkTimeoutMs() {
  int ms = 0;
  Protocol& p = d_.session().protocol();
  d_.session().link().GetTimeout(p.port(), p.driver(), &ms);
  return ms;
}

void DriverParamDevice::SetLinkTimeoutMs(int ms) {
  Protocol& p = d_.session().protocol();
  d_.session().link().SetTimeout(p.port(), p.driver(), uint32_t(ms > 0 ? ms : 0));
}

int DriverParamDevice::Capture() { return d_.session().Capture_WithDelay(); }

int DriverParamDevice::FingerPresence(uint8_t* presence) {
  Protocol& p = d_.session().protocol();
  if (int s = Proto_SendPresence(p)) return s;
  if (p.variant() == kVariantPaced) d_.session().clock().sleepMs(kPresencePauseMs);
  return Proto_ReadPresence(p, presence);
}

ParamContext Param_ContextOf(LegacyDriver& d, ParamState& state, ParamDevice& device) {
  Protocol& p = d.session().protocol();
  return ParamContext{
      &device,
      &d.session().clock(),
      {d.session().sensor().elementType, p.variant(), d.config().driverNumber, Link::IsUsb(p.port(), p.driver())},
      &state};
}

int Call_SensorConfiguration(LegacyDriver& d, ParamState& state, uint8_t id, uint8_t op, uint16_t value,
                             uint16_t* out) {
  if (!d.started()) return VANTY_ERR_NO_SESSION;
  if (out == nullptr) return VANTY_ERR_ARGUMENT;
  DriverParamDevice device(d);
  Protocol& p = d.session().protocol();
  ParamContext ctx{
      &device,
      &d.session().clock(),
      {d.session().sensor().elementType, p.variant(), d.config().driverNumber, Link::IsUsb(p.port(), p.driver())},
      &state};
  const int status = Param_Configure(ctx, id, op, value, out);
  d.session().setCaptureMultiplier(state.captureMultiplier);
  return status;
}

void Params_Attach(LegacyDriver& d, ParamState& state) {
  d.setSensorConfiguration([&d, &state](uint8_t id, uint8_t op, uint16_t value) {
    uint16_t out = 0;
    return Call_SensorConfiguration(d, state, id, op, value, &out);
  });
}

int Call_SensingElementConfiguration(LegacyDriver& d, uint8_t id, uint8_t op, uint8_t value, uint8_t extra,
                                     uint8_t* out, uint8_t* out2) {
  if (!d.started()) return VANTY_ERR_NO_SESSION;
  Session& s = d.session();
  const bool locked = s.Worker_Lock() == 0;
  uint8_t first = 0, second = 0;
  int status = Proto_SendElement(s.protocol(), id, op, value, extra);
  if (status == 0) status = Proto_ReadElement(s.protocol(), &first, &second);
  if (locked) s.Worker_Unlock();
  if (status != 0) return status;
  if (out) *out = first;
  if (out2) *out2 = second;
  return 0;
}

int Call_SensingElementArrayConfiguration(LegacyDriver& d, uint16_t a, uint8_t b, uint16_t c, uint8_t d4, uint16_t e,
                                          uint16_t* out) {
  if (!d.started()) return VANTY_ERR_NO_SESSION;
  Protocol& p = d.session().protocol();
  uint16_t value = 0;
  int status = Proto_SendElementArray(p, a, b, c, d4, e);
  if (status == 0) status = Proto_ReadElementArray(p, &value);
  if (status == 0 && out) *out = value;
  return status;
}

}  // namespace tg::legacy
