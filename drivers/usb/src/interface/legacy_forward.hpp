// Forwarding of an export to the legacy driver while it drives the channel.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "tg/usb/vanty_state.hpp"

namespace tg::usb {

// In legacy mode: the legacy function's result for the same arguments;
// otherwise nothing, and the export serves the call itself. The legacy
// function runs without the interface lock, so a callback it makes may use
// the interface.
// It runs at the top of exports, outside their boundary: nothing thrown
// leaves it (the interface's state, made at the first export that needs
// it, may fail to be made).
template <auto Entry, typename... A>
std::optional<int> Legacy_Forward(A... args) noexcept {
  std::remove_reference_t<decltype(std::declval<LegacyApi&>().*Entry)> fn = nullptr;
  try {
    std::lock_guard<std::mutex> lock(Vanty_Lock());
    const LegacyBinding& legacy = Vanty().legacy;
    if (!legacy.mode) return std::nullopt;
    fn = legacy.api.*Entry;
  } catch (...) {
    return kVantyInternalFailure;
  }
  if (!fn) return kVantyInternalFailure;
  return fn(args...);
}

}  // namespace tg::usb

// At the top of an export: returns the legacy driver's result in legacy mode.
#define TG_FORWARD_IN_LEGACY_MODE(name, ...) \
  if (const auto forwarded = ::tg::usb::Legacy_Forward<&::tg::usb::LegacyApi::name>(__VA_ARGS__)) return *forwarded
