#include "golden_items.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace tg::testing {
namespace {

TEST(GoldenItems, MismatchNamesTheFirstItemAndWordAndCountsTheRest) {
  struct Case {
    const char* name;
    GoldenItems expected, actual;
    const char* message;  // empty: the lists match
  };
  const Case cases[] = {
      {"same", {"a: 1", "b: 2"}, {"a: 1", "b: 2"}, ""},
      {"one word",
       {"a: 1", "minutia 4: x 10 y 7", "c: 3"},
       {"a: 1", "minutia 4: x 11 y 7", "c: 3"},
       "first difference at item 2 (word 4: expected 10, got 11):\n  expected minutia 4: x 10 y 7\n"
       "  got      minutia 4: x 11 y 7\n1 of 3 items differ"},
      {"several",
       {"a: 1", "b: 2", "c: 3"},
       {"a: 1", "b: 5", "c: 4"},
       "first difference at item 2 (word 2: expected 2, got 5):\n  expected b: 2\n  got      b: 5\n2 of 3 items "
       "differ"},
      {"shorter",
       {"a: 1", "b: 2 3"},
       {"a: 1", "b: 2"},
       "first difference at item 2 (word 3: expected 3, got (none)):\n  expected b: 2 3\n  got      b: 2\n1 of 2 items "
       "differ"},
      {"missing item",
       {"a: 1"},
       {"a: 1", "b: 2"},
       "first difference at item 2:\n  expected (no item)\n  got      b: 2\n1 of 2 items "
       "differ (expected 1, got 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ::testing::AssertionResult r = GoldenItems_Match(c.expected, c.actual);
    EXPECT_EQ(bool(r), *c.message == 0);
    EXPECT_EQ(std::string(r.message()), c.message);
  }
}

TEST(GoldenItems, NumbersReadBackToTheSameBits) {
  for (float f : {0.1f, 1.0f / 3.0f, -2.5e-38f, 3.4e38f, 1e-45f})
    EXPECT_EQ(std::strtof(Golden_Float(f).c_str(), nullptr), f);
  for (double d : {0.1, 1.0 / 3.0, -M_PI, 1e-310}) EXPECT_EQ(std::strtod(Golden_Double(d).c_str(), nullptr), d);
  EXPECT_EQ(Golden_Float(0.5f), "0.5");
  EXPECT_EQ(Golden_Row("row 3", std::vector<int>{1, -2, 300}.data(), 3), "row 3: 1 -2 300");
}

TEST(GoldenItems, FileSkipsCommentsAndUpdateWritesWhatWasGot) {
  const std::string path = ::testing::TempDir() + "golden_items_test.txt";
  std::remove(path.c_str());
  EXPECT_FALSE(GoldenItems_MatchFile(path, {"a: 1"}, "header"));
  ::setenv("TG_GOLDEN_UPDATE", "1", 1);
  EXPECT_TRUE(GoldenItems_MatchFile(path, {"a: 1", "b: 2"}, "two lines\nof header"));
  ::unsetenv("TG_GOLDEN_UPDATE");
  GoldenItems items;
  ASSERT_TRUE(GoldenFile_Read(path, items));
  EXPECT_EQ(items, (GoldenItems{"a: 1", "b: 2"}));
  EXPECT_TRUE(GoldenItems_MatchFile(path, {"a: 1", "b: 2"}, ""));
  const auto r = GoldenItems_MatchFile(path, {"a: 1", "b: 3"}, "");
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("in " + path), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tg::testing
