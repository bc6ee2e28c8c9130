#include "tg/platform/settings.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <new>
#include <string>

namespace tg::platform {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// A settings file is small; a line longer than this is not one of ours.
constexpr size_t kMaxLine = 4096;
constexpr size_t kReadBuffer = 4096;

enum class LineRead { Line, TooLong, End };

// Reads one line of at most kMaxLine characters; a longer one is skipped to
// its end without being kept, so a file of any size costs no more memory.
LineRead ReadLine(std::istream& in, std::string& line) {
  line.clear();
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') return LineRead::Line;
    if (line.size() == kMaxLine) {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return LineRead::TooLong;
    }
    line.push_back(char(c));
  }
  return line.empty() ? LineRead::End : LineRead::Line;
}

}  // namespace

std::string Settings_Path() {
  const char* env = std::getenv(kSettingsPathVariable);
  return (env && *env) ? std::string(env) : std::string(kDefaultSettingsPath);
}

std::optional<std::string> Settings_Get(const std::string& key) { return Settings_GetFrom(Settings_Path(), key); }

std::optional<std::string> Settings_GetFrom(const std::string& path, const std::string& key) {
  // The stream reads through a buffer of ours: one it made itself could fail
  // for lack of memory inside a read, which the stream would take for the
  // end of the file, and a key it holds would read as missing.
  char buffer[kReadBuffer];
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  errno = 0;
  in.open(path);
  if (!in) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  std::optional<std::string> value;
  std::string line;
  for (LineRead r = ReadLine(in, line); r != LineRead::End; r = ReadLine(in, line)) {
    if (r == LineRead::TooLong) continue;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(t.substr(0, eq)) == key) value = Trim(t.substr(eq + 1));
  }
  return value;
}

}  // namespace tg::platform
