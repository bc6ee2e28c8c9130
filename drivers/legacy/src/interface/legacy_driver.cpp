/*
 * Hands each session and channel call of the legacy interface to the selection or the channel, and
 * connects the driver to its session through channel hooks that call back into this object. The
 * hooks are set on construction and cleared on destruction.
 */
#include "interface/legacy_driver.hpp"

#include <cstdio>

#include "cipher/random_words.hpp"

namespace tg::legacy {

LegacyDriver::LegacyDriver(legacy::Session& session)
    : session_(session), channel_(state_, session, selection_), selection_(state_, session, channel_) {
  ChannelHooks hooks;
  hooks.closeChannel = [this] { return CloseChannel(); };
  hooks.openChannel = [this] { return OpenChannel(); };
  hooks.end = [this] { return End(); };
  hooks.init = [this] { return Init(); };
  // The stored function is looked up at each call, so SetSensorConfiguration can come after
  // construction. While it is unset, the hook answers kStatusLowLevel.
  hooks.sensorConfiguration = [this](uint8_t id, uint8_t operation, uint16_t value) {
    return sensorConfiguration_ ? sensorConfiguration_(id, operation, value) : kStatusLowLevel;
  };
  session_.SetChannelHooks(std::move(hooks));
}

LegacyDriver::~LegacyDriver() {
  // The worker is stopped before the hooks are cleared, because the hooks call into this driver.
  session_.Worker_Stop();
  session_.SetChannelHooks({});
}

int LegacyDriver::EnumerateAll(int* count) {
  if (!count) return VANTY_ERR_ARGUMENT;
  return selection_.DeviceList().EnumerateAll(count);
}

int LegacyDriver::GetLastErrorString(char* text) {
  if (!text) return 0;
  Protocol& p = session_.Protocol();
  std::snprintf(text, kLastErrorTextSize, "%d - %s - %d", p.Step(), p.Detail().c_str(), session_.ReconnectCount());
  return 0;
}

int LegacyDriver::RandomString(uint8_t* buffer, int n) {
  // A null buffer is accepted only when n is 0. A negative n is refused before anything is filled.
  if (n < 0 || (n > 0 && !buffer)) return VANTY_ERR_ARGUMENT;
  if (n == 0) return 0;
  return Random_Fill(buffer, size_t(n));
}

}  // namespace tg::legacy
