#include "golden_items.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tg::testing {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Where two lines first differ, by word: " (word 5: expected 0.5, got 0.25)".
std::string FirstWord(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = Words(expected), a = Words(actual);
  for (size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string x = i < e.size() ? e[i] : "(none)", y = i < a.size() ? a[i] : "(none)";
    if (x != y) return " (word " + std::to_string(i + 1) + ": expected " + x + ", got " + y + ")";
  }
  return "";
}

}  // namespace

bool GoldenFile_Read(const std::string& path, GoldenItems& items) {
  std::ifstream in(path);
  if (!in) return false;
  items.clear();
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') items.push_back(line);
  return true;
}

::testing::AssertionResult GoldenItems_Match(const GoldenItems& expected, const GoldenItems& actual) {
  const size_t total = std::max(expected.size(), actual.size());
  size_t first = total, differ = 0;
  for (size_t i = 0; i < total; ++i) {
    if (i < expected.size() && i < actual.size() && expected[i] == actual[i]) continue;
    if (differ++ == 0) first = i;
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  const std::string e = first < expected.size() ? expected[first] : "(no item)";
  const std::string a = first < actual.size() ? actual[first] : "(no item)";
  auto failure = ::testing::AssertionFailure();
  failure << "first difference at item " << first + 1
          << (first < expected.size() && first < actual.size() ? FirstWord(e, a) : "") << ":\n  expected " << e
          << "\n  got      " << a << "\n"
          << differ << " of " << total << " items differ";
  if (expected.size() != actual.size()) failure << " (expected " << expected.size() << ", got " << actual.size() << ")";
  return failure;
}

::testing::AssertionResult GoldenItems_MatchFile(const std::string& path, const GoldenItems& actual,
                                                 const std::string& header) {
  const char* update = std::getenv("TG_GOLDEN_UPDATE");
  if (update && *update && std::string(update) != "0") {
    std::ofstream out(path, std::ios::trunc);
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) out << "# " << line << "\n";
    for (const std::string& item : actual) out << item << "\n";
    if (!out) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  GoldenItems expected;
  if (!GoldenFile_Read(path, expected))
    return ::testing::AssertionFailure() << "cannot read " << path << " (TG_GOLDEN_UPDATE=1 writes it)";
  auto result = GoldenItems_Match(expected, actual);
  if (!result) result << "\n  in " << path;
  return result;
}

std::string Golden_Float(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(v));
  return text;
}

std::string Golden_Double(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace tg::testing
