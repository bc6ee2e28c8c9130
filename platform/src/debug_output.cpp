#include "tg/platform/debug_output.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace tg::platform {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

DebugOutputSink& CurrentSink() {
  static DebugOutputSink sink;
  return sink;
}

}  // namespace

void DebugOutput_Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (CurrentSink()) {
    CurrentSink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

DebugOutputSink DebugOutput_SetSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return std::exchange(CurrentSink(), std::move(sink));
}

}  // namespace tg::platform
