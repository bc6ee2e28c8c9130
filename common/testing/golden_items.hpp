// Golden tests with readable expected values: a test turns its results into
// items, one line of text each ("comparison 17: score 0.873100042 ..."), and
// compares them with the lines of a data file beside the test. A mismatch
// names the first item that differs, the first word of it that differs, and
// how many items differ, so a failure says what moved.
//
// With TG_GOLDEN_UPDATE=1 in the environment a comparison writes the items
// it got to the file instead (and passes): to pin results again when they
// are meant to change, then read the diff before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tg::testing {

using GoldenItems = std::vector<std::string>;

// Lines of a golden file, without the comment lines (starting with '#') and
// the empty ones. False when the file cannot be read.
bool GoldenFile_Read(const std::string& path, GoldenItems& items);

// Compares item lists line by line: "first difference at item N (words W):
// expected X, got Y; M of K items differ".
::testing::AssertionResult GoldenItems_Match(const GoldenItems& expected, const GoldenItems& actual);

// Compares items with the golden file at path (or writes them there, with
// header as its comment lines, when TG_GOLDEN_UPDATE is set).
::testing::AssertionResult GoldenItems_MatchFile(const std::string& path, const GoldenItems& actual,
                                                 const std::string& header);

// Numbers as items spell them: floats with 9 significant digits and doubles
// with 17, which read back to the same bits.
std::string Golden_Float(float v);
std::string Golden_Double(double v);

// "label: v v v ..." of integers.
template <typename T>
std::string Golden_Row(const std::string& label, const T* values, size_t count) {
  std::string line = label + ":";
  for (size_t i = 0; i < count; ++i) line += " " + std::to_string(int64_t(values[i]));
  return line;
}

}  // namespace tg::testing
