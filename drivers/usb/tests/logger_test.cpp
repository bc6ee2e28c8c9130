// The driver's line logger: "<yyyymmdd-hhmmss> <tag> <message>\n".
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "sim_fixture.hpp"
#include "tg/usb/logger.hpp"

namespace tg::usb::testing {
namespace {

// "yyyymmdd-hhmmss <tag> <rest>": the stamp's shape and what follows it.
bool HasShape(const std::string& line, const std::string& tag, const std::string& rest) {
  // A line needs the 15-character stamp plus at least one more character.
  if (line.size() < 16) return false;
  // Positions 0-7 must be date digits, 8 the dash and 9-14 time digits, matching yyyymmdd-hhmmss.
  for (size_t i = 0; i < 15; ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
    if (i == 8 ? line[i] != '-' : !digit) return false;
  }
  // Everything after the stamp must match exactly, including the single spaces around the tag and
  // the trailing newline.
  return line.substr(15) == " " + tag + " " + rest;
}

TEST(Logger, LineFormatAndTagOfEveryLevel) {
  LogCapture log(ZELKUSB_LOG_TRACE);
  // Every tag is three characters wide; info's is three spaces, so messages start in the same
  // column on every line.
  const std::pair<LogLevel, const char*> levels[] = {{LogLevel::kError, "ERR"},
                                                     {LogLevel::kWarning, "WRN"},
                                                     {LogLevel::kInfo, "   "},
                                                     {LogLevel::kDebug, "DBG"},
                                                     {LogLevel::kTrace, "PED"}};
  // The caller name is passed in but, as checked below, never appears in the output.
  for (const auto& [level, tag] : levels) LogMessage(level, "Caller", "value = %d, text = %s", 42, "abc");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(HasShape(lines[i], levels[i].second, "value = 42, text = abc\n")) << "[" << lines[i] << "]";
    EXPECT_EQ(lines[i].find("Caller"), std::string::npos) << "the function name is not printed";
  }
}

TEST(Logger, ThresholdChoosesTheLevelsWritten) {
  struct Case {
    int threshold;
    size_t written;  // of one message at each level 1..5
  };
  // A message is written when its level number is at most the threshold: 0 writes none, 2 writes
  // levels 1 and 2, and 9 lies above every level, so all five appear.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{5, 5}, Case{9, 5}}) {
    LogCapture log(c.threshold);
    for (int level = 1; level <= 5; ++level) LogMessage(static_cast<LogLevel>(level), "f", "m");
    EXPECT_EQ(log.Lines().size(), c.written) << "threshold " << c.threshold;
  }
}

TEST(Logger, SinksStdoutAndDebugger) {
  LogCapture log(ZELKUSB_LOG_ERROR);
  // Stdout on, debugger off; LogCapture sees only debugger output, so it must stay empty.
  ZELKUSB_SetLogMode(1, 0);
  ::testing::internal::CaptureStdout();
  // The argument holds percent signs but goes through %s, so it must appear verbatim instead of
  // being read as a format.
  LogMessage(LogLevel::kError, "f", "rate %s", "100% %d %n");
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" ERR rate 100% %d %n\n"), std::string::npos) << "[" << out << "]";
  EXPECT_TRUE(log.Lines().empty()) << "debugger output is off";

  // Both sinks off: neither stdout nor the capture may receive anything.
  ZELKUSB_SetLogMode(0, 0);
  ::testing::internal::CaptureStdout();
  LogMessage(LogLevel::kError, "f", "nothing");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(log.Lines().empty());
  // Debugger output on again and stdout off, so LogCapture in later tests sees their lines.
  ZELKUSB_SetLogMode(0, 1);
}

TEST(Logger, LongMessagesAreCutTo4095Characters) {
  LogCapture log(ZELKUSB_LOG_ERROR);
  // 5000 characters plus stamp and tag overflow the limit; the whole line, stamp included, is cut
  // to 4095 characters, so it ends in 'x' and loses its newline.
  const std::string longText(5000, 'x');
  LogMessage(LogLevel::kError, "f", "%s", longText.c_str());
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 4095u);
  EXPECT_EQ(lines[0].back(), 'x') << "the newline is cut with the rest";
}

}  // namespace
}  // namespace tg::usb::testing
