/*
 * Formats log lines as timestamp, level tag and message, and writes them to stdout, the platform
 * debug output, or both. The threshold and the sink flags are atomics, so the setters and the
 * logging calls may run on different threads. Each line is built in fixed stack buffers, so long
 * messages are cut.
 */
#include "tg/usb/logger.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "tg/platform/debug_output.hpp"

namespace tg::usb {
namespace {

constexpr size_t kLineChars = 4096;
constexpr const char* kTimeFormat = "%Y%m%d-%H%M%S";

// A threshold of 0 turns off all logging; otherwise, any level numerically above the threshold is
// dropped.
std::atomic<int> g_threshold{0};
std::atomic<bool> g_toStdout{false};
std::atomic<bool> g_toDebugger{true};

const char* TagOf(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "ERR";
    case LogLevel::kWarning:
      return "WRN";
    case LogLevel::kInfo:
      return "   ";
    case LogLevel::kDebug:
      return "DBG";
    case LogLevel::kTrace:
      return "PED";
  }
  return "   ";
}

void FormatTime(char* out, size_t size) {
  out[0] = '\0';
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the local time or its formatting fails, the stamp is left empty.
  if (!localtime_r(&now, &local) || std::strftime(out, size, kTimeFormat, &local) == 0) out[0] = '\0';
}

}  // namespace

void Logger_SetThreshold(int threshold) { g_threshold = threshold; }

void Logger_SetSinks(bool toStdout, bool toDebugger) {
  g_toStdout = toStdout;
  g_toDebugger = toDebugger;
}

void LogMessage(LogLevel level, const char* /*function*/, const char* format, ...) {
  const int threshold = g_threshold.load();
  const bool toStdout = g_toStdout.load();
  const bool toDebugger = g_toDebugger.load();
  // For example, with threshold 3 and stdout on, a level whose value is 4 returns here before any
  // formatting.
  if (threshold == 0 || static_cast<int>(level) > threshold || (!toStdout && !toDebugger)) return;

  char message[kLineChars];
  va_list args;
  va_start(args, format);
  // The message is cut at 4095 characters, and the joined line is held to the same bound.
  if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  va_end(args);

  char stamp[64];
  FormatTime(stamp, sizeof stamp);
  char line[kLineChars];
  if (std::snprintf(line, sizeof line, "%s %s %s\n", stamp, TagOf(level), message) < 0) line[0] = '\0';

  if (toStdout) std::fputs(line, stdout);
  if (toDebugger) platform::DebugOutput_Write(line);
}

}  // namespace tg::usb
