// The driver's line logger: "<local time> <tag> <message>\n" to standard
// output and/or the debugger output. There is no log file.
#pragma once

namespace tg::usb {

enum class LogLevel { kError = 1, kWarning = 2, kInfo = 3, kDebug = 4, kTrace = 5 };

// Threshold 0 turns logging off; a message is written when its level is at
// most the threshold.
void Logger_SetThreshold(int threshold);
void Logger_SetSinks(bool toStdout, bool toDebugger);

// Formats and writes one line. The function name is taken for the record and
// not printed. The finished line is written as plain text, so a '%' that
// reaches it through an argument stays as it is.
void LogMessage(LogLevel level, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace tg::usb

#define ZELK_LOG(level, ...) ::tg::usb::LogMessage(::tg::usb::LogLevel::level, __func__, __VA_ARGS__)
