// The scanner-parameter calls of the legacy driver's VANTY_* interface, over
// the process-wide driver.
#include "exports/export_call.hpp"
#include "vanty.h"

using tg::legacy::Export_Call;
using tg::legacy::LegacyDeliverable;

namespace {

int SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  return Export_Call([&](LegacyDeliverable& d) {
    return tg::legacy::Call_SensorConfiguration(*d.driver, d.params, id, op, value, result);
  });
}

}  // namespace

extern "C" {

VANTY_API int VANTY_SensorConfiguration(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  return SensorConfiguration(id, op, value, result);
}
VANTY_API int VANTY_SensorConfigurationVB(uint8_t id, uint8_t op, uint16_t value, uint16_t* result) {
  return SensorConfiguration(id, op, value, result);
}
VANTY_API int VANTY_SensingElementConfiguration(uint8_t id, uint8_t op, uint8_t value, uint8_t extra, uint8_t* out,
                                                uint8_t* out2) {
  return Export_Call([&](LegacyDeliverable& d) {
    return tg::legacy::Call_SensingElementConfiguration(*d.driver, id, op, value, extra, out, out2);
  });
}
VANTY_API int VANTY_SensingElementArrayConfiguration(uint16_t a, uint8_t b, uint16_t c, uint8_t d, uint16_t e,
                                                     uint16_t* out) {
  return Export_Call([&](LegacyDeliverable& deliverable) {
    return tg::legacy::Call_SensingElementArrayConfiguration(*deliverable.driver, a, b, c, d, e, out);
  });
}

}  // extern "C"
